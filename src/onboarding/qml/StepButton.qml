import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The prominent button of a step: its symbol and title in the emphasised body font.
Button {
    id: root

    property string symbol

    highlighted: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    font: TovrelDesign.font.bodyEmph

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon { symbol: root.symbol; size: 14; color: root.palette.highlightedText }
        Label {
            text: root.text
            textFormat: Text.PlainText
            font: root.font
            color: root.palette.highlightedText
        }
    }
}
