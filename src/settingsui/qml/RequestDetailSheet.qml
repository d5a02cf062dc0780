pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Providers
import Quorvane.UI

// One logged call in full: its provider, action, date and token counts, and the prompt and
// answer previews in scrolling, selectable monospace boxes. Open while an entry is selected;
// closing it clears the selection.
Popup {
    id: sheet

    required property var log

    objectName: "requestDetailSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: sheet.log.hasSelection
    width: Math.max(540, implicitWidth)
    height: Math.max(320, implicitHeight)
    padding: 16
    onClosed: sheet.log.clearSelection()

    component TextBox: ScrollView {
        id: box

        property string text

        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(100, area.implicitHeight + 8)
        clip: true

        background: Rectangle {
            radius: 6
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        }

        TextArea {
            id: area
            text: box.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            background: null
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true

            Label {
                Layout.fillWidth: true
                text: qsTrId("privacy.request_detail_title")
                font: TovrelDesign.font.bodyEmph
            }
            Button {
                objectName: "closeDetail"
                text: qsTrId("privacy.close")
                onClicked: sheet.close()
            }
        }
        RowLayout {
            spacing: 8

            // Made anew for each entry: a logo's kind is fixed when it is made.
            Repeater {
                model: sheet.visible ? [sheet.log.selected.kind] : []

                ProviderLogo {
                    required property string modelData

                    kind: modelData
                    size: 16
                }
            }
            Label {
                text: sheet.log.selected.action ?? ""
                textFormat: Text.PlainText
                font: TovrelDesign.font.bodyEmph
            }
            Label {
                text: sheet.log.selected.date ?? ""
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                opacity: 0.7
            }
            Label {
                text: sheet.log.selected.tokens ?? ""
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                opacity: 0.7
            }
        }
        Label {
            text: qsTrId("privacy.request_prompt")
            font: TovrelDesign.font.caption
        }
        TextBox {
            objectName: "promptBox"
            text: sheet.log.selected.prompt ?? ""
        }
        Label {
            text: qsTrId("privacy.request_answer")
            font: TovrelDesign.font.caption
        }
        TextBox {
            objectName: "answerBox"
            text: sheet.log.selected.answer ?? ""
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
