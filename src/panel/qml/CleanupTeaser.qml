pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The invitation to clean up the inbox, under the context chip in the full layout. Once
// dismissed or used it never returns (the view stores that).
Rectangle {
    id: teaser

    required property var view
    readonly property var ctx: teaser.view.context

    objectName: "inboxCleanupTeaser"
    width: parent ? parent.width : implicitWidth
    implicitHeight: content.implicitHeight + 14
    radius: 8
    color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.055)
    border.width: 0.5
    border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.18)

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 5

        RowLayout {
            spacing: 7
            SymbolIcon { symbol: "square.stack"; size: 11; color: Symbols.accent }
            Label {
                text: teaser.ctx.texts.panel_inbox_cleanup_teaser_title
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                maximumLineCount: 1
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            ToolButton {
                objectName: "teaserDismiss"
                flat: true
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                contentItem: SymbolIcon { symbol: "xmark"; size: 9; color: teaser.palette.windowText; opacity: 0.6 }
                Accessible.name: teaser.ctx.texts.panel_inbox_cleanup_teaser_dismiss
                ToolTip.visible: hovered
                ToolTip.text: teaser.ctx.texts.panel_inbox_cleanup_teaser_dismiss
                onClicked: teaser.ctx.dismissTeaser()
            }
        }
        RowLayout {
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: teaser.ctx.texts.panel_inbox_cleanup_teaser_body
                textFormat: Text.PlainText
                font: TovrelDesign.font.micro
                opacity: 0.7
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AbstractButton {
                id: openButton
                objectName: "teaserOpen"
                leftPadding: 9
                rightPadding: 9
                topPadding: 5
                bottomPadding: 5
                Accessible.name: teaser.ctx.texts.panel_inbox_cleanup_teaser_action
                contentItem: Label {
                    text: teaser.ctx.texts.panel_inbox_cleanup_teaser_action
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, openButton.down ? 0.2 : 0.13)
                    border.width: 0.5
                    border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.24)
                }
                onClicked: teaser.ctx.openFromTeaser()
            }
        }
    }
}
