pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The activity history page: heading with the clear button, the undo notice after a clear,
// the warning while the history cannot be saved, and the list of records (or the empty
// state). Everything it shows and does comes from the view model (ActivityHistoryViewModel),
// given as the required property when the page is created; the page sets no size of its own.
Item {
    id: root

    required property var viewModel

    ActivityStyle { id: designTokens }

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
                    font: designTokens.h2
                }
                Label {
                    text: root.viewModel.texts.subtitle
                    font: designTokens.caption
                    color: designTokens.secondary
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
            color: designTokens.noticeFill

            RowLayout {
                id: undoRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                IconImage {
                    name: root.viewModel.icons.cleared
                    color: designTokens.secondary
                    sourceSize.width: 12
                    sourceSize.height: 12
                }
                Label {
                    text: root.viewModel.texts.cleared
                    font: designTokens.caption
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
            color: designTokens.warningFill

            RowLayout {
                id: warningRow
                anchors.fill: parent
                anchors.margins: 9
                spacing: 6
                IconImage {
                    name: root.viewModel.icons.warning
                    color: designTokens.orange
                    sourceSize.width: 12
                    sourceSize.height: 12
                }
                Label {
                    Layout.fillWidth: true
                    text: root.viewModel.texts.persistenceError
                    font: designTokens.caption
                    color: designTokens.orange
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
                    color: designTokens.secondary
                    sourceSize.width: 30
                    sourceSize.height: 30
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.viewModel.texts.emptyTitle
                    font: designTokens.h2
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.viewModel.texts.emptyBody
                    font: designTokens.caption
                    color: designTokens.secondary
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
                    tokens: designTokens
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
                    palette.buttonText: designTokens.destructive
                    onClicked: root.viewModel.confirmClear()
                }
            }
        }
    }
}
