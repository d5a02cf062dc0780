import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The due day of one action item picked on a month's calendar, in the user's locale; it
// opens on the due date's month. (MonthGrid hands its cells their data in a way that a bound
// component refuses, so this file is not one.)
Popup {
    id: calendar

    required property var review
    required property string draftId
    required property int dueYear
    // 0 (January) to 11.
    required property int dueMonth
    required property int dueDay
    // The month shown, counted from the due date's month.
    property int monthOffset: 0
    readonly property date shown: new Date(calendar.dueYear, calendar.dueMonth + calendar.monthOffset, 1)
    readonly property var texts: calendar.review.texts

    objectName: "actionReviewCalendar"
    padding: 8
    onAboutToShow: calendar.monthOffset = 0

    function pick(year: int, month: int, day: int) {
        calendar.review.setDueDay(calendar.draftId, year, month, day)
        calendar.close()
    }

    ColumnLayout {
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                icon.name: Symbols.iconName("chevron.left")
                icon.source: Symbols.source("chevron.left")
                Accessible.name: calendar.texts.actions_previous_month
                onClicked: calendar.monthOffset -= 1
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: grid.title
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
            }
            ToolButton {
                icon.name: Symbols.iconName("chevron.right")
                icon.source: Symbols.source("chevron.right")
                Accessible.name: calendar.texts.actions_next_month
                onClicked: calendar.monthOffset += 1
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            font: TovrelDesign.font.micro
        }
        MonthGrid {
            id: grid
            objectName: "actionReviewMonthGrid"
            Layout.fillWidth: true
            month: calendar.shown.getMonth()
            year: calendar.shown.getFullYear()
            font: TovrelDesign.font.caption

            // The grid hands out each day as the start of that day in UTC: read in UTC, it is
            // the same day in every zone.
            onClicked: date => calendar.pick(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate())
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: model.day
                opacity: model.month === grid.month ? 1 : 0.35
                font.bold: model.day === calendar.dueDay && model.month === calendar.dueMonth && model.year === calendar.dueYear
            }
        }
    }
}
