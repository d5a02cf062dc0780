import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One promise: its symbol in a 32-wide column, the title above the body. Both texts are
// shown as given.
RowLayout {
    id: root

    property string icon
    property string title
    property string body

    spacing: 12

    Item {
        Layout.preferredWidth: 32
        Layout.preferredHeight: 24
        Layout.alignment: Qt.AlignTop
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: root.icon
            size: 22
            color: Symbols.accent
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Label {
            objectName: "bulletTitle"
            text: root.title
            textFormat: Text.PlainText
            font.bold: true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "bulletBody"
            text: root.body
            textFormat: Text.PlainText
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
    }
}
