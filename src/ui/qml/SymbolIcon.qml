import QtQuick
import QtQuick.Controls.impl
import Quorvane.UI

// A symbol by its name ("sparkles"), `size` by `size`: the icon theme's picture when it has
// one, else the bundled one, tinted with `color`. A bundled picture's inner marks (a tick, an
// arrow) are a second layer kept white, so the tint colours only the shape. Decoration:
// assistive technologies skip it, the text beside it says what it means.
IconImage {
    id: root

    property string symbol
    property real size: 16

    name: Symbols.iconName(root.symbol)
    source: Symbols.source(root.symbol)
    sourceSize.width: root.size
    sourceSize.height: root.size
    width: root.size
    height: root.size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true

    IconImage {
        readonly property url marks: Symbols.marksSource(root.symbol)
        objectName: "symbolMarks"
        anchors.fill: parent
        visible: marks != ""
        source: marks
        sourceSize.width: root.size
        sourceSize.height: root.size
        fillMode: Image.PreserveAspectFit
        color: "white"
    }
}
