import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

PanelRoot {
    panel: fakePanel
    view: panelView
    model: panelModel
}
