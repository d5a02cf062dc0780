import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The result line of a provider's last save, test or remove: green with a check when it
// worked, red otherwise. The text comes from elsewhere (a server's reply, an error), so it is
// plain text, selectable and wrapping.
RowLayout {
    id: root

    property bool ok
    property string text

    readonly property color tone: ok ? "#34c759" : "#ff3b30"

    spacing: 6
    Layout.topMargin: 2

    SymbolIcon {
        size: 12
        symbol: root.ok ? "checkmark.circle.fill" : "xmark.octagon.fill"
        color: root.tone
        Layout.alignment: Qt.AlignVCenter
    }
    TextEdit {
        objectName: "statusText"
        Layout.fillWidth: true
        text: root.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: root.tone
        font.pointSize: 10
    }
}
