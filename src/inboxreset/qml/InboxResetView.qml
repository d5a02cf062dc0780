pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The Inbox Reset root view over one InboxResetScreen (and through it one view model): the
// header, the error strip, the damaged-journal card and the page of the current phase. Every
// decision comes from the screen object; this file only lays it out. Its owner calls
// screen.present() each time it comes on screen.
Rectangle {
    id: root
    required property var screen
    SystemPalette { id: pal }
    color: pal.window

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.topMargin: 12; Layout.bottomMargin: 12
            spacing: 12
            readonly property bool narrow: root.width < 760
            SymbolIcon { symbol: "tray.2.fill"; size: 18; color: TovrelDesign.color.brandPurple; Accessible.ignored: true }
            ColumnLayout {
                spacing: 2
                Text { objectName: "title"; text: root.screen.text("inbox_reset.title"); font: TovrelDesign.font.h1; color: pal.windowText
                       Accessible.role: Accessible.Heading; Accessible.name: text }
                Text { objectName: "subtitle"; text: root.screen.subtitle; font: TovrelDesign.font.caption; color: pal.placeholderText
                       elide: Text.ElideRight; maximumLineCount: 1; Layout.maximumWidth: 320 }
            }
            Item { Layout.fillWidth: true }
            TabBar {
                id: modePicker
                objectName: "modePicker"
                visible: root.screen.showsModePicker
                Layout.maximumWidth: 430
                Accessible.name: root.screen.text("inbox_cleanup.mode_picker")
                readonly property var modes: [["cleanNow", "sparkles"], ["keepClean", "arrow.triangle.2.circlepath"], ["reviewFiltered", "checkmark.shield"]]
                currentIndex: Math.max(0, modes.findIndex(m => m[0] === root.screen.cleanupMode))
                Repeater {
                    model: modePicker.modes
                    delegate: TabButton {
                        required property var modelData
                        objectName: "mode-" + modelData[0]
                        text: root.screen.text("inbox_cleanup.mode." + modelData[0])
                        width: implicitWidth
                        onClicked: root.screen.cleanupMode = modelData[0]
                    }
                }
            }
            Rectangle {
                objectName: "metadataBadge"
                implicitWidth: badgeRow.implicitWidth + 18
                implicitHeight: badgeRow.implicitHeight + 10
                radius: height / 2
                color: TovrelDesign.color.bgInset
                Accessible.name: root.screen.text("inbox_reset.badge.metadata_only")
                ToolTip.text: root.screen.text("inbox_reset.start.metadata_body")
                ToolTip.visible: badgeHover.hovered
                HoverHandler { id: badgeHover }
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon { symbol: "lock.shield.fill"; size: 11; color: pal.placeholderText }
                    Text { visible: !header.narrow; text: root.screen.text("inbox_reset.badge.metadata_only"); font: TovrelDesign.font.micro; color: pal.placeholderText }
                }
            }
            Button {
                objectName: "rescan"
                visible: root.screen.showsRescan
                text: header.narrow ? "" : root.screen.text("inbox_reset.header.rescan")
                icon.name: Symbols.iconName("arrow.clockwise")
                icon.source: Symbols.source("arrow.clockwise")
                Accessible.name: root.screen.text("inbox_reset.header.rescan")
                ToolTip.text: root.screen.text("inbox_reset.header.rescan_help")
                ToolTip.visible: hovered
                onClicked: root.screen.rescan()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: TovrelDesign.color.borderSubtle }

        ErrorBanner {
            objectName: "errorStrip"
            Layout.fillWidth: true
            visible: root.screen.showsErrorStrip
            message: root.screen.errorText
            dismissText: root.screen.text("inbox_reset.error.dismiss")
            onDismissed: root.screen.viewModel.dismissError()
        }

        DamagedJournalCard {
            objectName: "damagedCard"
            visible: root.screen.showsDamagedCard
            screen: root.screen
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.topMargin: 12
        }

        StackLayout {
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var pages: ["start", "progress", "empty", "results", "receipt"]
            currentIndex: pages.indexOf(root.screen.page)
            StartScreen { objectName: "startPage"; screen: root.screen }
            ProgressScreen { objectName: "progressPage"; screen: root.screen }
            EmptyScreen { objectName: "emptyPage"; screen: root.screen }
            ResultsScreen {
                id: resultsPage
                objectName: "resultsPage"
                screen: root.screen
                PlanBar { objectName: "planBar"; parent: resultsPage.planBarSlot; Layout.fillWidth: true; presenter: root.screen.planBar }
            }
            // The receipt of the recovery flow or of the last apply; the empty screen when there is none.
            Item {
                objectName: "receiptPage"
                ReceiptScreen {
                    anchors.fill: parent
                    visible: root.screen.receipt.receipt.kind !== "empty"
                    screen: root.screen
                }
                EmptyScreen {
                    objectName: "receiptEmpty"
                    anchors.fill: parent
                    visible: root.screen.receipt.receipt.kind === "empty"
                    screen: root.screen
                }
            }
        }
    }

    PlanReviewSheet { presenter: root.screen.planReview }

    ConfirmDialog {
        objectName: "discardDialog"
        title: root.screen.text("inbox_reset.plan.discard_title")
        body: root.screen.planDiscardBody
        confirmText: root.screen.text("inbox_reset.plan.discard_action")
        cancelText: root.screen.text("inbox_reset.plan.keep_reviewing")
        visible: root.screen.confirmingPlanDiscard
        onAnswered: confirmed => root.screen.answerPlanDiscard(confirmed)
    }
    ConfirmDialog {
        objectName: "forgetAllDialog"
        title: root.screen.text("inbox_cleanup.keep_clean.clear_all_confirm_title")
        body: root.screen.forgetAllBody
        confirmText: root.screen.text("inbox_cleanup.keep_clean.clear_all")
        cancelText: root.screen.text("common.cancel")
        visible: root.screen.confirmingForgetAll
        onAnswered: confirmed => root.screen.answerForgetAll(confirmed)
    }
    ConfirmDialog {
        objectName: "quarantineDialog"
        title: root.screen.text("inbox_reset.recovery_damaged.confirm_title")
        body: root.screen.text("inbox_reset.recovery_damaged.confirm_body")
        confirmText: root.screen.text("inbox_reset.recovery_damaged.confirm_action")
        cancelText: root.screen.text("common.cancel")
        visible: root.screen.confirmingQuarantine
        onAnswered: confirmed => root.screen.answerQuarantine(confirmed)
    }
}
