pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The row under a finished answer: the insert button alone in the simple layout; in the full
// layout also insert and archive, the action-item review, the follow-up menu, regenerate
// (Ctrl+Shift+R), copy and the request log. The view decides what is shown and enabled.
Item {
    id: row

    required property var view
    readonly property var post: row.view.postOutput
    readonly property bool full: !row.view.usesSimpleLayout

    objectName: "postOutputRow"
    width: parent ? parent.width : implicitWidth
    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    // Regenerate from anywhere in the panel; inert while its button is.
    Shortcut {
        sequence: row.post.regenerateShortcut
        context: Qt.WindowShortcut
        enabled: row.full && row.post.regenerateEnabled
        onActivated: row.post.regenerate()
    }

    component IconButton: ToolButton {
        id: iconButton

        property string symbol
        property string help

        implicitWidth: 30
        implicitHeight: 28
        padding: 0
        ToolTip.visible: iconButton.hovered && iconButton.help !== ""
        ToolTip.text: iconButton.help
        ToolTip.delay: 600
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                symbol: iconButton.symbol
                size: 13
                color: iconButton.palette.buttonText
                opacity: iconButton.enabled ? 0.85 : 0.4
            }
        }
    }

    RowLayout {
        id: layout
        width: parent.width
        spacing: 8

        InsertCapsule {
            Layout.fillWidth: true
            view: row.view
        }

        // Insert and archive.
        ToolButton {
            id: archiveButton
            objectName: "insertArchiveMenu"
            visible: row.full && row.post.archiveShown
            enabled: row.post.archiveEnabled
            implicitWidth: 26
            implicitHeight: 28
            padding: 0
            ToolTip.visible: hovered && !archiveMenu.opened
            ToolTip.text: row.post.texts.panel_insert_archive
            ToolTip.delay: 600
            Accessible.name: row.post.texts.panel_insert_archive
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "chevron.down"
                    size: 11
                    color: archiveButton.palette.buttonText
                    opacity: archiveButton.enabled ? 0.85 : 0.4
                }
            }
            onClicked: archiveMenu.open()

            Menu {
                id: archiveMenu
                objectName: "insertArchiveMenuPopup"
                y: archiveButton.height
                MenuItem {
                    objectName: "insertArchiveItem"
                    text: row.post.texts.panel_insert_archive
                    onTriggered: row.post.insertAndArchive()
                }
            }
        }

        // The action-item review, with its popover.
        Button {
            id: reviewButton
            objectName: "actionReviewButton"
            visible: row.full && row.post.reviewShown
            enabled: row.post.reviewEnabled
            text: row.post.texts.actions_review_button
            font: TovrelDesign.font.caption
            icon.name: Symbols.iconName("checklist.checked")
            icon.source: Symbols.source("checklist.checked")
            icon.width: 12
            icon.height: 12
            ToolTip.visible: hovered
            ToolTip.text: row.post.texts.actions_review_button_help
            ToolTip.delay: 600
            onClicked: row.post.presentReview()

            ActionItemReviewPopover {
                anchor: reviewButton
                view: row.view
            }
        }

        // Follow up.
        Button {
            id: followUpButton
            objectName: "followUpMenu"
            visible: row.full && row.post.followUpShown
            enabled: row.post.followUpEnabled
            text: row.post.texts.panel_followup_schedule
            font: TovrelDesign.font.caption
            icon.name: Symbols.iconName("bell.badge")
            icon.source: Symbols.source("bell.badge")
            icon.width: 12
            icon.height: 12
            ToolTip.visible: hovered && !followUpMenu.opened
            ToolTip.text: row.post.texts.panel_followup_schedule_help
            ToolTip.delay: 600
            onClicked: followUpMenu.open()

            Menu {
                id: followUpMenu
                objectName: "followUpMenuPopup"
                y: followUpButton.height
                Repeater {
                    model: row.post.followUpChoices
                    MenuItem {
                        required property var modelData
                        required property int index
                        objectName: "followUpChoice." + index
                        text: modelData.label
                        onTriggered: row.post.scheduleFollowUp(modelData.seconds)
                    }
                }
            }
        }

        IconButton {
            objectName: "regenerateButton"
            visible: row.full
            enabled: row.post.regenerateEnabled
            symbol: "arrow.clockwise"
            help: row.post.texts.panel_regenerate
            flat: false
            Accessible.name: row.post.texts.a11y_panel_regenerate
            onClicked: row.post.regenerate()
        }
        IconButton {
            objectName: "copyButton"
            visible: row.full
            enabled: row.post.copyEnabled
            symbol: "doc.on.doc"
            help: row.post.texts.panel_copy_label
            flat: false
            Accessible.name: row.post.texts.a11y_panel_copy
            onClicked: row.post.copy()
        }
        IconButton {
            objectName: "requestLogButton"
            visible: row.full
            enabled: row.post.requestLogEnabled
            symbol: "doc.text.magnifyingglass"
            help: row.post.texts.panel_view_request_log_help
            Accessible.name: row.post.texts.panel_view_request_log_help
            onClicked: row.post.openRequestLog()
        }
    }
}
