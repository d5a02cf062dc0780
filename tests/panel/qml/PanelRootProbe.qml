import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

// The whole panel over the test's view and model; the window under it is a stand-in that
// neither moves nor changes the pointer.
PanelRoot {
    panel: QtObject {
        function beginSystemDrag(x: real, y: real) {}
        function edgeCursor(x: real, y: real): int { return Qt.ArrowCursor }
    }
    view: panelView
    model: panelModel
}
