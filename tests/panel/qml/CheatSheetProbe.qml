import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

Rectangle {
    color: palette.window

    CheatSheet {
        x: 16
        y: 16
        view: panelView
    }
}
