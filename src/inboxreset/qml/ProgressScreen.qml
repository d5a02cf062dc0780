import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// Scanning, applying, verifying or undoing: a spinner, the phase's texts, cancel for a scan and
// stop-after-current with the progress line for apply and undo.
Item {
    id: progressScreen
    required property var screen
    readonly property var state: screen.progress
    SystemPalette { id: pal }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 14
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: progressScreen.visible; Accessible.name: progressScreen.state.title || "" }
        Text { objectName: "progressTitle"; Layout.alignment: Qt.AlignHCenter; text: progressScreen.state.title || ""; font: TovrelDesign.font.h1; color: pal.windowText
               Accessible.role: Accessible.Heading; Accessible.name: text }
        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
               text: progressScreen.state.body || ""; font: TovrelDesign.font.body; color: pal.placeholderText }
        Button {
            id: cancelButton
            objectName: "cancelScan"
            Layout.alignment: Qt.AlignHCenter
            visible: progressScreen.state.cancellable === true
            text: progressScreen.screen.text("inbox_reset.scan.cancel")
            ToolTip.text: progressScreen.screen.text("inbox_reset.scan.cancel_help")
            ToolTip.visible: hovered
            onClicked: progressScreen.screen.viewModel.cancelScan()
        }
        Shortcut {
            sequence: "Escape"
            enabled: progressScreen.visible && cancelButton.visible
            onActivated: progressScreen.screen.viewModel.cancelScan()
        }
        Text { objectName: "progressLine"; Layout.alignment: Qt.AlignHCenter
               visible: progressScreen.state.stoppable === true && text !== ""
               text: progressScreen.state.line || ""; font: TovrelDesign.font.bodyEmph; color: pal.windowText }
        Button {
            objectName: "stop"
            Layout.alignment: Qt.AlignHCenter
            visible: progressScreen.state.stoppable === true
            enabled: progressScreen.state.stopEnabled === true
            text: progressScreen.state.stopTitle || ""
            ToolTip.text: progressScreen.screen.text("inbox_reset.operation.stop_help")
            ToolTip.visible: hovered
            onClicked: progressScreen.screen.viewModel.stopAfterCurrentOperation()
        }
    }
}
