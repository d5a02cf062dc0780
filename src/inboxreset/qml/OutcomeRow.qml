import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// One message of an outcome: the outcome's symbol in its tint, the subject, the identity line
// when there is one, and the detail.
RowLayout {
    id: outcomeRow
    // {subject, identity, detail}, as the screen object makes them.
    required property var row
    property string symbol: ""
    property color tint: "gray"
    spacing: 8
    SystemPalette { id: rowPal }
    SymbolIcon {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        symbol: outcomeRow.symbol; size: 14; color: outcomeRow.tint
        Accessible.ignored: true
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text { Layout.fillWidth: true; text: outcomeRow.row.subject; font: TovrelDesign.font.bodySm; color: rowPal.windowText
               elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
        Text { objectName: "identity"; Layout.fillWidth: true; visible: outcomeRow.row.identity !== ""; text: outcomeRow.row.identity
               font: TovrelDesign.font.micro; color: rowPal.placeholderText; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
        Text { Layout.fillWidth: true; text: outcomeRow.row.detail; font: TovrelDesign.font.caption; color: rowPal.placeholderText
               wrapMode: Text.Wrap; textFormat: Text.PlainText }
    }
}
