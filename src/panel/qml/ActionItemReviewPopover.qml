pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The review sheet over the panel. It opens and closes with the view's state; while an
// export runs neither Escape, a click outside nor its buttons dismiss it.
Popup {
    id: popover

    // The button the review was opened from (the sheet itself is centred over the panel).
    required property Item anchor
    required property var view
    readonly property var items: popover.view.actionItems

    objectName: "actionReviewPopover"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(380, Math.min(600, (parent ? parent.width : 600) - 16))
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 16)
    padding: 16
    modal: true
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
        review: popover.items.review
    }
}
