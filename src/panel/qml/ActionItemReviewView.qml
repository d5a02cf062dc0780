pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The reviewed action items: for each, whether it is exported, its title and where it goes;
// then the export. Every edit is handed back by row; while an export runs the list stays as
// it is shown and neither the export nor the close button acts.
ColumnLayout {
    id: review

    // {title, isSelected, destination} per item.
    property var items: []
    property bool isExporting: false
    // {value, label} per destination.
    property var destinations: []
    property var texts: ({})
    property int selectedCount: 0

    signal exportRequested()
    signal closeRequested()
    signal selectionEdited(int row, bool selected)
    signal titleEdited(int row, string title)
    signal destinationEdited(int row, string destination)

    objectName: "actionItemReviewView"
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: review.texts.actions_review_title
            textFormat: Text.PlainText
            font: TovrelDesign.font.h2
            elide: Text.ElideRight
        }
        ToolButton {
            id: closeButton
            objectName: "actionReviewClose"
            enabled: !review.isExporting
            implicitWidth: 22
            implicitHeight: 22
            padding: 0
            Accessible.name: review.texts.common_close
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "xmark.circle.fill"
                    size: 14
                    color: closeButton.palette.buttonText
                    opacity: closeButton.enabled ? 0.55 : 0.25
                }
            }
            onClicked: review.closeRequested()
        }
    }

    ScrollView {
        id: scroller
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(rows.implicitHeight, 260)
        contentWidth: availableWidth
        clip: true

        Column {
            id: rows
            width: scroller.availableWidth
            spacing: 6

            Repeater {
                model: review.items

                RowLayout {
                    id: itemRow

                    required property var modelData
                    required property int index

                    objectName: "actionReviewItem." + itemRow.index
                    width: rows.width
                    spacing: 8

                    CheckBox {
                        objectName: "actionReviewSelected"
                        checked: itemRow.modelData.isSelected
                        enabled: !review.isExporting
                        padding: 0
                        Accessible.name: review.texts.actions_include_item
                        onToggled: review.selectionEdited(itemRow.index, checked)
                    }
                    TextField {
                        objectName: "actionReviewTitle"
                        Layout.fillWidth: true
                        text: itemRow.modelData.title
                        enabled: !review.isExporting
                        placeholderText: review.texts.actions_title_placeholder
                        font: TovrelDesign.font.body
                        selectByMouse: true
                        onEditingFinished: review.titleEdited(itemRow.index, text)
                    }
                    ComboBox {
                        objectName: "actionReviewDestination"
                        Layout.preferredWidth: 120
                        enabled: !review.isExporting
                        model: review.destinations
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: itemRow.modelData.destinationIndex
                        font: TovrelDesign.font.caption
                        Accessible.name: review.texts.actions_destination_label
                        onActivated: index => review.destinationEdited(itemRow.index, valueAt(index))
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        BusyIndicator {
            objectName: "actionReviewProgress"
            visible: review.isExporting
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            visible: review.isExporting
            text: review.texts.actions_exporting
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            opacity: 0.7
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "actionReviewExport"
            enabled: !review.isExporting && review.selectedCount > 0
            highlighted: true
            text: review.texts.actions_export_selected
            font: TovrelDesign.font.caption
            onClicked: review.exportRequested()
        }
    }
}
