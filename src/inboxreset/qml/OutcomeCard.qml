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
            delegate: RowLayout {
                id: row
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    symbol: card.symbol; size: 14; color: card.tint
                    Accessible.ignored: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; text: row.modelData.subject; font: TovrelDesign.font.bodySm; color: pal.windowText
                           elide: Text.ElideRight; maximumLineCount: 1 }
                    Text { objectName: "identity"; Layout.fillWidth: true; visible: row.modelData.identity !== ""; text: row.modelData.identity
                           font: TovrelDesign.font.micro; color: pal.placeholderText; elide: Text.ElideRight; maximumLineCount: 1 }
                    Text { Layout.fillWidth: true; text: row.modelData.detail; font: TovrelDesign.font.caption; color: pal.placeholderText
                           wrapMode: Text.Wrap }
                }
            }
        }
    }
}
