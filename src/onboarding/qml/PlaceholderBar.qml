import QtQuick

// A grey capsule standing for a line of text that does not matter.
Rectangle {
    id: root

    SystemPalette { id: sysPalette }

    objectName: "placeholderBar"
    radius: height / 2
    color: Qt.rgba(sysPalette.windowText.r, sysPalette.windowText.g, sysPalette.windowText.b, 0.2)
    Accessible.ignored: true
}
