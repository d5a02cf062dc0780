pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The history of Inbox Reset from the activity log, read-only, newest first.
Item {
    id: review
    required property var screen
    SystemPalette { id: pal }

    function toneColor(tone: string): color {
        if (tone === "blue")
            return "#007aff"
        if (tone === "green")
            return "#34c759"
        if (tone === "orange")
            return "#ff9500"
        if (tone === "red")
            return "#ff3b30"
        return pal.placeholderText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.preferredWidth: review.width - 40
            Layout.margins: 20
            spacing: 7
            SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "checkmark.shield"; size: 30; color: TovrelDesign.color.brandPurple; Accessible.ignored: true }
            Text { Layout.alignment: Qt.AlignHCenter; text: review.screen.text("inbox_cleanup.review.title"); font.pixelSize: 24; font.weight: Font.DemiBold; color: pal.windowText }
            Text { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: Math.min(620, review.width - 60); horizontalAlignment: Text.AlignHCenter
                   wrapMode: Text.Wrap; text: review.screen.text("inbox_cleanup.review.body"); font: TovrelDesign.font.body; color: pal.placeholderText }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: TovrelDesign.color.borderSubtle }

        ColumnLayout {
            objectName: "reviewEmpty"
            visible: review.screen.history.length === 0
            Layout.preferredWidth: review.width; Layout.fillHeight: true
            spacing: 10
            Item { Layout.fillHeight: true }
            SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "checkmark.shield"; size: 34; color: pal.placeholderText }
            Text { Layout.alignment: Qt.AlignHCenter; text: review.screen.text("inbox_cleanup.review.empty_title"); font: TovrelDesign.font.h2; color: pal.windowText }
            Text { Layout.alignment: Qt.AlignHCenter; text: review.screen.text("inbox_cleanup.review.empty_body"); font: TovrelDesign.font.caption; color: pal.placeholderText }
            Button { objectName: "reviewCleanNow"; Layout.alignment: Qt.AlignHCenter; highlighted: true
                     text: review.screen.text("inbox_cleanup.review.clean_now"); onClicked: review.screen.cleanupMode = "cleanNow" }
            Item { Layout.fillHeight: true }
        }

        ListView {
            objectName: "reviewList"
            visible: review.screen.history.length > 0
            Layout.preferredWidth: review.width; Layout.fillHeight: true
            clip: true
            model: review.screen.history
            // A plain item at the root: a layout destroyed while the list hides it trips over its
            // own children in this Qt.
            delegate: Item {
                id: row
                required property var modelData
                width: ListView.view.width
                implicitHeight: rowLayout.implicitHeight
                height: implicitHeight
                RowLayout {
                    id: rowLayout
                    width: row.width - 28
                    x: 14
                    spacing: 11
                    SymbolIcon { Layout.preferredWidth: 24; Layout.alignment: Qt.AlignTop; symbol: row.modelData.statusSymbol; size: 16; color: review.toneColor(row.modelData.tone) }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Layout.topMargin: 5; Layout.bottomMargin: 5
                        RowLayout {
                            spacing: 8
                            Text { text: row.modelData.title; font: TovrelDesign.font.bodyEmph; color: pal.windowText; elide: Text.ElideRight; Layout.fillWidth: true }
                            Rectangle {
                                implicitWidth: chip.implicitWidth + 16; implicitHeight: chip.implicitHeight + 6; radius: height / 2
                                color: Qt.rgba(review.toneColor(row.modelData.tone).r, review.toneColor(row.modelData.tone).g, review.toneColor(row.modelData.tone).b, 0.12)
                                Text { id: chip; anchors.centerIn: parent; text: row.modelData.status; font: TovrelDesign.font.micro; color: review.toneColor(row.modelData.tone) }
                            }
                        }
                        Text { visible: text !== ""; text: row.modelData.detail; font: TovrelDesign.font.caption; color: pal.placeholderText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        Text { text: row.modelData.meta; font: TovrelDesign.font.micro; color: pal.placeholderText; elide: Text.ElideRight; Layout.fillWidth: true }
                    }
                }
            }
        }
    }
}
