pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The usage group: today's and this month's estimated tokens and cost (UsagePaneModel), the
// note that they are estimates, and the reset of the usage records.
ColumnLayout {
    id: pane

    required property var usage

    Layout.fillWidth: true
    spacing: 18

    Label {
        text: qsTrId("cost.title")
        font: TovrelDesign.font.h2
    }

    Repeater {
        model: [
            { name: "today", labelKey: "cost.today" },
            { name: "month", labelKey: "cost.this_month" }
        ]

        Rectangle {
            id: block

            required property var modelData
            readonly property var figures: modelData.name === "today" ? pane.usage.today : pane.usage.month

            objectName: "usage_" + modelData.name
            Layout.fillWidth: true
            implicitHeight: lines.implicitHeight + 20
            radius: 8
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)

            ColumnLayout {
                id: lines
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4

                Label {
                    text: qsTrId(block.modelData.labelKey)
                    font: TovrelDesign.font.bodyEmph
                }
                RowLayout {
                    spacing: 18

                    Repeater {
                        model: [
                            { key: "input", captionKey: "cost.tokens_in" },
                            { key: "output", captionKey: "cost.tokens_out" },
                            { key: "cost", captionKey: "cost.estimated" }
                        ]

                        ColumnLayout {
                            id: figure

                            required property var modelData

                            Label {
                                text: qsTrId(figure.modelData.captionKey)
                                font: TovrelDesign.font.caption
                                opacity: 0.7
                            }
                            Label {
                                objectName: "figure_" + figure.modelData.key
                                text: block.figures[figure.modelData.key]
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.h2
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }
    Label {
        Layout.fillWidth: true
        text: qsTrId("usage.disclaimer")
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }
    Button {
        objectName: "usageReset"
        text: qsTrId("usage.reset")
        enabled: !pane.usage.resetting
        onClicked: pane.usage.reset()
    }
}
