import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One sentence in the user's voice per preview, from the active model. Model answers and
// error descriptions are plain text.
ColumnLayout {
    id: voiceSection

    required property var model

    readonly property color orange: "#d9822b"

    Layout.fillWidth: true
    spacing: 8

    Label {
        Layout.fillWidth: true
        text: qsTrId("mystyle.preview_title")
        font: TovrelDesign.font.bodyEmph
    }
    Label {
        Layout.fillWidth: true
        text: qsTrId("mystyle.preview_body")
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }
    Button {
        objectName: "previewButton"
        text: qsTrId("mystyle.preview_button")
        enabled: voiceSection.model.canGenerate
        onClicked: voiceSection.model.generate()
    }
    RowLayout {
        objectName: "previewLoading"
        visible: voiceSection.model.loading
        spacing: 8
        BusyIndicator {
            running: voiceSection.model.loading
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        Label {
            text: qsTrId("mystyle.preview_loading")
            font: TovrelDesign.font.caption
            opacity: 0.7
        }
    }
    Label {
        objectName: "previewError"
        Layout.fillWidth: true
        visible: voiceSection.model.error.length > 0
        text: voiceSection.model.error
        textFormat: Text.PlainText
        font: TovrelDesign.font.caption
        color: voiceSection.orange
        wrapMode: Text.Wrap
    }
    Repeater {
        objectName: "previewCards"
        model: voiceSection.model.samples
        Rectangle {
            id: card
            required property var modelData
            objectName: "previewCard"
            Layout.fillWidth: true
            implicitHeight: cardColumn.implicitHeight + 20
            radius: 6
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
            ColumnLayout {
                id: cardColumn
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.label
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.bodyEmph
                    elide: Text.ElideRight
                }
                TextEdit {
                    objectName: "previewText"
                    Layout.fillWidth: true
                    text: card.modelData.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: TovrelDesign.font.bodySm
                    color: card.palette.windowText
                }
            }
        }
    }
}
