import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI
import Quorvane.Providers

// The suggestion to move from the on-device model to Claude, over the whole panel. A click
// on the dimmed panel keeps the current provider.
Item {
    id: overlay

    required property var view
    readonly property color accent: Qt.rgba(0.78, 0.46, 0.30, 1)

    objectName: "providerSwitchLayer"
    opacity: overlay.view.providerSwitchShown ? 1 : 0
    scale: overlay.view.providerSwitchShown ? 1 : 0.96
    visible: opacity > 0

    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

    Rectangle {
        objectName: "providerSwitchScrim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)

        MouseArea {
            anchors.fill: parent
            onClicked: overlay.view.keepCurrentProvider()
        }
    }

    Rectangle {
        objectName: "providerSwitchCard"
        anchors.centerIn: parent
        width: Math.min(380, overlay.width - 40)
        height: content.implicitHeight + 36
        radius: 14
        color: palette.window
        border.color: Qt.rgba(overlay.accent.r, overlay.accent.g, overlay.accent.b, 0.3)
        Accessible.role: Accessible.Dialog
        Accessible.name: overlay.view.texts.panel_claude_nudge_title

        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 18
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ProviderLogo {
                    kind: "claude"
                    size: 36
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: overlay.view.texts.panel_claude_nudge_title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: TovrelDesign.font.h1.pointSize
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: overlay.view.texts.panel_claude_nudge_subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        opacity: 0.7
                        font: TovrelDesign.font.body
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }

            Label {
                Layout.fillWidth: true
                text: overlay.view.texts.panel_claude_nudge_body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: TovrelDesign.font.body
            }

            Rectangle {
                objectName: "providerSwitchConsole"
                implicitWidth: link.implicitWidth + 24
                implicitHeight: link.implicitHeight + 16
                radius: 8
                color: Qt.rgba(overlay.accent.r, overlay.accent.g, overlay.accent.b, 0.12)
                border.color: Qt.rgba(overlay.accent.r, overlay.accent.g, overlay.accent.b, 0.35)
                border.width: 0.5
                Accessible.role: Accessible.Link
                Accessible.name: overlay.view.texts.panel_claude_nudge_console_link
                Accessible.onPressAction: overlay.view.openClaudeConsole()

                RowLayout {
                    id: link
                    anchors.centerIn: parent
                    spacing: 6

                    SymbolIcon {
                        symbol: "key.fill"
                        color: overlay.accent
                    }
                    Label {
                        text: overlay.view.texts.panel_claude_nudge_console_link
                        textFormat: Text.PlainText
                        color: overlay.accent
                        font: TovrelDesign.font.body
                    }
                    SymbolIcon {
                        symbol: "arrow.up.right"
                        size: 11
                        color: overlay.accent
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: overlay.view.openClaudeConsole()
                }
            }

            Label {
                Layout.fillWidth: true
                text: overlay.view.texts.panel_claude_nudge_bring_back
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                opacity: 0.5
                font: TovrelDesign.font.caption
            }

            RowLayout {
                Layout.fillWidth: true

                Button {
                    objectName: "providerSwitchKeep"
                    text: overlay.view.texts.panel_claude_nudge_keep_apple
                    onClicked: overlay.view.keepCurrentProvider()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "providerSwitchNow"
                    text: overlay.view.texts.panel_claude_nudge_switch_now
                    icon.name: Symbols.iconName("arrow.triangle.2.circlepath")
                    icon.source: Symbols.source("arrow.triangle.2.circlepath")
                    highlighted: true
                    palette.highlight: overlay.accent
                    onClicked: overlay.view.switchToClaude()
                }
            }
        }
    }
}
