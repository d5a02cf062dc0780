import QtQuick
import Quorvane.UI

Rectangle {
    property alias symbol: icon.symbol
    color: "#808080"

    SymbolIcon {
        id: icon
        objectName: "icon"
        size: 32
        color: "black"
    }
}
