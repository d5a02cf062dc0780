pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A receipt: the recovery receipt of a plan the journal still holds, or the receipt of an
// apply (and of its undo). The screen object's receipt presenter decides every line; this file
// lays out the badge, title, body, stats, inspection card and outcome cards in one centred
// scrolling column above the action bar.
Item {
    id: receiptScreen
    required property var screen
    readonly property var receipt: receiptScreen.screen.receipt.receipt
    SystemPalette { id: pal }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroller
            objectName: "receiptScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: column.implicitHeight + 64
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                id: column
                width: Math.min(680, scroller.availableWidth - 56)
                x: (scroller.availableWidth - width) / 2
                y: 32
                spacing: 18

                Rectangle {
                    objectName: "receiptBadge"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 78
                    implicitHeight: 78
                    radius: 39
                    color: Qt.rgba(1, 0.58, 0, 0.12)
                    Accessible.ignored: true
                    Rectangle {
                        anchors.fill: parent
                        radius: 39
                        visible: !receiptScreen.receipt.attention
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: TovrelDesign.brandGradientSoft.stops[0] }
                            GradientStop { position: 1.0; color: TovrelDesign.brandGradientSoft.stops[TovrelDesign.brandGradientSoft.stops.length - 1] }
                        }
                    }
                    SymbolIcon {
                        objectName: "receiptSymbol"
                        anchors.centerIn: parent
                        symbol: receiptScreen.receipt.symbol
                        size: 37
                        color: receiptScreen.receipt.symbolTint === "orange" ? "#ff9500" : TovrelDesign.color.brandPurple
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text {
                        objectName: "receiptTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: receiptScreen.receipt.title
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: pal.windowText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: receiptScreen.receipt.body
                        delegate: Text {
                            required property string modelData
                            objectName: "receiptBody"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: modelData
                            font: TovrelDesign.font.body
                            color: pal.placeholderText
                        }
                    }
                }

                GridLayout {
                    objectName: "receiptStats"
                    visible: receiptScreen.receipt.stats.length > 0
                    Layout.fillWidth: true
                    columns: Math.max(1, Math.min(receiptScreen.receipt.stats.length, Math.floor((column.width + 10) / 122)))
                    columnSpacing: 10
                    rowSpacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: receiptScreen.receipt.statsText
                    Repeater {
                        model: receiptScreen.receipt.stats
                        delegate: TovrelCard {
                            id: statTile
                            required property var modelData
                            cornerRadius: 9
                            Layout.fillWidth: true
                            Layout.minimumWidth: 112
                            implicitHeight: statColumn.implicitHeight + 24
                            ColumnLayout {
                                id: statColumn
                                anchors.centerIn: parent
                                spacing: 3
                                Text { objectName: "statCount"; Layout.alignment: Qt.AlignHCenter; text: statTile.modelData.count
                                       font.pixelSize: 20; font.weight: Font.DemiBold; color: pal.windowText }
                                Text { objectName: "statLabel"; Layout.alignment: Qt.AlignHCenter; text: statTile.modelData.label
                                       font: TovrelDesign.font.caption; color: pal.placeholderText }
                            }
                        }
                    }
                }

                TovrelCard {
                    objectName: "inspectionCard"
                    visible: receiptScreen.receipt.showsInspection
                    cornerRadius: 9
                    Layout.fillWidth: true
                    implicitHeight: inspection.implicitHeight + 28
                    ColumnLayout {
                        id: inspection
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 8
                        RowLayout {
                            spacing: 6
                            SymbolIcon { symbol: "lock.shield.fill"; size: 15; color: pal.windowText }
                            Text { text: receiptScreen.screen.text("inbox_reset.receipt.inspection_title"); font: TovrelDesign.font.h2
                                   color: pal.windowText; Accessible.role: Accessible.Heading; Accessible.name: text }
                        }
                        FirstFit {
                            Layout.fillWidth: true
                            RowLayout {
                                spacing: 18
                                InspectionItem { symbol: "envelope"; text: receiptScreen.receipt.inspected }
                                InspectionItem { symbol: "doc.text.magnifyingglass"; text: receiptScreen.screen.text("inbox_reset.receipt.bodies_opened") }
                                Item { Layout.fillWidth: true }
                            }
                            ColumnLayout {
                                spacing: 6
                                InspectionItem { symbol: "envelope"; text: receiptScreen.receipt.inspected }
                                InspectionItem { symbol: "doc.text.magnifyingglass"; text: receiptScreen.screen.text("inbox_reset.receipt.bodies_opened") }
                            }
                        }
                    }
                }

                Repeater {
                    model: receiptScreen.receipt.sections
                    delegate: OutcomeCard {
                        required property var modelData
                        objectName: "outcomeSection"
                        Layout.fillWidth: true
                        title: modelData.title
                        symbol: modelData.symbol
                        tint: modelData.tint
                        rows: modelData.rows
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: actionBar.implicitHeight + 22
            color: TovrelDesign.color.bgInset
            ReceiptActionBar {
                id: actionBar
                objectName: "receiptActionBar"
                anchors.fill: parent
                anchors.leftMargin: 18; anchors.rightMargin: 18; anchors.topMargin: 11; anchors.bottomMargin: 11
                screen: receiptScreen.screen
                canRescan: receiptScreen.receipt.canRescan
                primaryUndo: receiptScreen.receipt.primaryUndo
            }
        }
    }

    component InspectionItem: RowLayout {
        id: inspectionItem
        required property string symbol
        required property string text
        spacing: 5
        SystemPalette { id: itemPal }
        SymbolIcon { symbol: inspectionItem.symbol; size: 12; color: itemPal.placeholderText }
        Text { text: inspectionItem.text; font: TovrelDesign.font.caption; color: itemPal.placeholderText }
    }
}
