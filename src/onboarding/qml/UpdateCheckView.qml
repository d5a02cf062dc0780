pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The update check window: a title and a message for the check's state, a progress bar
// while downloading, and the state's buttons. Texts come from the view model
// (UpdateCheckModel); text from outside (a failure's reason, a path) is shown as plain text.
Item {
    id: root

    required property var viewModel

    implicitWidth: 460
    implicitHeight: 220

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true

            BusyIndicator {
                objectName: "busy"
                visible: root.viewModel.state === "checking"
                running: visible
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            Label {
                objectName: "title"
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 16
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: "message"
            text: root.viewModel.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Label {
            objectName: "releaseNotes"
            visible: root.viewModel.state === "available" && root.viewModel.releaseNotesUrl !== ""
            text: qsTrId("updates.release_notes")
            color: palette.link
            font.underline: true
            Layout.fillWidth: true
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.viewModel.openReleaseNotes()
            }
        }

        ProgressBar {
            objectName: "progress"
            visible: root.viewModel.state === "downloading"
            value: root.viewModel.progress
            Layout.fillWidth: true
        }
        Label {
            objectName: "progressText"
            visible: root.viewModel.state === "downloading"
            text: root.viewModel.progressText
            textFormat: Text.PlainText
            opacity: 0.7
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight

            Button {
                objectName: "showInFolder"
                visible: root.viewModel.state === "verified"
                text: qsTrId("updates.show_in_folder")
                onClicked: root.viewModel.showInFolder()
            }
            Button {
                objectName: "checkAgain"
                visible: root.viewModel.state === "failed"
                text: qsTrId("updates.check_again")
                onClicked: root.viewModel.checkNow()
            }
            Button {
                objectName: "later"
                visible: root.viewModel.state === "available"
                text: qsTrId("updates.later")
                onClicked: root.viewModel.later()
            }
            Button {
                objectName: "download"
                visible: root.viewModel.state === "available"
                highlighted: true
                text: qsTrId("updates.download")
                onClicked: root.viewModel.download()
            }
            Button {
                objectName: "close"
                visible: root.viewModel.state !== "available"
                enabled: root.viewModel.state !== "checking" && root.viewModel.state !== "downloading"
                text: qsTrId("updates.close")
                onClicked: root.viewModel.close()
            }
        }
    }
}
