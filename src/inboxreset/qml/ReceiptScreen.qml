pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A receipt: the recovery receipt of a plan the journal still holds, or the receipt of an
// apply (and of its undo). The screen object's receipt presenter decides every line; this file
// lays out the badge, title, body, stats, inspection card and outcome cards in one centred
// column above the action bar, as a list that builds only the entries on screen.
Item {
    id: receiptScreen
    required property var screen
    readonly property var receipt: receiptScreen.screen.receipt.receipt
    SystemPalette { id: pal }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: list
            objectName: "receiptScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            topMargin: 32 + lead.implicitHeight
            // The lead grows as it is laid out: keep the receipt's top in view.
            onTopMarginChanged: list.contentY = list.originY - list.topMargin
            bottomMargin: 32
            model: receiptScreen.receipt.entries
            // The centred column every entry draws in: at most 680 wide, 28 from each side.
            readonly property real columnWidth: Math.min(680, width - 56)
            readonly property real columnX: (width - columnWidth) / 2
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // The badge, title, body, stats and inspection card lead the list: they sit in the
            // top margin and scroll with it (a list header component cannot be bound here).
            ColumnLayout {
                id: lead
                parent: list.contentItem
                x: list.columnX
                y: -lead.implicitHeight
                width: list.columnWidth
                spacing: 18
                ReceiptHeader { Layout.fillWidth: true; receipt: receiptScreen.receipt }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: stats.implicitHeight
                    visible: receiptScreen.receipt.stats.length > 0
                    ReceiptStats { id: stats; width: parent.width; receipt: receiptScreen.receipt }
                }
                InspectionCard { Layout.fillWidth: true; visible: receiptScreen.receipt.showsInspection
                                 screen: receiptScreen.screen; receipt: receiptScreen.receipt }
            }
            // A section's title opens its card 18 below what comes before; each message is a
            // slice of that card, closed below the last one.
            delegate: Item {
                id: entry
                required property var modelData
                readonly property bool isTitle: entry.modelData.type === "title"
                width: list.width
                implicitHeight: entry.isTitle ? 18 + 14 + sectionTitle.implicitHeight
                                              : outcome.implicitHeight + 8 + (entry.modelData.last ? 14 : 0)
                height: implicitHeight
                CardSlice {
                    x: list.columnX
                    y: entry.isTitle ? 18 : 0
                    width: list.columnWidth
                    height: entry.height - y
                    opensAbove: !entry.isTitle
                    opensBelow: entry.isTitle || !entry.modelData.last
                }
                Text {
                    id: sectionTitle
                    objectName: "outcomeTitle"
                    visible: entry.isTitle
                    x: list.columnX + 14; y: 32
                    text: entry.isTitle ? entry.modelData.title : ""
                    font: TovrelDesign.font.h2
                    color: pal.windowText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                // Hidden through a plain item: a layout destroyed while hidden itself trips over
                // its own children in this Qt.
                Item {
                    visible: !entry.isTitle
                    anchors.fill: parent
                    OutcomeRow {
                        id: outcome
                        x: list.columnX + 14; y: 8
                        width: list.columnWidth - 28
                        row: entry.isTitle ? ({subject: "", identity: "", detail: ""}) : entry.modelData
                        symbol: entry.isTitle ? "" : entry.modelData.symbol
                        tint: entry.isTitle ? "transparent" : entry.modelData.tint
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

    // A piece of a rounded card: its top or bottom edge left open when the card goes on.
    component CardSlice: Item {
        id: slice
        property bool opensAbove: false
        property bool opensBelow: false
        clip: true
        TovrelCard {
            cornerRadius: 9
            y: slice.opensAbove ? -20 : 0
            width: slice.width
            height: slice.height + (slice.opensAbove ? 20 : 0) + (slice.opensBelow ? 20 : 0)
        }
    }
    component ReceiptHeader: ColumnLayout {
        id: header
        required property var receipt
        spacing: 18
        SystemPalette { id: headerPal }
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
                visible: !header.receipt.attention
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: TovrelDesign.brandGradientSoft.stops[0] }
                    GradientStop { position: 1.0; color: TovrelDesign.brandGradientSoft.stops[TovrelDesign.brandGradientSoft.stops.length - 1] }
                }
            }
            SymbolIcon {
                objectName: "receiptSymbol"
                anchors.centerIn: parent
                symbol: header.receipt.symbol
                size: 37
                color: header.receipt.symbolTint === "orange" ? "#ff9500" : TovrelDesign.color.brandPurple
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
                text: header.receipt.title
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: headerPal.windowText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: header.receipt.body
                delegate: Text {
                    required property string modelData
                    objectName: "receiptBody"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: modelData
                    font: TovrelDesign.font.body
                    color: headerPal.placeholderText
                }
            }
        }
    }
    component ReceiptStats: GridLayout {
        id: statsGrid
        required property var receipt
        objectName: "receiptStats"
        columns: Math.max(1, Math.min(statsGrid.receipt.stats.length, Math.floor((statsGrid.width + 10) / 122)))
        columnSpacing: 10
        rowSpacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: statsGrid.receipt.statsText
        SystemPalette { id: statsPal }
        Repeater {
            model: statsGrid.receipt.stats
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
                           font.pixelSize: 20; font.weight: Font.DemiBold; color: statsPal.windowText }
                    Text { objectName: "statLabel"; Layout.alignment: Qt.AlignHCenter; text: statTile.modelData.label
                           font: TovrelDesign.font.caption; color: statsPal.placeholderText }
                }
            }
        }
    }
    component InspectionCard: TovrelCard {
        id: inspectionCard
        required property var screen
        required property var receipt
        objectName: "inspectionCard"
        cornerRadius: 9
        implicitHeight: inspection.implicitHeight + 28
        SystemPalette { id: inspectionPal }
        ColumnLayout {
            id: inspection
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
            RowLayout {
                spacing: 6
                SymbolIcon { symbol: "lock.shield.fill"; size: 15; color: inspectionPal.windowText }
                Text { text: inspectionCard.screen.text("inbox_reset.receipt.inspection_title"); font: TovrelDesign.font.h2
                       color: inspectionPal.windowText; Accessible.role: Accessible.Heading; Accessible.name: text }
            }
            FirstFit {
                Layout.fillWidth: true
                RowLayout {
                    spacing: 18
                    InspectionItem { symbol: "envelope"; text: inspectionCard.receipt.inspected }
                    InspectionItem { symbol: "doc.text.magnifyingglass"; text: inspectionCard.screen.text("inbox_reset.receipt.bodies_opened") }
                    Item { Layout.fillWidth: true }
                }
                ColumnLayout {
                    spacing: 6
                    InspectionItem { symbol: "envelope"; text: inspectionCard.receipt.inspected }
                    InspectionItem { symbol: "doc.text.magnifyingglass"; text: inspectionCard.screen.text("inbox_reset.receipt.bodies_opened") }
                }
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
