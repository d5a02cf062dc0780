pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI
import Quorvane.Providers

// The About window: the application icon, the product name, the version line, the pill
// naming the active provider, the tagline, the description and the copyright at the bottom.
Item {
    id: root

    required property var viewModel

    implicitWidth: 360
    implicitHeight: Math.max(400, column.implicitHeight + 28 + 18)

    SystemPalette { id: sysPalette }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 28
        anchors.bottomMargin: 18
        spacing: 12

        Image {
            objectName: "appIcon"
            visible: root.viewModel.hasIcon
            source: root.viewModel.hasIcon ? "image://appicon/icon" : ""
            sourceSize.width: 96
            sourceSize.height: 96
            smooth: true
            mipmap: true
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "title"
            text: qsTrId("panel.title")
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 22
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "version"
            text: root.viewModel.versionText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: sysPalette.placeholderText
            Layout.alignment: Qt.AlignHCenter
        }

        Rectangle {
            id: pill
            objectName: "poweredBy"
            readonly property bool onDevice: root.viewModel.onDevice
            readonly property var soft: TovrelDesign.brandGradientSoft.stops
            implicitWidth: pillRow.implicitWidth + 20
            implicitHeight: pillRow.implicitHeight + 8
            radius: height / 2
            color: onDevice ? "transparent" : Qt.rgba(0.56, 0.56, 0.58, 0.12)
            gradient: onDevice ? softGradient : null
            border.width: 1
            border.color: onDevice ? Qt.rgba(0.62, 0.36, 0.93, 0.35) : Qt.rgba(0.56, 0.56, 0.58, 0.2)
            Layout.alignment: Qt.AlignHCenter

            Gradient {
                id: softGradient
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: pill.soft[0] }
                GradientStop { position: 0.5; color: pill.soft[1] }
                GradientStop { position: 1.0; color: pill.soft[2] }
            }

            RowLayout {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6

                // The logo's kind is fixed when it is made: a new provider makes a new logo.
                Repeater {
                    model: [root.viewModel.providerKind]
                    delegate: ProviderLogo {
                        required property string modelData
                        objectName: "providerLogo"
                        kind: modelData
                        size: 14
                    }
                }
                Label {
                    objectName: "poweredByText"
                    text: root.viewModel.poweredByText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: pill.onDevice ? Font.DemiBold : Font.Normal
                }
            }
        }

        Label {
            objectName: "tagline"
            text: qsTrId("about.tagline")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.topMargin: 4
            Layout.fillWidth: true
        }

        Label {
            objectName: "description"
            text: qsTrId("about.description")
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: sysPalette.placeholderText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }

        Label {
            objectName: "copyright"
            text: qsTrId("about.copyright")
            textFormat: Text.PlainText
            font.pixelSize: 10
            opacity: 0.55
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
