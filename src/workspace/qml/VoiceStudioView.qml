import QtQuick
import QtQuick.Controls

// The voice studio as a scrolling page: the section padded 20 on every side, asking for at
// least 560 × 620.
ScrollView {
    id: root

    required property var model

    implicitWidth: 560
    implicitHeight: 620
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    Item {
        implicitWidth: root.availableWidth
        implicitHeight: section.implicitHeight + 40

        VoiceStudioSection {
            id: section
            x: 20
            y: 20
            width: Math.max(parent.width - 40, 0)
            model: root.model
        }
    }
}
