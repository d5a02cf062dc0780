pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The primary insert button: a capsule in the brand gradient with a soft purple shadow; grey,
// without outline or shadow, while the answer streams or is being delivered, and with a
// spinner in place of its symbol while it is delivered.
AbstractButton {
    id: capsule

    required property var view
    readonly property var post: capsule.view.postOutput
    readonly property bool busy: capsule.post.busy

    objectName: "insertCapsule"
    enabled: capsule.post.insertEnabled
    opacity: capsule.enabled ? 1 : 0.6
    text: capsule.post.insertLabel
    hoverEnabled: true
    implicitWidth: capsule.implicitContentWidth + 32
    implicitHeight: capsule.implicitContentHeight + 18
    Accessible.role: Accessible.Button
    Accessible.name: capsule.post.insertLabel
    onClicked: capsule.post.insert()

    background: Item {
        // The shadow: sRGB (0.62, 0.36, 0.93) at 0.35, about 8 px soft and 2 px down.
        Repeater {
            model: capsule.busy ? 0 : 4
            Rectangle {
                required property int index
                x: -index * 2
                y: 2 - index * 2
                width: parent.width + index * 4
                height: parent.height + index * 4
                radius: height / 2
                color: Qt.rgba(0.62, 0.36, 0.93, 0.35 / (2 + index * 1.5))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: capsule.busy
            color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
        }
        Rectangle {
            objectName: "insertCapsuleGradient"
            anchors.fill: parent
            radius: height / 2
            visible: !capsule.busy
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.18)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: TovrelDesign.brandGradient.stops[0] }
                GradientStop { position: 0.5; color: TovrelDesign.brandGradient.stops[1] }
                GradientStop { position: 1.0; color: TovrelDesign.brandGradient.stops[2] }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: capsule.enabled && (capsule.hovered || capsule.visualFocus)
            color: Qt.rgba(1, 1, 1, capsule.down ? 0.18 : 0.1)
        }
    }

    // Centred: the flexible space on each side takes what the text leaves.
    contentItem: RowLayout {
        spacing: 6

        Item { Layout.fillWidth: true }

        BusyIndicator {
            objectName: "insertCapsuleProgress"
            visible: capsule.post.delivering
            running: visible
            implicitWidth: 14
            implicitHeight: 14
            palette.dark: "white"
        }
        SymbolIcon {
            visible: !capsule.post.delivering
            symbol: "square.and.arrow.down"
            size: 13
            color: "white"
        }
        Label {
            objectName: "insertCapsuleLabel"
            text: capsule.post.insertLabel
            textFormat: Text.PlainText
            font: TovrelDesign.font.bodyEmph
            color: "white"
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }
}
