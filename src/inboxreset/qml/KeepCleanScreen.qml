pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The remembered per-sender choices later scans propose from, with forget per sender and
// forget-all (which asks first).
Item {
    id: keepClean
    required property var screen
    SystemPalette { id: pal }

    function tintColor(tint: string): color {
        if (tint === "red")
            return "#ff3b30"
        if (tint === "orange")
            return "#ff9500"
        if (tint === "accent")
            return Symbols.accent
        return pal.placeholderText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.preferredWidth: keepClean.width - 40
            Layout.margins: 20
            spacing: 7
            SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "arrow.triangle.2.circlepath"; size: 30; color: TovrelDesign.color.brandPurple; Accessible.ignored: true }
            Text { Layout.alignment: Qt.AlignHCenter; text: keepClean.screen.text("inbox_cleanup.keep_clean.title"); font.pixelSize: 24; font.weight: Font.DemiBold; color: pal.windowText }
            Text { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: Math.min(620, keepClean.width - 60); horizontalAlignment: Text.AlignHCenter
                   wrapMode: Text.Wrap; text: keepClean.screen.text("inbox_cleanup.keep_clean.body"); font: TovrelDesign.font.body; color: pal.placeholderText }
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: safety.implicitWidth + 20; implicitHeight: safety.implicitHeight + 12
                radius: height / 2; color: TovrelDesign.color.bgInset
                Row { id: safety; anchors.centerIn: parent; spacing: 5
                      SymbolIcon { symbol: "hand.raised.fill"; size: 11; color: pal.placeholderText }
                      Text { text: keepClean.screen.text("inbox_cleanup.keep_clean.safety"); font: TovrelDesign.font.caption; color: pal.placeholderText } }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: TovrelDesign.color.borderSubtle }

        ColumnLayout {
            objectName: "keepCleanEmpty"
            visible: keepClean.screen.rememberedChoices.length === 0
            Layout.preferredWidth: keepClean.width; Layout.fillHeight: true
            spacing: 10
            Item { Layout.fillHeight: true }
            SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "tray.and.arrow.down"; size: 34; color: pal.placeholderText }
            Text { Layout.alignment: Qt.AlignHCenter; text: keepClean.screen.text("inbox_cleanup.keep_clean.empty_title"); font: TovrelDesign.font.h2; color: pal.windowText }
            Text { Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: Math.min(500, keepClean.width - 48); horizontalAlignment: Text.AlignHCenter
                   wrapMode: Text.Wrap; text: keepClean.screen.text("inbox_cleanup.keep_clean.empty_body"); font: TovrelDesign.font.caption; color: pal.placeholderText }
            Button { objectName: "keepCleanStart"; Layout.alignment: Qt.AlignHCenter; highlighted: true
                     text: keepClean.screen.text("inbox_cleanup.keep_clean.start"); onClicked: keepClean.screen.cleanupMode = "cleanNow" }
            Item { Layout.fillHeight: true }
        }

        ListView {
            objectName: "keepCleanList"
            visible: keepClean.screen.rememberedChoices.length > 0
            Layout.preferredWidth: keepClean.width; Layout.fillHeight: true
            clip: true
            model: keepClean.screen.rememberedChoices
            // A plain item at the root: a layout destroyed while the list hides it trips over its
            // own children in this Qt.
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 46
                RowLayout {
                    width: row.width - 28
                    height: row.height
                    x: 14
                    spacing: 11
                    SymbolIcon { Layout.preferredWidth: 24; symbol: row.modelData.actionSymbol; size: 16; color: keepClean.tintColor(row.modelData.tint) }
                    ColumnLayout {
                        spacing: 3
                        Layout.fillWidth: true
                        Text { text: row.modelData.title; font: TovrelDesign.font.bodyEmph; color: pal.windowText; elide: Text.ElideRight; Layout.fillWidth: true }
                        Text { font: TovrelDesign.font.micro; color: pal.placeholderText; elide: Text.ElideRight; Layout.fillWidth: true
                               text: (row.modelData.address !== "" ? row.modelData.address + "  " : "") + "·  " + row.modelData.account + "  ·  " + row.modelData.when }
                    }
                    Rectangle {
                        implicitWidth: chip.implicitWidth + 16; implicitHeight: chip.implicitHeight + 8; radius: height / 2
                        color: Qt.rgba(keepClean.tintColor(row.modelData.tint).r, keepClean.tintColor(row.modelData.tint).g, keepClean.tintColor(row.modelData.tint).b, 0.09)
                        Text { id: chip; anchors.centerIn: parent; text: row.modelData.actionTitle; font: TovrelDesign.font.caption; color: keepClean.tintColor(row.modelData.tint) }
                    }
                    Button { flat: true; text: keepClean.screen.text("inbox_cleanup.keep_clean.forget"); onClicked: keepClean.screen.forgetChoice(row.index) }
                }
            }
        }
        // The count and forget-all stay in sight under the list.
        RowLayout {
            visible: keepClean.screen.rememberedChoices.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 14; Layout.rightMargin: 14
            Layout.preferredHeight: 44
            Text { text: keepClean.screen.rememberedCount; font: TovrelDesign.font.caption; color: pal.placeholderText }
            Item { Layout.fillWidth: true }
            Button { objectName: "forgetAll"; text: keepClean.screen.text("inbox_cleanup.keep_clean.clear_all"); onClicked: keepClean.screen.askForgetAll() }
        }
    }
}
