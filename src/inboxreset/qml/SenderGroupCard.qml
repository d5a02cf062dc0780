pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The head of one sender's card in one lane: the sender with its count line, handled badge and
// sender-wide controls. One line when it fits, else the controls go below it, with text when
// they fit and as symbols otherwise. The card's outline and its message rows are entries of
// the list of their own, drawn as one card.
Rectangle {
    id: senderCard
    // The entry of the list this header shows (SenderCardEntry).
    required property var entry
    readonly property var results: entry.results
    readonly property string groupId: entry.groupId
    readonly property var card: entry.card
    readonly property color tint: card.tint

    objectName: "cardHeader"
    implicitHeight: header.implicitHeight + 20
    radius: 9
    // Laid over the card's own colour so that the square lower corners join seamlessly.
    color: Qt.tint(pal.base, card.handled ? Qt.rgba(tint.r, tint.g, tint.b, 0.085) : TovrelDesign.color.bgInset)
    SystemPalette { id: pal }

    component SenderIdentity: RowLayout {
        id: identity
        required property var card
        spacing: 8
        SymbolIcon { Layout.alignment: Qt.AlignTop; Layout.topMargin: 1; symbol: "at.circle"; size: 16; color: pal.placeholderText }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text { objectName: "senderTitle"; Layout.fillWidth: true; Layout.preferredWidth: Math.min(implicitWidth, 320); text: identity.card.fromText; textFormat: Text.PlainText
                   font: TovrelDesign.font.bodyEmph; color: pal.windowText; elide: Text.ElideRight; maximumLineCount: 1
                   Accessible.role: Accessible.Heading; Accessible.name: text }
            Row {
                objectName: "addressLine"
                visible: identity.card.showsAddressLine
                spacing: 4
                LayoutMirroring.enabled: false
                Text { visible: identity.card.address !== ""; text: identity.card.address; textFormat: Text.PlainText; font: TovrelDesign.font.micro; color: pal.placeholderText }
                Rectangle { visible: identity.card.address !== "" && identity.card.accountName !== ""; width: 3; height: 3; radius: 1.5
                            color: pal.placeholderText; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                Text { visible: identity.card.accountName !== ""; text: identity.card.accountName; textFormat: Text.PlainText; font: TovrelDesign.font.micro; color: pal.placeholderText }
            }
            Text { objectName: "countLine"; text: identity.card.countLine; font: TovrelDesign.font.micro; color: pal.placeholderText }
        }
    }

    // A light flat button: symbol and, unless compact, its text; it highlights on hover.
    component ControlButton: AbstractButton {
        id: control
        property string symbol
        property string help
        property bool compact: false
        // A menu this button opened is open: its help gives way to it.
        property bool menuOpen: false
        hoverEnabled: true
        padding: 6
        font: TovrelDesign.font.bodySm
        Accessible.role: Accessible.Button
        Accessible.name: text
        ToolTip.text: help
        ToolTip.visible: hovered && help !== "" && !menuOpen
        contentItem: Row {
            spacing: 6
            SymbolIcon { symbol: control.symbol; size: 14; color: pal.windowText; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !control.compact; text: control.text; font: control.font; color: pal.windowText; anchors.verticalCenter: parent.verticalCenter }
        }
        background: Rectangle { radius: 6; color: control.down ? TovrelDesign.color.borderSubtle : (control.hovered ? TovrelDesign.color.bgInset : "transparent") }
    }

    component SenderControls: RowLayout {
        id: controls
        required property var card
        required property var results
        required property string groupId
        property bool compact: false
        spacing: 2
        ControlButton { objectName: "undo"; visible: controls.card.handled; compact: controls.compact; symbol: "arrow.uturn.backward"
                        text: controls.results.text("inbox_reset.sender.undo_action"); help: controls.results.text("inbox_reset.sender.undo_action_help")
                        onClicked: controls.results.senderControl(controls.groupId, "undo") }
        ControlButton { objectName: "keepAll"; compact: controls.compact; symbol: "hand.raised"
                        text: controls.results.text("inbox_reset.sender.keep_all"); help: controls.results.text("inbox_reset.sender.keep_all_help")
                        onClicked: controls.results.senderControl(controls.groupId, "keepAll") }
        ControlButton { objectName: "archiveShown"; compact: controls.compact; symbol: "archivebox"
                        text: controls.card.archiveShownLabel; help: controls.results.text("inbox_reset.sender.archive_all_help")
                        onClicked: controls.results.senderControl(controls.groupId, "archiveShown") }
        ControlButton {
            id: more
            objectName: "moreActions"
            compact: controls.compact
            symbol: "ellipsis.circle"
            text: controls.results.text("inbox_reset.sender.more_actions")
            help: text
            menuOpen: (moreMenu.item as SenderMenu)?.opened ?? false
            onClicked: moreMenu.open()
            // Made on first use, so that a card costs little until its menu is opened; it
            // reads the card as it is when opened.
            Loader {
                id: moreMenu
                objectName: "senderMenu"
                function open() {
                    if (!item)
                        setSource("SenderMenu.qml", { card: controls.card, results: controls.results, groupId: controls.groupId })
                    const menu = item as SenderMenu
                    menu.card = controls.card
                    menu.popup(more, 0, more.height)
                }
            }
        }
    }

    // Square lower corners where the rows begin.
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: parent.radius; color: parent.color }
    // One line when the sender and the controls with their texts fit side by side, else
    // the controls below, trailing, as symbols when even their own line is too narrow.
    Item {
        id: header
        objectName: "headerLayouts"
        // The undo button's room is counted whether it shows or not: staging a card must not
        // switch its layout.
        readonly property real controlsWithTexts: undoMetrics.advanceWidth + 38
                                                  + keepMetrics.advanceWidth + 38 + archiveMetrics.advanceWidth + 38
                                                  + moreMetrics.advanceWidth + 38
        readonly property bool oneLine: identity.implicitWidth + 12 + controlsWithTexts <= width
        readonly property bool compact: !oneLine && controlsWithTexts > width
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; leftMargin: 12 }
        readonly property real linesHeight: oneLine ? Math.max(identity.implicitHeight, controls.implicitHeight)
                                                    : identity.implicitHeight + 6 + controls.implicitHeight
        implicitHeight: linesHeight + (handledBadge.visible ? handledBadge.height + 4 : 0)
        TextMetrics { id: undoMetrics; font: TovrelDesign.font.bodySm; text: senderCard.results.text("inbox_reset.sender.undo_action") }
        TextMetrics { id: keepMetrics; font: TovrelDesign.font.bodySm; text: senderCard.results.text("inbox_reset.sender.keep_all") }
        TextMetrics { id: archiveMetrics; font: TovrelDesign.font.bodySm; text: senderCard.card.archiveShownLabel }
        TextMetrics { id: moreMetrics; font: TovrelDesign.font.bodySm; text: senderCard.results.text("inbox_reset.sender.more_actions") }
        SenderIdentity {
            id: identity
            card: senderCard.card
            width: header.oneLine ? header.width - controls.width - 12 : header.width
        }
        SenderControls {
            id: controls
            card: senderCard.card
            results: senderCard.results
            groupId: senderCard.groupId
            compact: header.compact
            x: header.width - width
            y: header.oneLine ? 0 : identity.implicitHeight + 6
        }
        // The handled badge goes under the sender and the controls, so that staging the card
        // moves none of its buttons from under the pointer.
        Rectangle {
            id: handledBadge
            objectName: "handledBadge"
            readonly property color tint: senderCard.card.tint
            visible: senderCard.card.handled
            x: 24
            y: header.linesHeight + 4
            width: Math.min(implicitWidth, 360, header.width - 24)
            implicitWidth: badgeRow.implicitWidth + 14
            implicitHeight: badgeRow.implicitHeight + 6
            radius: Math.min(height / 2, 10)
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
            border.width: 1
            border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.28)
            Accessible.role: Accessible.StaticText
            Accessible.name: senderCard.card.badgeLabel
            RowLayout {
                id: badgeRow
                anchors.centerIn: parent
                width: Math.min(implicitWidth, handledBadge.width - 14)
                spacing: 4
                SymbolIcon { objectName: "handledSymbol"; symbol: senderCard.card.badgeSymbol; size: 11; color: handledBadge.tint }
                Text { objectName: "handledText"; Layout.fillWidth: true; text: senderCard.card.badgeText; font: TovrelDesign.font.micro; color: handledBadge.tint
                       wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
            }
        }
    }
}
