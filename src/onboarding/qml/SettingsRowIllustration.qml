pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// A settings window with a list of switches: the application's own row highlighted, switched
// on and pointed at, between decoy rows switched off; optionally a sidebar of five bars.
// Caption and row label are drawn exactly as given.
IllustrationWindow {
    id: root

    property string rowLabel
    property int decoyRowsAbove: 0
    property int decoyRowsBelow: 0
    property bool showsSidebar: true

    implicitHeight: 118
    Layout.preferredHeight: 118

    component SwitchShape: Item {
        id: switchShape
        property bool on: false
        objectName: on ? "switchOn" : "switchOff"
        implicitWidth: 22
        implicitHeight: 12
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: switchShape.on ? Qt.rgba(0.2, 0.78, 0.35, 0.85) : root.ink(0.22)
        }
        Rectangle {
            width: 10
            height: 10
            radius: 5
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.18)
            anchors.verticalCenter: parent.verticalCenter
            x: switchShape.on ? parent.width - width - 1 : 1
        }
    }

    component DecoyRow: RowLayout {
        objectName: "decoyRow"
        Layout.fillWidth: true
        PlaceholderBar { implicitWidth: 72; implicitHeight: 7 }
        Item { Layout.fillWidth: true }
        SwitchShape { on: false }
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 10

        ColumnLayout {
            objectName: "sidebar"
            visible: root.showsSidebar
            spacing: 7
            Layout.alignment: Qt.AlignTop
            Repeater {
                model: 5
                PlaceholderBar { implicitWidth: 44; implicitHeight: 6 }
            }
        }
        Rectangle {
            objectName: "sidebarDivider"
            visible: root.showsSidebar
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: root.ink(0.15)
        }

        ColumnLayout {
            objectName: "list"
            spacing: 8
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            Repeater {
                model: root.decoyRowsAbove
                DecoyRow {}
            }
            Rectangle {
                objectName: "highlightedRow"
                Layout.fillWidth: true
                implicitHeight: highlighted.implicitHeight + 10
                radius: 6
                color: Qt.rgba(TovrelDesign.color.brandPurple.r, TovrelDesign.color.brandPurple.g,
                               TovrelDesign.color.brandPurple.b, 0.14)
                border.width: 1
                border.color: Qt.rgba(TovrelDesign.color.brandPurple.r, TovrelDesign.color.brandPurple.g,
                                      TovrelDesign.color.brandPurple.b, 0.45)
                RowLayout {
                    id: highlighted
                    anchors.fill: parent
                    anchors.leftMargin: 7
                    anchors.rightMargin: 7
                    spacing: 8
                    PointerArrow {}
                    Text {
                        objectName: "rowLabel"
                        text: root.rowLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: root.ink(0.85)
                    }
                    Item { Layout.fillWidth: true }
                    SwitchShape { on: true }
                }
            }
            Repeater {
                model: root.decoyRowsBelow
                DecoyRow {}
            }
        }
    }
}
