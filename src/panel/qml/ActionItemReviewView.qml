pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The review sheet: a header, one card per action item (include it, its wording, where it
// goes, its owner and due date) and the export. Every control writes straight into the draft
// of its row; while an export runs the list, close and cancel are disabled.
ColumnLayout {
    id: sheet

    // The review's rows (ActionItemReviewModel).
    required property var review
    readonly property var texts: sheet.review.texts

    objectName: "actionItemReviewView"
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: sheet.texts.actions_review_title
                textFormat: Text.PlainText
                font: TovrelDesign.font.h2
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: sheet.texts.actions_review_subtitle
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                opacity: 0.7
                wrapMode: Text.Wrap
            }
        }
        ToolButton {
            id: closeButton
            objectName: "actionReviewClose"
            Layout.alignment: Qt.AlignTop
            enabled: !sheet.review.isExporting
            implicitWidth: 24
            implicitHeight: 24
            padding: 0
            Accessible.name: sheet.texts.common_close
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "xmark.circle.fill"
                    size: 16
                    color: closeButton.palette.buttonText
                    opacity: closeButton.enabled ? 0.55 : 0.25
                }
            }
            onClicked: sheet.review.requestClose()
        }
    }

    ListView {
        id: list
        objectName: "actionReviewList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 120
        Layout.preferredHeight: Math.max(220, Math.min(440, list.contentHeight))
        Layout.maximumHeight: 440
        enabled: !sheet.review.isExporting
        clip: true
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.review
        ScrollBar.vertical: ScrollBar {
            objectName: "actionReviewScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        delegate: ActionItemReviewRow {
            width: list.width - 12
            review: sheet.review
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Label {
            objectName: "actionReviewCount"
            text: sheet.review.selectedCountText
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            opacity: 0.7
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "actionReviewCancel"
            enabled: !sheet.review.isExporting
            text: sheet.texts.common_cancel
            font: TovrelDesign.font.caption
            onClicked: sheet.review.requestClose()
        }
        Button {
            id: exportButton
            objectName: "actionReviewExport"
            enabled: sheet.review.canExport
            highlighted: true
            text: sheet.texts.actions_export_selected
            font: TovrelDesign.font.caption
            contentItem: RowLayout {
                spacing: 6
                BusyIndicator {
                    objectName: "actionReviewProgress"
                    visible: sheet.review.isExporting
                    running: visible
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    padding: 0
                }
                Label {
                    text: exportButton.text
                    textFormat: Text.PlainText
                    font: exportButton.font
                    color: exportButton.palette.buttonText
                    opacity: exportButton.enabled ? 1 : 0.6
                }
            }
            onClicked: sheet.review.requestExport()
        }
    }
}
