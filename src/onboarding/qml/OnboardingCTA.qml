import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The onboarding's call-to-action: a white label on a capsule in the brand gradient (grey
// when disabled), a faint white outline, and a brand-purple glow while it can be pressed.
AbstractButton {
    id: root

    readonly property var stops: TovrelDesign.brandGradient.stops
    readonly property color purple: TovrelDesign.color.brandPurple
    readonly property Gradient brand: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: root.stops[0] }
        GradientStop { position: 0.5; color: root.stops[1] }
        GradientStop { position: 1.0; color: root.stops[2] }
    }

    leftPadding: 18
    rightPadding: 18
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Label {
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        Rectangle {
            // The glow: a soft capsule 2 below, only while enabled.
            visible: root.enabled
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: height / 2
            color: Qt.rgba(root.purple.r, root.purple.g, root.purple.b, 0.35)
        }
        Rectangle {
            objectName: "ctaCapsule"
            anchors.fill: parent
            radius: height / 2
            color: "grey"
            gradient: root.enabled ? root.brand : null
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.18)
        }
    }
}
