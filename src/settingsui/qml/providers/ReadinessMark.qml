import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A local provider's readiness in short: its mark and label in the state's colour.
RowLayout {
    id: root

    SystemPalette { id: sysPalette }

    // "setupNeeded", "unavailable", "checking" or "ready".
    property string readiness
    property string label
    property bool showLabel: true
    property real markSize: 10

    readonly property color tone: readiness === "setupNeeded" ? "#ff9500"
                                : readiness === "unavailable" ? "#ff3b30"
                                : readiness === "checking" ? sysPalette.placeholderText
                                : "#34c759"

    spacing: 4

    BusyIndicator {
        visible: root.readiness === "checking"
        running: visible
        implicitWidth: root.markSize + 4
        implicitHeight: root.markSize + 4
        Layout.preferredWidth: root.markSize + 4
        Layout.preferredHeight: root.markSize + 4
    }
    SymbolIcon {
        visible: root.readiness !== "checking"
        symbol: root.readiness === "setupNeeded" ? "exclamationmark.circle.fill"
            : root.readiness === "unavailable" ? "xmark.octagon.fill" : "checkmark.circle.fill"
        color: root.tone
        size: root.markSize + 2
    }
    Text {
        visible: root.showLabel
        text: root.label
        textFormat: Text.PlainText
        color: root.tone
        font.pointSize: 10
    }
}
