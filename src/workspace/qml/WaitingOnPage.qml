pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The Waiting-on page: the follow-ups still open (or all of them), the check for replies
// with its back-off countdown, the failure and save notices, and dismissing an open
// follow-up. The page model comes from the workspace's root model, made anew for every
// visit and owned by the page; every text and decision is the model's. Subjects and
// recipients are shown as plain text.
Item {
    id: root

    required property var rootModel
    readonly property var model: root.rootModel.createWaitingOnModel(root)

    // The system colours the tones name, as the activity history page names them.
    readonly property var toneColors: ({ blue: "#007aff", orange: "#ff9500", green: "#34c759", red: "#ff3b30", secondary: "#8e8e93" })

    // A warning in caption type, wrapping as it needs, its symbol before the first line.
    component NoticeLabel: Label {
        id: notice
        property string symbol
        leftPadding: 18
        font: TovrelDesign.font.caption
        color: root.toneColors.orange
        wrapMode: Text.Wrap
        SymbolIcon {
            y: 2
            symbol: notice.symbol
            size: 12
            color: root.toneColors.orange
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Label {
                    objectName: "waitingTitle"
                    text: root.model.texts.title
                    font: TovrelDesign.font.h2
                    Accessible.role: Accessible.Heading
                }
                Label {
                    text: root.model.texts.subtitle
                    font: TovrelDesign.font.caption
                    color: root.toneColors.secondary
                }
            }
            Item { Layout.fillWidth: true }
            CheckBox {
                objectName: "showCompleted"
                Layout.alignment: Qt.AlignTop
                text: root.model.texts.showCompleted
                checked: root.model.includeCompleted
                onToggled: root.model.includeCompleted = checked
            }
            Button {
                objectName: "refreshButton"
                Layout.alignment: Qt.AlignTop
                enabled: root.model.canRefresh
                Accessible.name: root.model.texts.refresh
                onClicked: root.model.refresh()
                contentItem: RowLayout {
                    spacing: 6
                    BusyIndicator {
                        objectName: "refreshBusy"
                        visible: root.model.refreshing
                        running: root.model.refreshing
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    SymbolIcon {
                        visible: !root.model.refreshing
                        symbol: "arrow.clockwise"
                        size: 13
                        color: root.palette.buttonText
                    }
                    Label {
                        visible: !root.model.refreshing
                        text: root.model.texts.refresh
                    }
                }
            }
        }

        // The last check failed; while the back-off runs, how long until the next may.
        // (Positioners, not layouts: a wrapped text's height follows its width at once.)
        Column {
            id: failureNotice
            objectName: "failureNotice"
            visible: root.model.showsFailureNotice
            Layout.fillWidth: true
            spacing: 3
            NoticeLabel {
                width: failureNotice.width
                symbol: "exclamationmark.triangle.fill"
                text: root.model.texts.refreshFailed
            }
            Row {
                objectName: "backoffRow"
                visible: root.model.backoffRunning
                leftPadding: 18
                spacing: 4
                Label {
                    text: root.model.texts.backoffCountdown
                    font: TovrelDesign.font.caption
                    color: root.toneColors.orange
                }
                Label {
                    objectName: "countdown"
                    text: root.model.backoffCountdown
                    font: root.model.countdownFont
                    color: root.toneColors.orange
                }
            }
        }

        // The follow-ups cannot be saved.
        Column {
            id: persistenceNotice
            objectName: "persistenceNotice"
            visible: root.model.showsPersistenceNotice
            Layout.fillWidth: true
            NoticeLabel {
                width: persistenceNotice.width
                symbol: "externaldrive.badge.exclamationmark"
                text: root.model.texts.persistenceError
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "emptyState"
                visible: root.model.isEmpty
                anchors.centerIn: parent
                width: parent.width
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "clock.badge.checkmark"
                    size: 32
                    color: root.toneColors.secondary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model.texts.emptyTitle
                    font: TovrelDesign.font.h2
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.texts.emptyBody
                    font: TovrelDesign.font.caption
                    color: root.toneColors.secondary
                    wrapMode: Text.Wrap
                }
            }

            // The list on an inset card.
            TovrelCard {
                visible: !root.model.isEmpty
                anchors.fill: parent
                cornerRadius: 8

                ListView {
                    objectName: "followUpList"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    model: root.model.rows
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: row
                        required property string followUpId
                        required property string subject
                        required property string recipient
                        required property string stateLabel
                        required property string stateTone
                        required property string stateSymbol
                        required property string dueText
                        required property string trackingLabel
                        required property bool canDismiss

                        width: ListView.view.width
                        implicitHeight: rowLayout.implicitHeight + 10

                        RowLayout {
                            id: rowLayout
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.topMargin: 5
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 11

                            Item {
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 18
                                Layout.alignment: Qt.AlignTop
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    symbol: row.stateSymbol
                                    size: 16
                                    color: root.toneColors[row.stateTone]
                                }
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 4
                                Label {
                                    objectName: "subject"
                                    Layout.fillWidth: true
                                    text: row.subject
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.bodyEmph
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "recipient"
                                    Layout.fillWidth: true
                                    text: row.recipient
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.caption
                                    color: root.toneColors.secondary
                                    elide: Text.ElideRight
                                }
                                RowLayout {
                                    spacing: 6
                                    Label {
                                        text: row.stateLabel
                                        font: TovrelDesign.font.micro
                                        color: root.toneColors[row.stateTone]
                                    }
                                    Label { text: "·"; font: TovrelDesign.font.micro; color: root.toneColors.secondary }
                                    Label {
                                        objectName: "dueText"
                                        text: row.dueText
                                        font: TovrelDesign.font.micro
                                        color: root.toneColors.secondary
                                    }
                                    Label { text: "·"; font: TovrelDesign.font.micro; color: root.toneColors.secondary }
                                    Label {
                                        text: row.trackingLabel
                                        font: TovrelDesign.font.micro
                                        color: root.toneColors.secondary
                                    }
                                }
                            }

                            Button {
                                objectName: "dismissButton"
                                Layout.alignment: Qt.AlignTop
                                visible: row.canDismiss
                                flat: true
                                text: root.model.texts.dismiss
                                onClicked: root.model.dismiss(row.followUpId)
                            }
                        }
                    }
                }
            }
        }
    }
}
