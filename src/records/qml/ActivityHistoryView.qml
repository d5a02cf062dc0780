pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.UI

// The activity history page: heading with the clear button, the undo notice after a clear,
// the warning while the history cannot be saved, and the list of records (or the empty
// state). Everything it shows and does comes from the view model (ActivityHistoryViewModel),
// given as the required property when the page is created; the page sets no size of its own.
// Type and surfaces come from the shared design tokens (TovrelDesign); the status colours
// are the system's, named once here for the page and its rows.
Item {
    id: root

    required property var viewModel

    readonly property var statusColors: ({ blue: "#007aff", orange: "#ff9500", green: "#34c759", red: "#ff3b30", secondary: "#8e8e93" })

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Label {
                    text: root.viewModel.texts.title
                    font: TovrelDesign.font.h2
                }
                Label {
                    text: root.viewModel.texts.subtitle
                    font: TovrelDesign.font.caption
                    color: root.statusColors.secondary
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "clearButton"
                Layout.alignment: Qt.AlignTop
                visible: root.viewModel.hasRecords
                flat: true
                text: root.viewModel.texts.clear
                onClicked: root.viewModel.requestClear()
            }
        }

        Rectangle {
            objectName: "undoNotice"
            visible: root.viewModel.canUndoClear
            Layout.fillWidth: true
            implicitHeight: undoRow.implicitHeight + 16
            radius: 8
            color: TovrelDesign.color.bgCard

            RowLayout {
                id: undoRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                IconImage {
                    name: root.viewModel.icons.cleared
                    color: root.statusColors.secondary
                    sourceSize.width: 12
                    sourceSize.height: 12
                }
                Label {
                    text: root.viewModel.texts.cleared
                    font: TovrelDesign.font.caption
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "undoButton"
                    flat: true
                    text: root.viewModel.texts.undo
                    onClicked: root.viewModel.undoClear()
                }
            }
        }

        Rectangle {
            objectName: "persistenceWarning"
            visible: root.viewModel.persistenceFailed
            Layout.fillWidth: true
            implicitHeight: warningRow.implicitHeight + 18
            radius: 8
            color: "transparent"

            // The warning colour, faint, behind the text.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: root.statusColors.orange
                opacity: 0.08
            }

            RowLayout {
                id: warningRow
                anchors.fill: parent
                anchors.margins: 9
                spacing: 6
                IconImage {
                    name: root.viewModel.icons.warning
                    color: root.statusColors.orange
                    sourceSize.width: 12
                    sourceSize.height: 12
                }
                Label {
                    Layout.fillWidth: true
                    text: root.viewModel.texts.persistenceError
                    font: TovrelDesign.font.caption
                    color: root.statusColors.orange
                    wrapMode: Text.Wrap
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "emptyState"
                visible: !root.viewModel.hasRecords
                anchors.centerIn: parent
                width: parent.width
                spacing: 10
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: root.viewModel.icons.empty
                    color: root.statusColors.secondary
                    sourceSize.width: 30
                    sourceSize.height: 30
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.viewModel.texts.emptyTitle
                    font: TovrelDesign.font.h2
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.viewModel.texts.emptyBody
                    font: TovrelDesign.font.caption
                    color: root.statusColors.secondary
                    wrapMode: Text.Wrap
                }
            }

            ListView {
                objectName: "historyList"
                visible: root.viewModel.hasRecords
                anchors.fill: parent
                clip: true
                model: root.viewModel.rows
                delegate: ActivityHistoryRow {
                    id: historyRow
                    width: ListView.view.width
                    statusColors: root.statusColors
                    dismissHelp: root.viewModel.texts.dismiss
                    onDismissRequested: root.viewModel.dismiss(historyRow.recordId)
                }
            }
        }
    }

    Dialog {
        objectName: "clearConfirmation"
        anchors.centerIn: parent
        width: Math.min(root.width - 40, 360)
        modal: true
        closePolicy: Popup.CloseOnEscape
        visible: root.viewModel.showClearConfirmation
        onClosed: root.viewModel.cancelClear()

        // The title takes the dialog's width and never feeds back into its size.
        header: Item {
            implicitHeight: confirmTitle.implicitHeight
            Label {
                id: confirmTitle
                objectName: "confirmTitle"
                width: parent.width
                padding: 12
                text: root.viewModel.texts.confirmTitle
                font.bold: true
                wrapMode: Text.Wrap
            }
        }
        contentItem: Label {
            text: root.viewModel.texts.confirmBody
            wrapMode: Text.Wrap
        }

        footer: Item {
            implicitHeight: buttons.implicitHeight + 24
            RowLayout {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Button {
                    objectName: "cancelClearButton"
                    text: root.viewModel.texts.cancel
                    onClicked: root.viewModel.cancelClear()
                }
                Button {
                    objectName: "confirmClearButton"
                    text: root.viewModel.texts.confirmAction
                    palette.buttonText: root.statusColors.red
                    onClicked: root.viewModel.confirmClear()
                }
            }
        }
    }
}
