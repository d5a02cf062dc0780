import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The first row of a local provider's controls: whether it can answer now and why not, with
// a button that probes it again.
RowLayout {
    id: root

    SystemPalette { id: sysPalette }

    required property var card

    spacing: 6

    ReadinessMark {
        readiness: root.card.readinessState
        showLabel: false
        markSize: 14
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            objectName: "readinessLabel"
            text: root.card.readinessLabel
            textFormat: Text.PlainText
            font.pointSize: 10
            font.weight: Font.DemiBold
            color: root.card.readinessState === "setupNeeded" ? "#ff9500"
                 : root.card.readinessState === "unavailable" ? "#ff3b30"
                 : root.card.readinessState === "checking" ? sysPalette.placeholderText : "#34c759"
        }
        Text {
            objectName: "readinessDetail"
            Layout.fillWidth: true
            text: root.card.readinessDetail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: sysPalette.placeholderText
        }
    }
    ToolButton {
        objectName: "refreshButton"
        Layout.alignment: Qt.AlignTop
        contentItem: SymbolIcon { symbol: "arrow.clockwise"; color: sysPalette.buttonText; size: 14 }
        ToolTip.visible: hovered
        ToolTip.text: qsTrId("onb.ai_check_again")
        Accessible.name: qsTrId("onb.ai_check_again")
        onClicked: root.card.refresh()
    }
}
