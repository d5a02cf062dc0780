import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The foot of the results: what the plan holds and the button that opens its review. The
// summary and the button share one line when it fits, else the button moves under the summary
// at the trailing edge. Return opens the review while the button is enabled.
Rectangle {
    id: planBar
    required property var presenter
    readonly property var texts: planBar.presenter.bar
    readonly property bool stacked: layouts.shownIndex === 1
    implicitHeight: layouts.implicitHeight + 22
    color: TovrelDesign.color.bgInset

    // Each arrangement of the bar has its own summary and button (inline components see only
    // what they are given).
    component Summary: ColumnLayout {
        id: summary
        required property var texts
        spacing: 2
        SystemPalette { id: summaryPal }
        Text { objectName: "planTitle"; Layout.fillWidth: true; text: summary.texts.title; font: TovrelDesign.font.bodyEmph
               color: summaryPal.windowText; elide: Text.ElideRight }
        Text { objectName: "planDetail"; Layout.fillWidth: true; visible: summary.texts.showsDetail; text: summary.texts.detail
               font: TovrelDesign.font.caption; color: summaryPal.placeholderText; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
    }
    component ReviewButton: BrandButton {
        id: reviewButton
        required property var texts
        signal review()
        objectName: "reviewPlan"
        symbol: "checklist"
        text: reviewButton.texts.reviewLabel
        enabled: reviewButton.texts.reviewEnabled
        ToolTip.text: reviewButton.texts.reviewHelp
        ToolTip.visible: hovered
        onClicked: reviewButton.review()
    }

    Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: TovrelDesign.color.borderSubtle }

    FirstFit {
        id: layouts
        anchors.fill: parent
        anchors.leftMargin: 18; anchors.rightMargin: 18; anchors.topMargin: 11; anchors.bottomMargin: 11
        RowLayout {
            spacing: 12
            Summary { texts: planBar.texts; Layout.fillWidth: true; Layout.minimumWidth: implicitWidth }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            ReviewButton { texts: planBar.texts; onReview: planBar.presenter.review() }
        }
        ColumnLayout {
            spacing: 8
            Summary { texts: planBar.texts; Layout.fillWidth: true }
            RowLayout {
                Item { Layout.fillWidth: true }
                ReviewButton { texts: planBar.texts; onReview: planBar.presenter.review() }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: planBar.visible && planBar.texts.reviewEnabled && !planBar.texts.reviewing
        onActivated: planBar.presenter.review()
    }
}
