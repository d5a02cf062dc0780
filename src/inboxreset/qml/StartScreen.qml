pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The start screen of the chosen cleanup mode. Clean now: what a scan reads and the scan
// button (Return). Keep clean: the remembered senders. Review filtered: the history.
Item {
    id: start
    required property var screen
    SystemPalette { id: pal }

    ScrollView {
        anchors.fill: parent
        visible: start.screen.cleanupMode === "cleanNow"
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 16
            Item { Layout.preferredHeight: 8 }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 72; height: 72; radius: 36
                Accessible.ignored: true
                gradient: Gradient {
                    GradientStop { position: 0.0; color: TovrelDesign.brandGradientSoft.stops[0] }
                    GradientStop { position: 1.0; color: TovrelDesign.brandGradientSoft.stops[TovrelDesign.brandGradientSoft.stops.length - 1] }
                }
                SymbolIcon { anchors.centerIn: parent; symbol: "sparkles"; size: 30; color: TovrelDesign.color.brandPurple }
            }
            Text { objectName: "startTitle"; Layout.alignment: Qt.AlignHCenter; text: start.screen.text("inbox_reset.start.title")
                   font.pixelSize: 24; font.weight: Font.DemiBold; color: pal.windowText; Accessible.role: Accessible.Heading; Accessible.name: text }
            Text { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: Math.min(540, start.width - 64)
                   horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                   text: start.screen.text("inbox_reset.start.body"); font: TovrelDesign.font.body; color: pal.placeholderText }
            MailboxSelectionCard {
                objectName: "selectionCard"
                visible: !start.screen.showsDamagedCard
                screen: start.screen
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(720, start.width - 64)
            }
            Flow {
                id: features
                objectName: "features"
                visible: !start.screen.showsDamagedCard
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(720, start.width - 64)
                spacing: 12
                // Side by side when there is room, one above the other when narrow.
                readonly property real cardWidth: width >= 520 ? (width - spacing) / 2 : width
                Repeater {
                    model: [["text.badge.checkmark", "inbox_reset.start.metadata_title", "inbox_reset.start.metadata_body"],
                            ["arrow.uturn.backward.circle", "inbox_reset.start.reversible_title", "inbox_reset.start.reversible_body"]]
                    delegate: Rectangle {
                        id: feature
                        required property var modelData
                        width: features.cardWidth
                        height: Math.max(112, featureColumn.implicitHeight + 28)
                        radius: 10
                        color: TovrelDesign.color.bgCard
                        border.width: 0.5
                        border.color: TovrelDesign.color.borderSubtle
                        ColumnLayout {
                            id: featureColumn
                            anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
                            anchors.margins: 14
                            spacing: 8
                            SymbolIcon { symbol: feature.modelData[0]; size: 19; color: TovrelDesign.color.brandPurple; Accessible.ignored: true }
                            Text { text: start.screen.text(feature.modelData[1]); font: TovrelDesign.font.h2; color: pal.windowText
                                   Accessible.role: Accessible.Heading; Accessible.name: text }
                            Text { Layout.fillWidth: true; wrapMode: Text.Wrap; text: start.screen.text(feature.modelData[2])
                                   font: TovrelDesign.font.caption; color: pal.placeholderText }
                        }
                    }
                }
            }
            BrandButton {
                id: scanButton
                objectName: "scan"
                visible: !start.screen.showsDamagedCard
                Layout.alignment: Qt.AlignHCenter
                symbol: "sparkles"
                text: start.screen.text("inbox_reset.start.scan")
                enabled: start.screen.scanEnabled
                ToolTip.text: start.screen.text("inbox_reset.start.scan_help")
                ToolTip.visible: hovered
                onClicked: start.screen.viewModel.startScan()
            }
            Shortcut {
                sequences: ["Return", "Enter"]
                enabled: start.visible && scanButton.visible && scanButton.enabled
                onActivated: scanButton.clicked()
            }
            Text { visible: !start.screen.showsDamagedCard; Layout.alignment: Qt.AlignHCenter; text: start.screen.limitNote
                   font: TovrelDesign.font.caption; color: pal.placeholderText }
            Item { Layout.preferredHeight: 16 }
        }
    }

    KeepCleanScreen {
        objectName: "keepCleanPage"
        anchors.fill: parent
        visible: start.screen.cleanupMode === "keepClean"
        screen: start.screen
    }

    ReviewFilteredScreen {
        objectName: "reviewFilteredPage"
        anchors.fill: parent
        visible: start.screen.cleanupMode === "reviewFiltered"
        screen: start.screen
    }
}
