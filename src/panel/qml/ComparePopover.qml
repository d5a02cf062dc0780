pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The improved draft against what the user wrote: removed words struck through in red, added
// ones underlined in green, with a legend. Shown below its button while the view says so.
Popup {
    id: popover

    required property var view
    readonly property var output: popover.view.output
    // Room the window leaves beside the button.
    property real room: 520

    objectName: "comparePopover"
    visible: popover.view.showDraftDiff
    width: Math.max(360, Math.min(560, Math.min(520, popover.room)))
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onClosed: popover.output.closeCompare()

    background: Rectangle {
        radius: 10
        color: popover.palette.window
        border.color: TovrelDesign.color.borderStrong
    }

    ColumnLayout {
        width: popover.availableWidth
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: popover.output.texts.panel_review_changes_title
                textFormat: Text.PlainText
                font: TovrelDesign.font.h2
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "compareClose"
                flat: true
                padding: 2
                Accessible.name: popover.output.texts.common_close
                onClicked: popover.output.closeCompare()
                contentItem: SymbolIcon { symbol: "xmark.circle.fill"; size: 14; color: popover.palette.placeholderText }
            }
        }

        ScrollView {
            id: scroller
            objectName: "compareScroll"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(180, Math.min(420, diffText.implicitHeight))
            clip: true
            contentWidth: scroller.availableWidth

            InlineDiffView {
                id: diffText
                width: scroller.availableWidth
                source: popover.output
            }
        }

        RowLayout {
            spacing: 14
            RowLayout {
                spacing: 4
                SymbolIcon { symbol: "minus.circle.fill"; size: 11; color: "#e53935" }
                Label { text: popover.output.texts.panel_review_removed; textFormat: Text.PlainText; font: TovrelDesign.font.caption }
            }
            RowLayout {
                spacing: 4
                SymbolIcon { symbol: "plus.circle.fill"; size: 11; color: "#2e9d4f" }
                Label { text: popover.output.texts.panel_review_added; textFormat: Text.PlainText; font: TovrelDesign.font.caption }
            }
        }
    }
}
