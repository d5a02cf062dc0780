import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The prominent button of a step: its symbol and title in the emphasised body font, white on
// the accent colour.
Button {
    id: root

    property string symbol

    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    font: TovrelDesign.font.bodyEmph

    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: root.down ? Qt.darker(Symbols.accent, 1.15) : Symbols.accent
        border.width: root.visualFocus ? 2 : 0
        border.color: Qt.lighter(Symbols.accent, 1.4)
    }

    contentItem: RowLayout {
        spacing: 6
        SymbolIcon { symbol: root.symbol; size: 14; color: "white" }
        Label {
            text: root.text
            textFormat: Text.PlainText
            font: root.font
            color: "white"
        }
    }
}
