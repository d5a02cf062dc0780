pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The row that says what the panel acts on: the message chip, the no-selection row, the
// draft row, or nothing (the free-form action). PanelContext decides every value.
Item {
    id: chip

    required property var view
    readonly property var ctx: chip.view.context
    readonly property string form: chip.ctx.chipForm
    readonly property bool shown: chip.form !== ""
    readonly property color orange: "#f08c00"

    width: parent ? parent.width : implicitWidth
    visible: chip.shown
    implicitHeight: chip.form === "message" ? messageChip.implicitHeight
                  : chip.form === "draft" ? draftRow.implicitHeight
                  : chip.form === "noSelection" ? (chip.ctx.errorForm ? errorRow.implicitHeight : noEmailRow.implicitHeight)
                  : 0

    // The message chip.
    Rectangle {
        id: messageChip
        objectName: "contextChipMessage"
        visible: chip.form === "message"
        width: chip.width
        implicitHeight: messageRow.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.08)
        border.width: 0.5
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.16)
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

        ToolTip.visible: chipHover.hovered && !contextMenu.opened
        ToolTip.text: chip.ctx.helpText
        ToolTip.delay: 600
        HoverHandler { id: chipHover }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: contextMenu.popup()
        }

        RowLayout {
            id: messageRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8

            Rectangle {
                objectName: "contextDot"
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: chip.ctx.pinned ? chip.orange : Symbols.accent
            }
            Label {
                objectName: "contextSender"
                text: chip.ctx.senderName
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.maximumWidth: chip.width * 0.3
            }
            Label { text: "\u00b7"; textFormat: Text.PlainText; font: TovrelDesign.font.caption; opacity: 0.5 }
            Label {
                objectName: "contextSubject"
                Layout.fillWidth: true
                Layout.minimumWidth: 20
                text: chip.ctx.subject
                textFormat: Text.PlainText
                font.pixelSize: 13
                opacity: 0.7
                elide: Text.ElideRight
            }
            Label {
                objectName: "historyBadge"
                visible: chip.ctx.historyBadge !== ""
                text: chip.ctx.historyBadge
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Symbols.accent
                leftPadding: 6
                rightPadding: 6
                topPadding: 2
                bottomPadding: 2
                background: Rectangle { radius: height / 2; color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.12) }
                ToolTip.visible: badgeHover.hovered
                ToolTip.text: chip.ctx.texts.panel_contextual_sender
                HoverHandler { id: badgeHover }
            }
            ToolButton {
                objectName: "senderInfo"
                visible: chip.ctx.styleSummary !== ""
                flat: true
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                contentItem: SymbolIcon { symbol: "info.circle"; size: 10; color: Symbols.accent; opacity: 0.8 }
                Accessible.name: chip.ctx.texts.panel_contextual_sender
                ToolTip.visible: hovered
                ToolTip.text: chip.ctx.styleSummary
                onClicked: chip.ctx.showSenderInfo()
            }
            SymbolIcon {
                objectName: "driftWarning"
                visible: chip.ctx.pinDrift
                symbol: "exclamationmark.triangle.fill"
                size: 10
                color: chip.orange
                Accessible.ignored: false
                Accessible.name: chip.ctx.texts.panel_context_pinned_drift
                Accessible.description: chip.ctx.helpText
            }
            Item { Layout.minimumWidth: 4; implicitWidth: 4 }
            Rectangle {
                objectName: "replyScope"
                visible: chip.ctx.showReplyScope
                implicitWidth: scopeRow.implicitWidth
                implicitHeight: scopeRow.implicitHeight
                radius: height / 2
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                border.width: 0.5
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.18)
                Accessible.role: Accessible.Grouping
                Accessible.name: chip.ctx.texts.panel_reply_all_help
                ToolTip.visible: scopeHover.hovered
                ToolTip.text: chip.ctx.texts.panel_reply_all_help
                HoverHandler { id: scopeHover }
                Row {
                    id: scopeRow
                    spacing: 0
                    Repeater {
                        model: [false, true]
                        delegate: AbstractButton {
                            id: segment
                            required property bool modelData
                            readonly property bool on: chip.ctx.replyAll === segment.modelData
                            objectName: segment.modelData ? "replyAllSegment" : "replySegment"
                            checkable: false
                            checked: segment.on
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 3
                            bottomPadding: 3
                            Accessible.name: segment.modelData ? chip.ctx.texts.panel_reply_all : chip.ctx.texts.panel_pill_reply
                            Accessible.selected: segment.on
                            contentItem: Label {
                                text: segment.modelData ? chip.ctx.texts.panel_reply_all : chip.ctx.texts.panel_pill_reply
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                color: segment.on ? Symbols.accent : segment.palette.windowText
                                opacity: segment.on ? 1 : 0.7
                            }
                            background: Rectangle {
                                radius: height / 2
                                color: segment.on ? Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.18) : "transparent"
                            }
                            onClicked: chip.ctx.setReplyAll(segment.modelData)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "pinButton"
                flat: true
                implicitWidth: 20
                implicitHeight: 20
                padding: 0
                contentItem: SymbolIcon { symbol: chip.ctx.pinned ? "pin.fill" : "pin"; size: 11; color: chip.ctx.pinned ? chip.orange : chip.palette.windowText; opacity: chip.ctx.pinned ? 1 : 0.6 }
                Accessible.name: chip.ctx.pinHelp
                ToolTip.visible: hovered
                ToolTip.text: chip.ctx.pinHelp
                onClicked: chip.ctx.togglePin()
            }
        }

        Menu {
            id: contextMenu
            objectName: "contextChipMenu"
            MenuItem { text: chip.ctx.texts.panel_contextual_sender; onTriggered: chip.ctx.showSenderInfo() }
            MenuItem { text: chip.ctx.pinHelp; onTriggered: chip.ctx.togglePin() }
            MenuSeparator {}
            MenuItem { text: chip.ctx.texts.menu_inbox_reset; onTriggered: chip.ctx.openInboxReset() }
        }
    }

    // The draft row.
    Rectangle {
        id: draftRow
        objectName: "contextChipDraft"
        visible: chip.form === "draft"
        width: chip.width
        implicitHeight: draftContent.implicitHeight + 16
        radius: 8
        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.1)
        RowLayout {
            id: draftContent
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            SymbolIcon { symbol: "square.and.pencil"; size: 11; color: Symbols.accent }
            Label { text: chip.ctx.texts.panel_context_improving_draft; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium }
            Item { Layout.fillWidth: true }
        }
    }

    // The no-selection row: why there is no message.
    Rectangle {
        id: errorRow
        objectName: "contextChipError"
        visible: chip.form === "noSelection" && chip.ctx.errorForm
        width: chip.width
        implicitHeight: errorContent.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.94, 0.55, 0, 0.1)
        border.width: 0.5
        border.color: Qt.rgba(0.94, 0.55, 0, 0.3)
        RowLayout {
            id: errorContent
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8
            SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "exclamationmark.triangle.fill"; size: 13; color: chip.orange }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: chip.ctx.texts.panel_context_mail_error; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium }
                // Selectable, plain, at most three lines: the mail program's words as they came.
                TextEdit {
                    id: errorDetail
                    objectName: "contextErrorText"
                    Layout.fillWidth: true
                    Layout.maximumHeight: errorMetrics.height * 3
                    clip: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: chip.ctx.errorText
                    font: TovrelDesign.font.caption
                    color: chip.palette.windowText
                    opacity: 0.7
                    FontMetrics { id: errorMetrics; font: errorDetail.font }
                }
            }
            Button {
                objectName: "grantNow"
                Layout.alignment: Qt.AlignTop
                text: chip.ctx.texts.panel_context_grant_now
                font: TovrelDesign.font.caption
                onClicked: chip.ctx.grantMailAccess()
            }
        }
    }

    Rectangle {
        id: noEmailRow
        objectName: "contextChipNoEmail"
        visible: chip.form === "noSelection" && !chip.ctx.errorForm
        width: chip.width
        implicitHeight: noEmailContent.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.14)
        RowLayout {
            id: noEmailContent
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            SymbolIcon { symbol: "envelope"; size: 13; color: chip.palette.windowText; opacity: 0.6 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: chip.ctx.texts.panel_context_no_email; textFormat: Text.PlainText; font: TovrelDesign.font.bodyEmph; opacity: 0.7 }
                Label {
                    objectName: "noEmailHint"
                    Layout.fillWidth: true
                    text: chip.ctx.noEmailHint
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    opacity: 0.5
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Button {
                objectName: "cleanupEntry"
                visible: chip.ctx.showRecoveryEntry
                text: chip.ctx.cleanupEntryLabel
                font: TovrelDesign.font.caption
                ToolTip.visible: hovered
                ToolTip.text: chip.ctx.cleanupEntryHelp
                leftPadding: 8
                contentItem: RowLayout {
                    spacing: 4
                    SymbolIcon { symbol: chip.ctx.cleanupEntrySymbol; size: 11; color: chip.orange }
                    Label { text: chip.ctx.cleanupEntryLabel; textFormat: Text.PlainText; font: TovrelDesign.font.caption; color: chip.orange }
                }
                onClicked: chip.ctx.openInboxReset()
            }
            ToolButton {
                objectName: "openMail"
                flat: true
                implicitWidth: 22
                implicitHeight: 22
                padding: 0
                contentItem: SymbolIcon { symbol: "arrow.up.right.square"; size: 11; color: chip.palette.windowText }
                Accessible.name: chip.ctx.texts.panel_context_open_mail_help
                ToolTip.visible: hovered
                ToolTip.text: chip.ctx.texts.panel_context_open_mail_help
                onClicked: chip.ctx.openMail()
            }
        }
    }
}
