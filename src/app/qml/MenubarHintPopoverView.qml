import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The hint under the status item. Texts and the dismiss action come from `hint`.
Pane {
    id: root
    width: 280
    padding: 14

    ColumnLayout {
        width: root.availableWidth
        spacing: 10

        RowLayout {
            spacing: 10
            Label {
                objectName: "arrow"
                text: "\u2191"
                font.pointSize: 17
                font.bold: true
                color: root.palette.highlight
            }
            Label {
                objectName: "title"
                text: hint.title
                textFormat: Text.PlainText
                font: TovrelDesign.font.bodyEmph
            }
        }

        Label {
            objectName: "body"
            Layout.fillWidth: true
            text: hint.body
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: TovrelDesign.font.bodySm
            opacity: 0.7
        }

        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "gotIt"
                text: hint.gotIt
                highlighted: true
                onClicked: hint.dismiss()
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: hint.dismiss()
    }
}
