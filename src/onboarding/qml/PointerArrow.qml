import QtQuick
import Quorvane.UI

// The arrow that marks the thing to click.
SymbolIcon {
    objectName: "pointerArrow"
    symbol: "arrow.right"
    size: 11
    color: TovrelDesign.color.brandPurple
}
