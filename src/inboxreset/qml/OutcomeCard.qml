pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The messages of one outcome on a receipt: a titled card, a row per message with the
// outcome's symbol, the subject, the identity line when there is one and the detail.
TovrelCard {
    id: card
    property string title: ""
    property string symbol: ""
    property color tint: "gray"
    // Each row: {subject, identity, detail}, as the screen object makes them.
    property var rows: []
    cornerRadius: 9
    implicitHeight: column.implicitHeight + 28
    SystemPalette { id: pal }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        Text {
            objectName: "outcomeTitle"
            text: card.title
            font: TovrelDesign.font.h2
            color: pal.windowText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: card.rows
            delegate: OutcomeRow {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                symbol: card.symbol
                tint: card.tint
            }
        }
    }
}
