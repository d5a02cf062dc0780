import QtQuick
import Quorvane.UI

// One message row of a sender card, as an entry of the list: a divider above every row but
// the first, and a little room below the last before the card's outline closes.
Column {
    id: cardRow
    // The entry of the list this row shows (SenderCardEntry).
    required property var entry

    Rectangle { visible: cardRow.entry.rowIndex > 0; x: 38; width: parent.width - 38; height: 1; color: TovrelDesign.color.borderSubtle }
    MessageRow {
        objectName: "messageRow"
        width: parent.width - 2
        x: 1
        results: cardRow.entry.results
        row: cardRow.entry.row
    }
    Item { visible: cardRow.entry.lastInCard; width: 1; height: 2 }
}
