import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// A scan found nothing to sort; Return scans again.
Item {
    id: emptyScreen
    required property var screen
    SystemPalette { id: pal }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 14
        SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "tray"; size: 42; color: pal.placeholderText; Accessible.ignored: true }
        Text { objectName: "emptyTitle"; Layout.alignment: Qt.AlignHCenter; text: emptyScreen.screen.empty.title; font: TovrelDesign.font.h1
               color: pal.windowText; Accessible.role: Accessible.Heading; Accessible.name: text }
        Text { objectName: "emptyBody"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
               text: emptyScreen.screen.empty.body; font: TovrelDesign.font.body; color: pal.placeholderText }
        BrandButton {
            id: rescanButton
            objectName: "emptyRescan"
            Layout.alignment: Qt.AlignHCenter
            symbol: "arrow.clockwise"
            text: emptyScreen.screen.text("inbox_reset.empty.rescan")
            onClicked: emptyScreen.screen.viewModel.startScan()
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: emptyScreen.visible
            onActivated: rescanButton.clicked()
        }
    }
}
