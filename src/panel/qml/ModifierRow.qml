pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// Tone and length for the reply actions and the improver, the target language for the
// translator, nothing for the others.
Item {
    id: row

    required property var view
    readonly property var request: row.view.request

    width: parent ? parent.width : implicitWidth
    implicitHeight: menus.implicitHeight
    readonly property bool shown: row.request.modifierKind !== ""

    visible: row.shown

    component ModifierMenu: ToolButton {
        id: button

        required property string name
        required property string label
        required property string separator
        required property string value
        required property string symbol
        required property var items
        signal picked(int index)

        objectName: "modifier." + button.name
        flat: true
        padding: 2
        Accessible.name: button.label + button.separator + " " + button.value
        onClicked: menu.open()

        contentItem: RowLayout {
            spacing: 4
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                symbol: button.symbol
                size: 10
                opacity: 0.55
                color: button.palette.windowText
            }
            // Label and value share a baseline: their fonts differ in size, so centring them
            // would set the value's letters off the label's line.
            Label {
                objectName: "modifierLabel"
                Layout.alignment: Qt.AlignBaseline
                text: button.label + button.separator + " "
                textFormat: Text.PlainText
                opacity: 0.7
                font: TovrelDesign.font.caption
            }
            Label {
                objectName: "modifierValue"
                Layout.alignment: Qt.AlignBaseline
                text: button.value
                textFormat: Text.PlainText
                font.family: TovrelDesign.font.caption.family
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                symbol: "chevron.down"
                size: 8
                opacity: 0.55
                color: button.palette.windowText
            }
        }

        Menu {
            id: menu
            objectName: "modifierMenu." + button.name
            y: button.height

            Repeater {
                model: button.items
                MenuItem {
                    required property string modelData
                    required property int index
                    text: modelData
                    onTriggered: button.picked(index)
                }
            }
        }
    }

    Row {
        id: menus
        x: 2
        spacing: 16

        ModifierMenu {
            visible: row.request.modifierKind === "toneLength"
            name: "tone"
            label: row.request.texts.panel_modifier_tone
            separator: ":"
            value: row.request.toneValue
            symbol: "waveform"
            items: row.request.toneItems
            onPicked: index => row.request.pickTone(index)
        }
        ModifierMenu {
            visible: row.request.modifierKind === "toneLength"
            name: "length"
            label: row.request.texts.panel_modifier_length
            separator: ":"
            value: row.request.lengthValue
            symbol: "ruler"
            items: row.request.lengthItems
            onPicked: index => row.request.pickLength(index)
        }
        ModifierMenu {
            visible: row.request.modifierKind === "translate"
            name: "translate"
            label: row.request.texts.panel_modifier_translate_to
            separator: ""
            value: row.request.translateValue
            symbol: "globe"
            items: row.request.translateItems
            onPicked: index => row.request.pickTranslateTarget(index)
        }
    }
}
