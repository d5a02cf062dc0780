pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The action pills: one row when it fits the width, else two rows (the first three, then
// the rest with the free-form pill). Every state and text comes from the view; a dimmed pill
// still runs, so the model explains the refusal.
Item {
    id: pills

    required property var view
    readonly property var request: pills.view.request
    readonly property var states: pills.request.pills
    readonly property bool twoRows: oneRowProbe.implicitWidth > pills.width

    width: parent ? parent.width : implicitWidth
    implicitHeight: pills.twoRows ? twoRowColumn.implicitHeight : oneRow.implicitHeight

    component Pill: Rectangle {
        id: pill

        required property var state
        readonly property bool highlighted: pill.state.selected && !pill.state.disabled

        objectName: "pill." + pill.state.action
        implicitWidth: content.implicitWidth + (pill.state.iconOnly ? 16 : 22)
        implicitHeight: content.implicitHeight + 10
        radius: height / 2
        opacity: pill.state.disabled ? 0.45 : 1
        color: pill.highlighted ? Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.18)
                                : Qt.rgba(0.5, 0.5, 0.5, 0.08)
        border.width: pill.highlighted ? 0.5 : 0
        border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.55)
        Accessible.role: Accessible.Button
        Accessible.name: pill.state.accessibleName
        Accessible.description: pill.state.accessibleHint
        Accessible.selected: pill.state.selected
        Accessible.onPressAction: pills.request.clickPill(pill.state.action)

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 5

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: pill.state.symbol
                size: 12
                color: pill.highlighted ? Symbols.accent : pill.palette.windowText
            }
            Label {
                visible: !pill.state.iconOnly
                text: pill.state.label
                textFormat: Text.PlainText
                font: TovrelDesign.font.bodySm
                color: pill.highlighted ? Symbols.accent : pill.palette.windowText
            }
        }

        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered
        ToolTip.text: pill.state.help

        TapHandler {
            onTapped: pills.request.clickPill(pill.state.action)
        }
    }

    // Measures the one-row arrangement without showing it.
    Row {
        id: oneRowProbe
        visible: false
        spacing: 5
        Repeater {
            model: pills.states
            Pill { required property var modelData; state: modelData }
        }
    }

    Row {
        id: oneRow
        objectName: "pillsOneRow"
        visible: !pills.twoRows
        spacing: 5
        Repeater {
            model: pills.states
            Pill { required property var modelData; state: modelData }
        }
    }

    Column {
        id: twoRowColumn
        objectName: "pillsTwoRows"
        visible: pills.twoRows
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 5

        Row {
            objectName: "pillsFirstRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            Repeater {
                model: pills.states.slice(0, 3)
                Pill { required property var modelData; state: modelData }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            Repeater {
                model: pills.states.slice(3)
                Pill { required property var modelData; state: modelData }
            }
        }
    }

    // Ctrl+1 … Ctrl+7 while the panel has the keyboard.
    Shortcut { sequence: "Ctrl+1"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(1) }
    Shortcut { sequence: "Ctrl+2"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(2) }
    Shortcut { sequence: "Ctrl+3"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(3) }
    Shortcut { sequence: "Ctrl+4"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(4) }
    Shortcut { sequence: "Ctrl+5"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(5) }
    Shortcut { sequence: "Ctrl+6"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(6) }
    Shortcut { sequence: "Ctrl+7"; context: Qt.WindowShortcut; onActivated: pills.request.triggerShortcut(7) }
}
