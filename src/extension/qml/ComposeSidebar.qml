import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The compose sidebar: title, hint, the request's status and the three actions. Every
// text and decision comes from `sidebar` (ComposeSidebarModel).
Pane {
    id: root

    property string axIdentifier: sidebar.identifier
    readonly property color secondary: palette.placeholderText
    readonly property color warning: "#d46b08"

    padding: 12
    implicitWidth: 300
    implicitHeight: 350
    Accessible.role: Accessible.Grouping
    Accessible.name: sidebar.texts.title

    component Caption: Label {
        property bool small: false
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: small ? 10 : 11
        color: root.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component ActionButton: Button {
        id: button
        property string symbol
        property string request
        Layout.fillWidth: true
        enabled: sidebar.actionsEnabled
        font.pixelSize: 12
        leftPadding: 8
        contentItem: RowLayout {
            spacing: 6
            SymbolIcon { symbol: button.symbol; size: 14; color: button.palette.buttonText }
            Label {
                Layout.fillWidth: true
                text: button.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: button.palette.buttonText
                Accessible.ignored: true
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: sidebar.press(request)
    }

    component SmallButton: Button {
        font.pixelSize: 11
        topPadding: 3
        bottomPadding: 3
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: sidebar.texts.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Caption { text: sidebar.texts.hint }

        RowLayout {
            objectName: "progressRow"
            visible: sidebar.statusKind === "progress"
            Layout.fillWidth: true
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: sidebar.progressText
            BusyIndicator { running: parent.visible; implicitWidth: 18; implicitHeight: 18; Accessible.ignored: true }
            Caption { text: sidebar.progressText; Accessible.ignored: true }
        }

        RowLayout {
            objectName: "successRow"
            visible: sidebar.statusKind === "success"
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon { symbol: "checkmark.circle.fill"; size: 14; color: "#2e7d32" }
            Caption { text: sidebar.successText; color: "#2e7d32" }
        }

        Rectangle {
            objectName: "recoveryBox"
            visible: sidebar.statusKind === "recovery"
            Layout.fillWidth: true
            implicitHeight: recovery.implicitHeight + 16
            radius: 7
            color: Qt.rgba(root.warning.r, root.warning.g, root.warning.b, 0.08)
            border.color: Qt.rgba(root.warning.r, root.warning.g, root.warning.b, 0.25)
            border.width: 1

            ColumnLayout {
                id: recovery
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    SymbolIcon { symbol: "exclamationmark.triangle.fill"; size: 13; color: root.warning }
                    Caption { text: sidebar.recoveryTitle; color: root.warning; font.weight: Font.DemiBold }
                }
                Caption {
                    id: body
                    small: true
                    text: sidebar.failureDetail
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    HoverHandler { id: bodyHover }
                    ToolTip.visible: bodyHover.hovered && body.truncated
                    ToolTip.text: body.text
                }
                RowLayout {
                    spacing: 8
                    SmallButton {
                        objectName: "retryButton"
                        visible: sidebar.showsRetry
                        text: sidebar.texts.retry
                        onClicked: sidebar.retry()
                    }
                    SmallButton {
                        objectName: "openButton"
                        visible: sidebar.showsOpenButton
                        text: sidebar.texts.open_quorvane
                        onClicked: sidebar.openQuorvane()
                    }
                }
            }
        }

        ActionButton {
            objectName: "expandButton"
            request: "expand"
            symbol: "text.append"
            text: sidebar.texts.expand
            highlighted: true
        }
        Caption { small: true; text: sidebar.texts.expand_hint }
        ActionButton {
            objectName: "improveButton"
            request: "improve"
            symbol: "wand.and.stars"
            text: sidebar.texts.improve
        }
        Caption { small: true; text: sidebar.texts.improve_hint }
        ActionButton {
            objectName: "styleButton"
            request: "style"
            symbol: "person.text.rectangle"
            text: sidebar.texts.style
        }
        Caption { small: true; text: sidebar.texts.style_hint }

        Item { Layout.fillHeight: true }
    }
}
