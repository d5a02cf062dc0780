pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts

// The framed miniature window every guided picture sits in: three neutral dots, the optional
// caption, a 20-high bar, then the content padded 10. All greys are the palette's text colour
// at low opacity, so the dark appearance needs nothing else. Hidden from assistive
// technologies: the step's text says the same in words.
Rectangle {
    id: root

    property string caption
    default property alias content: contentArea.data

    function ink(opacity: real): color {
        return Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, opacity)
    }

    implicitHeight: 118
    radius: 8
    color: root.ink(0.045)
    border.width: 0.7
    border.color: root.ink(0.22)
    clip: true
    Accessible.ignored: true

    SystemPalette { id: sysPalette }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.border.width
        spacing: 0

        Rectangle {
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            color: root.ink(0.10)

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 9
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Repeater {
                    model: 3
                    Rectangle {
                        objectName: "titleDot"
                        width: 7
                        height: 7
                        radius: 3.5
                        color: root.ink(0.28)
                    }
                }
                Text {
                    objectName: "caption"
                    visible: root.caption.length > 0
                    leftPadding: 1
                    text: root.caption
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 9
                    color: root.ink(0.6)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: root.ink(0.15)
        }
        Item {
            id: contentArea
            objectName: "illustrationContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 10
        }
    }
}
