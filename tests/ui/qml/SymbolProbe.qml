import QtQuick
import Quorvane.UI

Item {
    readonly property color accent: Symbols.accent
    readonly property string iconName: Symbols.iconName("sparkles")

    SymbolIcon {
        objectName: "icon"
        symbol: "sparkles"
        size: 24
        color: "black"
    }
}
