import QtQuick
import QtQuick.Layouts
import "qrc:/qt/qml/Quorvane/Panel"

Rectangle {
    color: palette.window

    ColumnLayout {
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: probeList.implicitHeight
            visible: panelView.actionItems.shown
            radius: 8
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
            border.width: 0.5
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.16)

            ActionItemList { id: probeList; objectName: "probeList"; view: panelView }
        }
        PostOutputRow { Layout.fillWidth: true; view: panelView }
    }
}
