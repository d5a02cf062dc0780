import QtQuick
import QtQuick.Controls

Rectangle {
    color: "white"
    Label {
        objectName: "title"
        anchors.centerIn: parent
        text: probe.title
    }
}
