pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The review of the action items, under the review button. It opens and closes with the
// view's state; while an export runs neither a click outside, Escape nor its close button
// dismisses it.
Popup {
    id: popover

    required property Item anchor
    required property var view
    readonly property var items: popover.view.actionItems

    objectName: "actionReviewPopover"
    parent: popover.anchor
    x: Math.round((popover.anchor.width - popover.width) / 2)
    y: popover.anchor.height + 6
    width: 440
    padding: 14
    margins: 8
    focus: true
    closePolicy: popover.items.canDismissReview ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    function follow() {
        if (popover.items.reviewShown)
            popover.open()
        else
            popover.close()
    }

    Component.onCompleted: popover.follow()
    Connections {
        target: popover.items
        function onReviewShownChanged() { popover.follow() }
    }
    // A dismissal the view refuses is answered by its state at once, which opens it again.
    onClosed: if (popover.items.reviewShown) popover.items.closeReview()

    contentItem: ActionItemReviewView {
        items: popover.items.reviewItems
        isExporting: popover.items.isExporting
        destinations: popover.items.destinations
        texts: popover.items.texts
        selectedCount: popover.items.selectedCount
        onExportRequested: popover.items.exportReviewed()
        onCloseRequested: popover.items.closeReview()
        onSelectionEdited: (row, selected) => popover.items.setItemSelected(row, selected)
        onTitleEdited: (row, title) => popover.items.setItemTitle(row, title)
        onDestinationEdited: (row, destination) => popover.items.setItemDestination(row, destination)
    }
}
