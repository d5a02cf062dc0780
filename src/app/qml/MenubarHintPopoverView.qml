import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The hint under the status item. Texts and the dismiss action come from `hint`.
Pane {
    id: root
    width: 280
    padding: 14

    Column {
        width: root.availableWidth
        spacing: 10

        Row {
            spacing: 10
            Label {
                objectName: "arrow"
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2191"
                font.pointSize: 17
                font.bold: true
                color: root.palette.highlight
            }
            Label {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: hint.title
                textFormat: Text.PlainText
                font: TovrelDesign.font.bodyEmph
            }
        }

        Label {
            objectName: "body"
            width: parent.width
            text: hint.body
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: TovrelDesign.font.bodySm
            opacity: 0.7
        }

        Button {
            objectName: "gotIt"
            anchors.right: parent.right
            text: hint.gotIt
            highlighted: true
            onClicked: hint.dismiss()
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: hint.dismiss()
    }
}
