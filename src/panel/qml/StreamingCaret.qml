import QtQuick

// The blinking caret under a streaming answer. Its phase comes from the clock (the view's
// rule), redrawn every 0.45 s by a timer that runs only while the caret is shown. Screen
// readers skip it.
Rectangle {
    id: caret

    required property var output

    objectName: "streamingCaret"
    implicitWidth: 7
    implicitHeight: 14
    radius: 1
    Accessible.ignored: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(0.76, 0.43, 0.85, 1) }
        GradientStop { position: 1.0; color: Qt.rgba(0.48, 0.48, 0.91, 1) }
    }

    Timer {
        interval: 450
        repeat: true
        running: caret.visible
        triggeredOnStart: true
        onTriggered: caret.opacity = caret.output.caretVisibleNow() ? 1 : 0
    }
}
