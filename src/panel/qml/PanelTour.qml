pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The first-run tour: six short points over a dimmed panel. Every way out dismisses it for
// good (the footer's menu can bring it back).
Item {
    id: tour

    required property var view

    objectName: "tourLayer"
    opacity: tour.view.tourVisible ? 1 : 0
    visible: opacity > 0
    // Once dismissed it only fades: a click meanwhile belongs to the panel beneath.
    enabled: tour.view.tourVisible

    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

    Rectangle {
        objectName: "tourBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)

        MouseArea {
            anchors.fill: parent
            onClicked: tour.view.dismissTour()
        }
    }

    Rectangle {
        id: card
        objectName: "tourCard"
        anchors.centerIn: parent
        width: Math.min(380, tour.width - 40)
        height: content.implicitHeight + 40
        radius: 12
        color: palette.window
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
        Accessible.role: Accessible.Dialog
        Accessible.name: tour.view.texts.panel_tour_welcome

        // Clicks on the card stay on the card.
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 14

            RowLayout {
                Layout.fillWidth: true

                SymbolIcon {
                    symbol: "sparkles"
                    color: Symbols.accent
                }
                Label {
                    text: tour.view.texts.panel_tour_welcome
                    textFormat: Text.PlainText
                    font.pointSize: TovrelDesign.font.h1.pointSize
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "tourClose"
                    flat: true
                    icon.name: Symbols.iconName("xmark")
                    icon.source: Symbols.source("xmark")
                    icon.width: 11
                    icon.height: 11
                    Accessible.name: tour.view.texts.panel_tour_close
                    onClicked: tour.view.dismissTour()
                }
            }

            Repeater {
                model: tour.view.tourRows

                RowLayout {
                    id: bullet

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 10

                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        Layout.preferredWidth: 18
                        symbol: bullet.modelData.icon
                        color: Symbols.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: bullet.modelData.title
                            textFormat: Text.PlainText
                            font: TovrelDesign.font.bodySm
                        }
                        Label {
                            Layout.fillWidth: true
                            text: bullet.modelData.body
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            opacity: 0.7
                            font: TovrelDesign.font.caption
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true

                Item { Layout.fillWidth: true }
                Button {
                    objectName: "tourGotIt"
                    text: tour.view.texts.panel_tour_got_it
                    highlighted: true
                    onClicked: tour.view.dismissTour()
                }
            }
        }
    }
}
