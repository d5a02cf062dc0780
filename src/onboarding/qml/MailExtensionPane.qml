import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The compose plug-in step, by the plug-in's presence: the confirmation, the offer to start
// the mail program, or where the plug-in shows and, after a minute, a word on what else to try.
ColumnLayout {
    id: root

    required property var viewModel

    // The model's presence values, in order.
    readonly property int enabledPresence: 0
    readonly property int mailNotRunningPresence: 1
    readonly property int presence: root.viewModel.extensionPresence

    spacing: 14

    // Each time the pane comes on screen.
    onVisibleChanged: if (visible) root.viewModel.refreshExtensionPresence()

    Label {
        objectName: "paneTitle"
        text: qsTrId("onb.ext_title")
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        text: qsTrId("onb.ext_benefit")
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    GrantedConfirmation {
        visible: root.presence === root.enabledPresence
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "mailNotRunning"
        visible: root.presence === root.mailNotRunningPresence
        spacing: 10
        Layout.fillWidth: true
        Label {
            text: qsTrId("onb.ext_mail_not_running")
            textFormat: Text.PlainText
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        StepButton {
            objectName: "openMailButton"
            symbol: "envelope.fill"
            text: qsTrId("onb.ext_open_mail_for_me")
            onClicked: root.viewModel.openMailApp()
        }
    }

    ColumnLayout {
        objectName: "instructions"
        visible: root.presence !== root.enabledPresence && root.presence !== root.mailNotRunningPresence
        spacing: 10
        Layout.fillWidth: true
        SettingsRowIllustration {
            caption: qsTrId("onb.ext_window_caption")
            rowLabel: "Quorvane"
            decoyRowsAbove: 1
            decoyRowsBelow: 1
            showsSidebar: false
            Layout.fillWidth: true
        }
        Label {
            text: qsTrId("onb.ext_instruction")
            textFormat: Text.PlainText
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        StepButton {
            objectName: "openSettingsButton"
            symbol: "puzzlepiece.extension.fill"
            text: qsTrId("onb.ext_open_settings")
            onClicked: root.viewModel.openMailApp()
        }
        Label {
            text: qsTrId("onb.perm_no_continue_needed")
            textFormat: Text.PlainText
            font.pixelSize: 11
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Rectangle {
            objectName: "fallbackBox"
            visible: root.viewModel.showsFallback
            Layout.fillWidth: true
            implicitHeight: fallbackRow.implicitHeight + 20
            radius: 8
            color: Qt.rgba(1.0, 0.58, 0.0, 0.1)
            border.width: 0.5
            border.color: Qt.rgba(1.0, 0.58, 0.0, 0.3)
            RowLayout {
                id: fallbackRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                SymbolIcon { symbol: "questionmark.circle"; size: 16; color: "#ff9500"; Layout.alignment: Qt.AlignTop }
                Label {
                    text: qsTrId("onb.ext_fallback")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    opacity: 0.7
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Label {
        text: qsTrId("onb.ext_optional_note")
        textFormat: Text.PlainText
        font.pixelSize: 11
        opacity: 0.5
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
