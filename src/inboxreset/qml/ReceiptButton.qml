import QtQuick
import QtQuick.Controls
import Quorvane.UI

// One button of a receipt's action bar, as the screen object describes it: the brand style or
// the bordered one, its label, symbol and help; a press runs its operation.
Item {
    id: place
    required property var action
    required property var screen
    objectName: "receipt-" + place.action.kind
    implicitWidth: place.action.brand ? brand.implicitWidth : bordered.implicitWidth
    implicitHeight: place.action.brand ? brand.implicitHeight : bordered.implicitHeight

    BrandButton {
        id: brand
        anchors.fill: parent
        visible: place.action.brand
        text: place.action.label
        symbol: place.action.symbol
        ToolTip.text: place.action.help
        ToolTip.visible: hovered && place.action.help !== ""
        onClicked: place.screen.runReceiptAction(place.action.kind)
    }
    Button {
        id: bordered
        anchors.fill: parent
        visible: !place.action.brand
        text: place.action.label
        icon.name: Symbols.iconName(place.action.symbol)
        icon.source: place.action.symbol !== "" ? Symbols.source(place.action.symbol) : ""
        ToolTip.text: place.action.help
        ToolTip.visible: hovered && place.action.help !== ""
        onClicked: place.screen.runReceiptAction(place.action.kind)
    }
}
