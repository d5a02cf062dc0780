import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

// The whole panel over the test's view and model; the window under it is a stand-in that
// neither moves nor changes the pointer, and counts the drags it is asked for.
PanelRoot {
    panel: QtObject {
        property int drags: 0
        function beginSystemDrag(x: real, y: real) { drags++ }
        function edgeCursor(x: real, y: real): int { return Qt.ArrowCursor }
    }
    view: panelView
    model: panelModel
}
