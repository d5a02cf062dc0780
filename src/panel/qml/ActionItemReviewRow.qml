pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One action item in the review sheet, as a card: whether it is exported, its wording, where
// it goes, its owner and its due date. Each control writes into the draft with this row's id.
Item {
    id: row

    required property var review
    required property int index
    required property string draftId
    required property string title
    required property bool isSelected
    required property string owner
    required property int destinationIndex
    required property bool hasDueDate
    required property string dueDateText
    required property int dueYear
    required property int dueMonth
    required property int dueDay
    required property int dueHour
    required property int dueMinute
    readonly property var texts: row.review.texts
    readonly property color tint: row.isSelected ? selectBox.palette.highlight : "#808080"

    objectName: "actionReviewItem." + row.index
    implicitHeight: content.implicitHeight + 20
    opacity: row.isSelected ? 1 : 0.62

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, row.isSelected ? 0.06 : 0.04)
        border.width: 1
        border.color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, row.isSelected ? 0.28 : 0.14)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            CheckBox {
                id: selectBox
                objectName: "actionReviewSelected"
                Layout.alignment: Qt.AlignTop
                checked: row.isSelected
                padding: 0
                Accessible.name: row.texts.actions_include_item
                onToggled: row.review.setSelected(row.draftId, checked)
            }
            TextArea {
                id: titleField
                objectName: "actionReviewTitle"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: row.title
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: row.texts.actions_title_placeholder
                font: TovrelDesign.font.bodyEmph
                selectByMouse: true
                padding: 2
                background: null
                onTextChanged: if (titleField.text !== row.title) row.review.setTitle(row.draftId, titleField.text)
            }
            ComboBox {
                id: destinationBox
                objectName: "actionReviewDestination"
                Layout.preferredWidth: 138
                Layout.alignment: Qt.AlignTop
                model: row.review.destinations
                textRole: "label"
                valueRole: "value"
                currentIndex: row.destinationIndex
                font: TovrelDesign.font.caption
                Accessible.name: row.texts.actions_destination_label
                contentItem: RowLayout {
                    spacing: 6
                    SymbolIcon {
                        Layout.leftMargin: 8
                        symbol: destinationBox.currentIndex === 1 ? "calendar" : "checklist"
                        size: 14
                        color: destinationBox.palette.buttonText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: destinationBox.displayText
                        textFormat: Text.PlainText
                        font: destinationBox.font
                        elide: Text.ElideRight
                    }
                }
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: destinationBox.width
                    text: modelData.label
                    font: destinationBox.font
                    icon.name: Symbols.iconName(modelData.symbol)
                    icon.source: Symbols.source(modelData.symbol)
                    icon.width: 14
                    icon.height: 14
                    highlighted: destinationBox.highlightedIndex === index
                }
                onActivated: index => row.review.setDestination(row.draftId, destinationBox.valueAt(index))
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 26
            spacing: 8

            TextField {
                objectName: "actionReviewOwner"
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                Layout.maximumWidth: 180
                text: row.owner
                placeholderText: row.texts.actions_owner_placeholder
                font: TovrelDesign.font.caption
                selectByMouse: true
                onTextEdited: row.review.setOwner(row.draftId, text)
            }
            CheckBox {
                objectName: "actionReviewHasDue"
                text: row.texts.actions_has_due_date
                checked: row.hasDueDate
                font: TovrelDesign.font.caption
                onToggled: row.review.setHasDueDate(row.draftId, checked)
            }
            Button {
                id: dayButton
                objectName: "actionReviewDueDay"
                visible: row.hasDueDate
                text: row.dueDateText
                font: TovrelDesign.font.caption
                flat: true
                icon.name: Symbols.iconName("calendar")
                icon.source: Symbols.source("calendar")
                icon.width: 12
                icon.height: 12
                Accessible.name: row.texts.actions_due_date_choose
                onClicked: calendarPopup.open()

                ActionItemDueCalendar {
                    id: calendarPopup
                    y: dayButton.height
                    review: row.review
                    draftId: row.draftId
                    dueYear: row.dueYear
                    dueMonth: row.dueMonth
                    dueDay: row.dueDay
                }
            }
            SpinBox {
                objectName: "actionReviewDueHour"
                Layout.preferredWidth: 88
                visible: row.hasDueDate
                from: 0
                to: 23
                value: row.dueHour
                editable: true
                font: TovrelDesign.font.caption
                textFromValue: (value, locale) => Number(value).toLocaleString(locale, "f", 0).padStart(2, Number(0).toLocaleString(locale, "f", 0))
                Accessible.name: row.texts.actions_due_hour
                onValueModified: row.review.setDueTime(row.draftId, value, row.dueMinute)
            }
            SpinBox {
                objectName: "actionReviewDueMinute"
                Layout.preferredWidth: 88
                visible: row.hasDueDate
                from: 0
                to: 59
                value: row.dueMinute
                editable: true
                font: TovrelDesign.font.caption
                textFromValue: (value, locale) => Number(value).toLocaleString(locale, "f", 0).padStart(2, Number(0).toLocaleString(locale, "f", 0))
                Accessible.name: row.texts.actions_due_minute
                onValueModified: row.review.setDueTime(row.draftId, row.dueHour, value)
            }
            Item { Layout.fillWidth: true }
        }
    }
}
