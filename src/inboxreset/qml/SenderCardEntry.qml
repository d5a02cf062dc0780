pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.UI

// One entry of the list of sender cards: a card's header or one of its message rows. Together
// with its neighbours it draws as one card: the outline runs on past the entry's edges and is
// cut there, so that only the first entry shows the rounded top and only the last the bottom.
Item {
    id: entry
    required property var results
    required property int index
    required property string lane
    required property string groupId
    required property var card
    required property var row
    required property int rowIndex
    required property bool lastInCard
    readonly property bool isHeader: rowIndex < 0
    readonly property real outlineReach: 20

    width: ListView.view ? ListView.view.width - 36 : implicitWidth
    // The room between cards follows a card's last row.
    height: piece.height + (lastInCard && ListView.view && index < ListView.view.count - 1 ? 10 : 0)
    clip: true
    SystemPalette { id: pal }

    Rectangle {
        objectName: "cardOutline"
        readonly property color tint: entry.card.tint
        y: entry.isHeader ? 0 : -entry.outlineReach
        width: parent.width
        height: piece.height - y + (entry.lastInCard ? 0 : entry.outlineReach)
        radius: 9
        color: pal.base
        border.width: entry.card.handled ? 1.5 : 1
        border.color: entry.card.handled ? Qt.rgba(tint.r, tint.g, tint.b, 0.52) : TovrelDesign.color.borderStrong
        Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.InOutQuad } }
    }
    // The header or the row, from its own file: made with this entry, so that it follows the
    // entry's roles as they change.
    Loader {
        id: piece
        width: parent.width
        Component.onCompleted: setSource(entry.isHeader ? "SenderGroupCard.qml" : "SenderCardRow.qml", { entry: entry })
    }
}
