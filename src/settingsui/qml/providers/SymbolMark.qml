import QtQuick
import Quorvane.UI

// A named symbol ("checkmark.circle.fill", "chevron.down", ...) for the marks of the providers
// group, tinted with `color`; decoration only, so assistive technologies skip it.
Item {
    id: mark

    property string name
    property color color
    property real size: 12

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SymbolIcon {
        anchors.centerIn: parent
        symbol: mark.name
        color: mark.color
        size: mark.size
    }
}
