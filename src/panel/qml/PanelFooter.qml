pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI
import Quorvane.Providers

// The full layout's last row: the provider chip and its menu, the status, the follow-ups
// due soon, the workspace button and the commands menu with the keyboard cheat sheet.
Item {
    id: footer

    required property var view
    readonly property var model: footer.view.footer

    width: parent ? parent.width : implicitWidth
    implicitHeight: row.implicitHeight

    function tint(name) {
        switch (name) {
        case "accent": return footer.palette.highlight
        case "orange": return "orange"
        case "red": return "red"
        case "green": return "green"
        case "gray": return "gray"
        default: return footer.palette.placeholderText
        }
    }

    // Ctrl+Q quits from anywhere in the panel.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: footer.model.trigger("quit")
    }

    component LineMenuItem: MenuItem {
        id: entry

        required property var modelData
        readonly property bool isSeparator: entry.modelData.separator === true

        objectName: entry.isSeparator ? "" : "menuItem." + entry.modelData.id
        enabled: !entry.isSeparator
        text: entry.isSeparator ? "" : entry.modelData.title
        implicitHeight: entry.isSeparator ? 7 : implicitContentHeight + topPadding + bottomPadding

        contentItem: RowLayout {
            visible: !entry.isSeparator
            spacing: 16
            Label {
                Layout.fillWidth: true
                text: entry.text
                textFormat: Text.PlainText
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
            }
            Label {
                visible: text !== ""
                text: entry.isSeparator ? "" : entry.modelData.shortcut
                textFormat: Text.PlainText
                opacity: 0.6
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
            }
        }
        background: Item {
            implicitWidth: 220
            Rectangle {
                anchors.fill: parent
                visible: !entry.isSeparator && entry.highlighted
                color: entry.palette.highlight
            }
            Rectangle {
                visible: entry.isSeparator
                anchors.verticalCenter: parent.verticalCenter
                x: 6
                width: parent.width - 12
                height: 1
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
        }
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: 10

        // The provider chip.
        ToolButton {
            id: chip
            objectName: "providerChip"
            flat: true
            padding: 0
            ToolTip.visible: hovered && !providerMenu.opened
            ToolTip.text: footer.model.texts.panel_provider_chip_help
            Accessible.name: footer.model.providerName
            onClicked: providerMenu.open()

            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.18)
                border.width: 0.5
            }
            contentItem: RowLayout {
                spacing: 5
                ProviderLogo {
                    Layout.leftMargin: 8
                    kind: footer.model.providerKind
                    size: 12
                }
                Label {
                    Layout.topMargin: 3
                    Layout.bottomMargin: 3
                    text: footer.model.providerName
                    textFormat: Text.PlainText
                    font.family: TovrelDesign.font.caption.family
                    font.pixelSize: 10
                    font.weight: Font.Medium
                }
                SymbolIcon {
                    Layout.rightMargin: 8
                    symbol: "chevron.down"
                    size: 8
                    opacity: 0.45
                    color: chip.palette.windowText
                }
            }

            Menu {
                id: providerMenu
                objectName: "providerMenu"
                y: -height
                width: 280

                Repeater {
                    model: footer.model.providerItems
                    MenuItem {
                        id: providerItem
                        required property var modelData
                        objectName: "provider." + providerItem.modelData.kind
                        text: providerItem.modelData.name
                        onTriggered: footer.model.chooseProvider(providerItem.modelData.kind)
                        contentItem: RowLayout {
                            spacing: 6
                            ProviderLogo {
                                kind: providerItem.modelData.kind
                                size: 12
                            }
                            Label {
                                Layout.fillWidth: true
                                text: providerItem.text
                                textFormat: Text.PlainText
                                color: providerItem.highlighted ? providerItem.palette.highlightedText
                                                                : providerItem.palette.windowText
                            }
                        }
                    }
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "provider.settings"
                    text: footer.model.texts.settings_providers
                    onTriggered: footer.model.openProvidersSettings()
                }
            }
        }

        // The status: a button to the provider's settings while it needs setting up.
        ToolButton {
            id: status
            objectName: "footerStatus"
            flat: true
            padding: 0
            enabled: true
            hoverEnabled: true
            focusPolicy: footer.model.statusOpensSettings ? Qt.StrongFocus : Qt.NoFocus
            ToolTip.visible: hovered && footer.model.statusHelp !== ""
            ToolTip.text: footer.model.statusHelp
            Accessible.role: footer.model.statusOpensSettings ? Accessible.Button : Accessible.StaticText
            Accessible.name: footer.model.statusLabel
            Accessible.description: footer.model.statusDetail
            onClicked: if (footer.model.statusOpensSettings) footer.model.openActiveProviderSettings()
            background: Item {}
            contentItem: RowLayout {
                spacing: 5
                Rectangle {
                    implicitWidth: 6
                    implicitHeight: 6
                    radius: 3
                    color: footer.tint(footer.model.statusColor)
                    opacity: footer.model.statusBusy ? 1.0 : 0.7
                }
                Label {
                    text: footer.model.statusLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: footer.model.statusBusy ? footer.palette.highlight : footer.palette.placeholderText
                }
                SymbolIcon {
                    visible: footer.model.statusOpensSettings
                    symbol: "chevron.right"
                    size: 7
                    color: footer.palette.placeholderText
                }
            }
        }

        Item { Layout.fillWidth: true }

        ToolButton {
            objectName: "followUps"
            visible: footer.model.followUpCount >= 1
            flat: true
            padding: 2
            Accessible.name: footer.model.followUpText
            onClicked: footer.model.openWorkspace()
            contentItem: RowLayout {
                spacing: 4
                SymbolIcon {
                    symbol: "clock"
                    size: 10
                    color: footer.palette.windowText
                }
                Label {
                    text: footer.model.followUpText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                }
            }
        }

        ToolButton {
            objectName: "workspaceButton"
            flat: true
            padding: 2
            ToolTip.visible: hovered
            ToolTip.text: footer.model.texts.panel_workspace_help
            Accessible.name: footer.model.texts.menu_workspace
            onClicked: footer.model.openWorkspace()
            contentItem: SymbolIcon {
                symbol: "sidebar.left"
                size: 12
                color: footer.palette.windowText
            }
        }

        ToolButton {
            id: gear
            objectName: "commandsButton"
            flat: true
            padding: 2
            Accessible.name: footer.model.texts.panel_commands_help
            onClicked: {
                footer.model.menuOpening()
                commands.open()
            }
            contentItem: SymbolIcon {
                symbol: "gearshape"
                size: 12
                color: footer.palette.windowText
            }

            Menu {
                id: commands
                objectName: "commandsMenu"
                y: -height
                width: 260

                Repeater {
                    model: footer.model.commandItems
                    LineMenuItem {
                        id: command
                        onTriggered: footer.model.trigger(command.modelData.id)
                    }
                }
            }

            Popup {
                id: cheatSheet
                objectName: "cheatSheetPopup"
                y: -height - 4
                x: gear.width - width
                padding: 16
                onClosed: footer.view.showCheatSheet = false
                CheatSheet { view: footer.view }
            }

            Connections {
                target: footer.view
                function onShowCheatSheetChanged() {
                    if (footer.view.showCheatSheet)
                        cheatSheet.open()
                    else
                        cheatSheet.close()
                }
            }
        }
    }
}
