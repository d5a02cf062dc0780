import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One column of the spend strip: its label in small capitals, the amount (red once the cap
// is reached) and, when a cap is on, "/ cap" beside it.
ColumnLayout {
    id: column

    property string labelKey
    property string amount
    property string capText
    property bool over

    spacing: 2

    Label {
        text: qsTrId(column.labelKey).toUpperCase()
        textFormat: Text.PlainText
        font: TovrelDesign.font.micro
        opacity: 0.55
    }
    RowLayout {
        spacing: 6

        Label {
            objectName: "amount"
            text: column.amount
            textFormat: Text.PlainText
            font: TovrelDesign.font.h2
            color: column.over ? "#d13b3b" : palette.windowText
        }
        Label {
            objectName: "cap"
            visible: column.capText.length > 0
            text: column.capText
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            opacity: 0.55
        }
    }
}
