import QtQuick

// The small green capsule that marks a provider with a free tier. Assistive technologies
// read the longer description instead of the word on it.
Rectangle {
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    radius: height / 2
    color: "#34c759" // the system green the other status colours go with

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTrId("panel.free_badge_a11y")

    Text {
        id: label
        objectName: "badgeLabel"
        anchors.centerIn: parent
        leftPadding: 5
        rightPadding: 5
        topPadding: 1
        bottomPadding: 1
        text: qsTrId("panel.free_badge")
        font.pointSize: 9
        font.weight: Font.ExtraBold
        color: "white"
        Accessible.ignored: true
    }
}
