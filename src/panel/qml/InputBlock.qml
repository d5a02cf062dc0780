pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The request box: the editor over the prompt line and the action's placeholder, the tool
// row with the dictation button and the recent cues, then the unsubscribe row. Return goes
// to the model, which decides between running, inserting and a line break.
ColumnLayout {
    id: block

    required property var view
    required property var model
    readonly property var request: block.view.request

    width: parent ? parent.width : implicitWidth
    spacing: 4

    Rectangle {
        objectName: "requestBox"
        Layout.fillWidth: true
        implicitHeight: boxColumn.implicitHeight + 16
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(block.palette.placeholderText.r, block.palette.placeholderText.g,
                              block.palette.placeholderText.b, 0.3)

        ColumnLayout {
            id: boxColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 4

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 88
                Layout.minimumHeight: 88
                Layout.maximumHeight: 88

                Row {
                    x: 5
                    y: 4.5
                    spacing: 6

                    SymbolIcon {
                        symbol: "chevron.right"
                        size: 12
                        color: block.palette.placeholderText
                    }
                    Label {
                        objectName: "placeholder"
                        visible: block.model.input === ""
                        text: block.request.placeholder
                        textFormat: Text.PlainText
                        opacity: 0.55
                        font: TovrelDesign.font.body
                    }
                }

                ScrollView {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.topMargin: 5

                    TextArea {
                        id: editor
                        objectName: "composerEditor"
                        text: block.model.input
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font: TovrelDesign.font.body
                        padding: 0
                        topPadding: 0
                        background: null
                        Accessible.name: block.request.placeholder
                        onTextChanged: if (text !== block.model.input) block.model.input = text
                        onActiveFocusChanged: block.view.inputFocused = activeFocus
                        Keys.onReturnPressed: event => {
                            event.accepted = block.request.composerReturn((event.modifiers & Qt.ShiftModifier) !== 0)
                        }
                        Keys.onEnterPressed: event => {
                            event.accepted = block.request.composerReturn((event.modifiers & Qt.ShiftModifier) !== 0)
                        }
                    }
                }

                Connections {
                    target: block.view
                    function onInputFocusedChanged() {
                        if (block.view.inputFocused && !editor.activeFocus)
                            editor.forceActiveFocus()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Item { Layout.fillWidth: true }

                ToolButton {
                    objectName: "dictationButton"
                    flat: true
                    icon.name: Symbols.iconName(block.model.dictating ? "mic.fill" : "mic")
                    icon.source: Symbols.source(block.model.dictating ? "mic.fill" : "mic")
                    icon.color: block.model.dictating ? "red" : block.palette.buttonText
                    ToolTip.visible: hovered
                    ToolTip.text: block.request.dictationHelp
                    Accessible.name: block.request.texts.panel_dictate_help
                    Accessible.description: block.request.dictationHelp
                    onClicked: block.request.toggleDictation()
                }

                ToolButton {
                    id: recentButton
                    objectName: "recentCuesButton"
                    visible: block.request.hasRecentCues
                    flat: true
                    icon.name: Symbols.iconName("clock.arrow.circlepath")
                    icon.source: Symbols.source("clock.arrow.circlepath")
                    ToolTip.visible: hovered && !recentMenu.opened
                    ToolTip.text: block.request.texts.panel_placeholder_recent
                    Accessible.name: block.request.texts.panel_placeholder_recent
                    onClicked: recentMenu.open()

                    Menu {
                        id: recentMenu
                        objectName: "recentCuesMenu"
                        y: recentButton.height

                        Repeater {
                            model: block.model.recentCues

                            MenuItem {
                                required property string modelData
                                text: modelData
                                focusPolicy: Qt.NoFocus
                                onTriggered: block.request.chooseRecentCue(modelData)
                            }
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        objectName: "unsubscribeInlineRow"
        visible: block.request.hasUnsubscribe
        Layout.fillWidth: true
        Layout.topMargin: 2

        Button {
            objectName: "unsubscribeButton"
            text: block.request.texts.panel_contextual_unsubscribe
            icon.name: Symbols.iconName("envelope.badge")
            icon.source: Symbols.source("envelope.badge")
            font: TovrelDesign.font.caption
            ToolTip.visible: hovered
            ToolTip.text: block.request.texts.panel_contextual_unsubscribe_help
            onClicked: block.request.openUnsubscribe()
        }
        Item { Layout.fillWidth: true }
    }
}
