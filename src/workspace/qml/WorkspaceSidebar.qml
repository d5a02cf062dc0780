pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The sidebar: the product's name over "local and private", the eight destinations with the
// current one marked (the inbox-cleanup row carries the recovery dot while a run needs the
// user), and the button that opens the assistant.
Item {
    id: sidebar

    required property var viewModel

    SystemPalette { id: pal }

    Rectangle {
        anchors.fill: parent
        color: TovrelDesign.color.bgCard
        opacity: 0.72
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        ColumnLayout {
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 16
            spacing: 3
            Label {
                objectName: "productName"
                text: sidebar.viewModel.texts.productName
                font.pointSize: 20
                font.bold: true
                Accessible.role: Accessible.Heading
            }
            Label {
                text: sidebar.viewModel.texts.localPrivate
                font: TovrelDesign.font.micro
                color: pal.placeholderText
            }
        }

        ListView {
            id: list
            objectName: "destinations"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            clip: true
            spacing: 2
            model: sidebar.viewModel.destinations
            Accessible.role: Accessible.List
            Accessible.name: sidebar.viewModel.texts.sidebar

            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "row-" + modelData.raw
                width: ListView.view.width
                highlighted: sidebar.viewModel.destination === modelData.raw
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.label
                Accessible.selected: highlighted
                onClicked: sidebar.viewModel.select(modelData.raw)

                background: Rectangle {
                    radius: 6
                    color: row.highlighted ? pal.highlight : row.hovered ? pal.midlight : "transparent"
                }

                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        symbol: row.modelData.symbol
                        size: 16
                        color: row.highlighted ? pal.highlightedText : pal.windowText
                    }
                    Label {
                        text: row.modelData.label
                        color: row.highlighted ? pal.highlightedText : pal.windowText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        objectName: row.modelData.hasBadge ? "cleanupBadge" : ""
                        visible: row.modelData.hasBadge && sidebar.viewModel.badgeShown
                        implicitWidth: 7
                        implicitHeight: 7
                        radius: 3.5
                        color: sidebar.viewModel.badgeColor
                        Accessible.role: Accessible.Indicator
                        Accessible.name: sidebar.viewModel.badgeLabel
                    }
                }
            }
        }

        Button {
            objectName: "openAssistant"
            Layout.fillWidth: true
            Layout.margins: 12
            highlighted: true
            text: sidebar.viewModel.texts.openAssistant
            icon.name: Symbols.iconName("sparkles")
            icon.source: Symbols.source("sparkles")
            font: TovrelDesign.font.bodyEmph
            onClicked: sidebar.viewModel.openAssistant()
        }
    }
}
