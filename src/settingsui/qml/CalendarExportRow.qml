import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The "Calendar export" row of the setup group: per kind, the folder exported items go to
// and the stored answer to the access question. Paths are shown as plain text.
ColumnLayout {
    id: row

    required property var model

    objectName: "calendarExportRow"
    Layout.fillWidth: true
    spacing: 8

    onVisibleChanged: if (visible && row.model) row.model.refresh()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: qsTrId("settings.calendar.title")
            font: TovrelDesign.font.bodyEmph
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("settings.calendar.intro")
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
    }

    Repeater {
        // Empty while the pane lets go of its model.
        model: row.model ? [row.model.events, row.model.reminders] : []

        delegate: ColumnLayout {
            id: kind

            required property var modelData
            required property int index

            objectName: kind.index === 0 ? "calendarEvents" : "calendarReminders"
            Layout.fillWidth: true
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: kind.modelData.title
                font: TovrelDesign.font.body
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "folderText"
                    Layout.fillWidth: true
                    text: kind.modelData.folderText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    elide: Text.ElideMiddle
                }
                Button {
                    objectName: "chooseFolderButton"
                    text: qsTrId("settings.calendar.choose")
                    onClicked: kind.modelData.chooseFolder()
                }
                Button {
                    objectName: "defaultFolderButton"
                    visible: !kind.modelData.usesDefault
                    text: qsTrId("settings.calendar.use_default")
                    onClicked: kind.modelData.useDefaultFolder()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "answerText"
                    Layout.fillWidth: true
                    text: kind.modelData.answerText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "askAgainButton"
                    visible: kind.modelData.answered
                    text: qsTrId("settings.calendar.ask_again")
                    onClicked: kind.modelData.askAgain()
                }
            }
        }
    }
}
