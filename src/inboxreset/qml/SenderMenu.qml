pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The more-actions menu of a sender card, from the card map as it is: forget only while a
// remembered choice exists, mark read only with something unread, trash all only when some of
// the sender's messages are not shown. Hidden entries take no room.
Menu {
    id: senderMenu
    required property var card
    required property var results
    required property string groupId
    // As wide as its widest entry, so that no entry's text is cut.
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
    width: Math.min(Math.max(widestEntry + leftPadding + rightPadding, implicitWidth), 480)

    component Entry: MenuItem {
        property string symbol
        property string control
        height: visible ? implicitHeight : 0
        icon.name: Symbols.iconName(symbol)
        icon.source: Symbols.source(symbol)
        onTriggered: senderMenu.results.senderControl(senderMenu.groupId, control)
    }
    component Divider: MenuSeparator { height: visible ? implicitHeight : 0 }

    Entry { objectName: "forget"; visible: senderMenu.card.showsForget; control: "forget"; symbol: "sparkles"
            text: senderMenu.results.text("inbox_reset.sender.forget_suggestion")
            ToolTip.text: senderMenu.results.text("inbox_reset.sender.forget_suggestion_help"); ToolTip.visible: hovered }
    Divider { visible: senderMenu.card.showsForget }
    Entry { objectName: "markRead"; enabled: senderMenu.card.markReadEnabled; control: "markRead"; symbol: "envelope.open"
            text: senderMenu.results.text("inbox_reset.action.mark_read") }
    Entry { objectName: "archiveRead"; control: "archiveRead"; symbol: "archivebox.fill"; text: senderMenu.results.text("inbox_reset.action.archive_read") }
    Divider {}
    Entry { objectName: "junk"; control: "junk"; symbol: "exclamationmark.octagon"; text: senderMenu.results.text("inbox_reset.action.junk") }
    Divider {}
    Entry { objectName: "trashShown"; control: "trashShown"; symbol: "trash"; text: senderMenu.card.trashShownLabel }
    Divider { visible: senderMenu.card.showsTrashAll }
    Entry { objectName: "trashAll"; visible: senderMenu.card.showsTrashAll; control: "trashAll"; symbol: "person.crop.circle.badge.minus"
            text: senderMenu.card.trashAllLabel
            ToolTip.text: senderMenu.results.text("inbox_reset.sender.trash_all_sender_help"); ToolTip.visible: hovered }
}
