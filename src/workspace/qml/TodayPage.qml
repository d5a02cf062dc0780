pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The Today page: the follow-up counts (each a way to the waiting-on list), the time saved
// once it is worth showing, the quick actions and the newest activity. The page model comes
// from the workspace's root model, made anew for every visit and owned by the page; every
// text and decision is the model's. Records' titles are shown as plain text.
Item {
    id: root

    required property var rootModel
    readonly property var model: root.rootModel.createTodayModel(root)

    // The system colours the tones name, as the activity history page names them.
    readonly property var toneColors: ({ blue: "#007aff", orange: "#ff9500", green: "#34c759", red: "#ff3b30", secondary: "#8e8e93" })

    FontMetrics {
        id: captionMetrics
        font: TovrelDesign.font.caption
    }

    function faint(tone: string, opacity: real): color {
        const c = Qt.color(root.toneColors[tone]);
        return Qt.rgba(c.r, c.g, c.b, opacity);
    }

    ScrollView {
        id: scroller
        objectName: "todayScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        // The column, padded 24 on every side.
        Item {
            implicitWidth: scroller.availableWidth
            implicitHeight: page.implicitHeight + 48

            ColumnLayout {
                id: page
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 18

                // Header.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "todayTitle"
                        text: root.model ? root.model.texts.title : ""
                        font.pointSize: 28
                        font.bold: true
                        Accessible.role: Accessible.Heading
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.model ? root.model.texts.subtitle : ""
                        font: TovrelDesign.font.body
                        color: root.toneColors.secondary
                        wrapMode: Text.Wrap
                    }
                }

                // Metric tiles, sharing the row equally.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Repeater {
                        model: root.model ? root.model.metricTiles : []
                        delegate: AbstractButton {
                            id: metric
                            required property var modelData
                            required property int index
                            objectName: "metricTile" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            padding: 14
                            Accessible.name: metric.modelData.title + " " + metric.modelData.value
                            onClicked: root.model.select(metric.modelData.destination)
                            background: Rectangle {
                                radius: 12
                                color: root.faint(metric.modelData.tone, 0.07)
                                border.width: 1
                                border.color: root.faint(metric.modelData.tone, 0.2)
                            }
                            contentItem: ColumnLayout {
                                spacing: 8
                                RowLayout {
                                    Layout.fillWidth: true
                                    SymbolIcon {
                                        symbol: metric.modelData.symbol
                                        size: 18
                                        color: root.toneColors[metric.modelData.tone]
                                    }
                                    Item { Layout.fillWidth: true }
                                    Label {
                                        objectName: "metricValue"
                                        text: metric.modelData.value
                                        font.pointSize: 24
                                        font.bold: true
                                        color: root.toneColors[metric.modelData.tone]
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: metric.modelData.title
                                    font: TovrelDesign.font.bodyEmph
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: metric.modelData.detail
                                    font: TovrelDesign.font.micro
                                    color: root.toneColors.secondary
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }

                // Time saved, once the total is worth showing.
                TovrelCard {
                    objectName: "timeSavedCard"
                    visible: root.model ? root.model.showsTimeSaved : false
                    cornerRadius: 8
                    Layout.fillWidth: true
                    implicitHeight: savedColumn.implicitHeight + 32
                    ColumnLayout {
                        id: savedColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 6
                        RowLayout {
                            spacing: 8
                            SymbolIcon { symbol: "clock.badge.checkmark"; size: 16; color: root.toneColors.green }
                            Label { text: root.model ? root.model.texts.timeSavedTitle : ""; font: TovrelDesign.font.h2 }
                        }
                        Label {
                            objectName: "timeSavedHeadline"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: root.model ? root.model.timeSavedHeadline : ""
                            font.pointSize: 26
                            font.bold: true
                        }
                        Label {
                            objectName: "timeSavedSubtitle"
                            Layout.fillWidth: true
                            text: root.model ? root.model.timeSavedSubtitle : ""
                            font: TovrelDesign.font.body
                            color: root.toneColors.secondary
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: root.model ? root.model.texts.timeSavedMethod : ""
                            font: TovrelDesign.font.caption
                            color: root.toneColors.secondary
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // Quick actions.
                TovrelCard {
                    cornerRadius: 8
                    Layout.fillWidth: true
                    implicitHeight: actionsColumn.implicitHeight + 32
                    ColumnLayout {
                        id: actionsColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10
                        Label { text: root.model ? root.model.texts.quickActions : ""; font: TovrelDesign.font.h2 }
                        GridLayout {
                            id: actionGrid
                            objectName: "quickActionGrid"
                            Layout.fillWidth: true
                            columns: root.model ? root.model.columnsForWidth(actionGrid.width) : 1
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: root.model ? root.model.quickActions : []
                                delegate: AbstractButton {
                                    id: action
                                    required property var modelData
                                    required property int index
                                    objectName: "quickAction" + index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    topPadding: 12
                                    bottomPadding: 12
                                    leftPadding: 6
                                    rightPadding: 6
                                    Accessible.name: action.modelData.title
                                    onClicked: root.model.runQuickAction(action.index)
                                    background: Rectangle {
                                        radius: 10
                                        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.06)
                                    }
                                    contentItem: ColumnLayout {
                                        spacing: 7
                                        SymbolIcon {
                                            Layout.alignment: Qt.AlignHCenter
                                            symbol: action.modelData.symbol
                                            size: 18
                                            color: Symbols.accent
                                        }
                                        Label {
                                            Layout.fillWidth: true
                                            // Two lines kept for every title, so the tiles of a row match.
                                            Layout.preferredHeight: Math.ceil(captionMetrics.lineSpacing * 2) + 2
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignTop
                                            text: action.modelData.title
                                            font: TovrelDesign.font.caption
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // Recent activity.
                TovrelCard {
                    cornerRadius: 8
                    Layout.fillWidth: true
                    implicitHeight: activityColumn.implicitHeight + 32
                    ColumnLayout {
                        id: activityColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: root.model ? root.model.texts.recentActivity : ""; font: TovrelDesign.font.h2 }
                            Item { Layout.fillWidth: true }
                            Button {
                                objectName: "viewAllButton"
                                flat: true
                                text: root.model ? root.model.texts.viewAll : ""
                                onClicked: root.model.select("activity")
                            }
                        }
                        Label {
                            objectName: "noActivity"
                            visible: root.model ? !root.model.hasRecentActivity : false
                            text: root.model ? root.model.texts.noActivity : ""
                            font: TovrelDesign.font.caption
                            color: root.toneColors.secondary
                        }
                        Repeater {
                            model: root.model ? root.model.recentActivity : []
                            delegate: RowLayout {
                                id: recordRow
                                required property string title
                                required property string statusTone
                                required property string relativeTime
                                required property int index
                                objectName: "recentRow" + index
                                Layout.fillWidth: true
                                spacing: 8
                                Rectangle {
                                    objectName: "statusDot"
                                    implicitWidth: 7
                                    implicitHeight: 7
                                    radius: 3.5
                                    color: root.toneColors[recordRow.statusTone]
                                }
                                Label {
                                    objectName: "recentTitle"
                                    Layout.fillWidth: true
                                    text: recordRow.title
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.bodyEmph
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Label {
                                    text: recordRow.relativeTime
                                    font: TovrelDesign.font.micro
                                    color: root.toneColors.secondary
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

