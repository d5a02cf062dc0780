import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A step whose pane is still to come: its title and a line that says so.
ColumnLayout {
    id: root

    property string titleText
    property string pendingText

    spacing: 14

    Label {
        objectName: "paneTitle"
        text: root.titleText
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "pendingText"
        text: root.pendingText
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
