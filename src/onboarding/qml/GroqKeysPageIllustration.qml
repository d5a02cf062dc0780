pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The provider console's API-keys page with its create button pointed at. The caption is the
// page's address without its scheme; the button copies the provider's own words.
IllustrationWindow {
    id: root

    required property string pageCaption

    caption: root.pageCaption
    implicitHeight: 118
    Layout.preferredHeight: 118

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            PlaceholderBar { implicitWidth: 62; implicitHeight: 8 }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            PointerArrow {}
            Rectangle {
                objectName: "createKeyButton"
                implicitWidth: createLabel.implicitWidth + 18
                implicitHeight: createLabel.implicitHeight + 8
                radius: height / 2
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.25)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: TovrelDesign.brandGradient.stops[0] }
                    GradientStop { position: 0.5; color: TovrelDesign.brandGradient.stops[1] }
                    GradientStop { position: 1.0; color: TovrelDesign.brandGradient.stops[2] }
                }
                Text {
                    id: createLabel
                    objectName: "createKeyLabel"
                    anchors.centerIn: parent
                    text: "Create API Key"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: root.ink(0.15)
        }
        Repeater {
            model: [96, 78, 78]
            RowLayout {
                id: keyRow
                required property int modelData
                objectName: "keyRow"
                spacing: 10
                Layout.fillWidth: true
                PlaceholderBar { implicitWidth: keyRow.modelData; implicitHeight: 7 }
                Item { Layout.fillWidth: true }
                PlaceholderBar { implicitWidth: 34; implicitHeight: 7 }
            }
        }
    }
}
