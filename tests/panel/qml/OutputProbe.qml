import QtQuick
import "qrc:/qt/qml/Quorvane/Panel"

Rectangle {
    color: palette.window

    Column {
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        OutputArea {
            view: panelView
            actionItemsSlot: Text {
                objectName: "probeItems"
                text: "• Send the board numbers\n• Book the room for Thursday"
                textFormat: Text.PlainText
                color: palette.windowText
            }
            Rectangle {
                objectName: "probeActions"
                width: 180
                height: 28
                radius: 14
                color: "#8a6cf0"
            }
        }
        SimpleFooter { view: panelView }
    }
}
