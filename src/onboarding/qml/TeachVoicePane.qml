import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// Teaching the assistant the user's voice: one block of four, as the model chooses it —
// learning under way, a failure with retry, done, or the start button with its notes.
ColumnLayout {
    id: root

    required property var viewModel

    // The model's blocks, in order.
    readonly property int block: root.viewModel.voiceBlock

    spacing: 14

    Label {
        objectName: "paneTitle"
        text: qsTrId("onb.voice_title")
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        text: qsTrId("onb.voice_benefit")
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        text: qsTrId("onb.voice_per_account")
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        objectName: "runningBlock"
        visible: root.block === 0
        spacing: 8
        Layout.fillWidth: true
        Label {
            text: qsTrId("panel.my_style_learning_now")
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        ProgressBar {
            objectName: "voiceProgress"
            indeterminate: !root.viewModel.voiceProgressDeterminate
            value: root.viewModel.voiceProgressFraction
            Layout.fillWidth: true
        }
        Label {
            objectName: "voiceProgressText"
            visible: root.viewModel.voiceProgressDeterminate
            text: root.viewModel.voiceProgressText
            textFormat: Text.PlainText
            font.pixelSize: 11
            opacity: 0.7
        }
        Label {
            objectName: "voiceSample"
            visible: root.viewModel.voiceSampleSentence.length > 0
            text: root.viewModel.voiceSampleSentence
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.italic: true
            opacity: 0.5
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        objectName: "errorBlock"
        visible: root.block === 1
        spacing: 10
        Layout.fillWidth: true
        Label {
            text: root.viewModel.voiceErrorText
            textFormat: Text.PlainText
            color: "#ff9500"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        StepButton {
            objectName: "retryButton"
            symbol: "person.wave.2.fill"
            text: qsTrId("onb.voice_retry")
            onClicked: root.viewModel.startTeachVoice()
        }
    }

    RowLayout {
        objectName: "doneBlock"
        visible: root.block === 2
        spacing: 10
        Layout.fillWidth: true
        SymbolIcon { symbol: "checkmark.circle.fill"; size: 30; color: "#34a853" }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: qsTrId("onb.voice_done")
                textFormat: Text.PlainText
                font.bold: true
            }
            Label {
                text: qsTrId("onb.voice_done_detail")
                textFormat: Text.PlainText
                font.pixelSize: 11
                opacity: 0.7
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }

    ColumnLayout {
        objectName: "startBlock"
        visible: root.block === 3
        spacing: 10
        Layout.fillWidth: true
        StepButton {
            objectName: "startButton"
            symbol: "person.wave.2.fill"
            text: qsTrId("onb.voice_start")
            onClicked: root.viewModel.startTeachVoice()
        }
        Label {
            text: qsTrId("onb.voice_privacy")
            textFormat: Text.PlainText
            font.pixelSize: 11
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            text: qsTrId("onb.voice_later")
            textFormat: Text.PlainText
            font.pixelSize: 11
            opacity: 0.5
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
    }
}
