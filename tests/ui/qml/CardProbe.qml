import QtQuick
import Quorvane.UI

Item {
    width: 200
    height: 120

    TovrelCard {
        objectName: "card"
        anchors.fill: parent
        anchors.margins: 10
        cornerRadius: 12

        Text {
            objectName: "heading"
            anchors.centerIn: parent
            text: "Card"
            font: TovrelDesign.font.h1
            color: TovrelDesign.color.brandPurple
        }
    }
}
