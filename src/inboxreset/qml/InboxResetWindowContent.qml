import QtQuick

// The Inbox Reset window's scene: the root view, and the out-of-sight label whose alert event
// carries spoken announcements.
Item {
    id: content
    required property var screen

    implicitWidth: 1020
    implicitHeight: 790

    InboxResetView {
        anchors.fill: parent
        screen: content.screen
    }

    Text {
        objectName: "announcement"
        x: -10000
        width: 1
        height: 1
        text: ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
