pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The scratchpad: a header with Undo, Send and Copy, the plain-text editor beside a sidebar
// of rewrite, compose and template buttons, the progress row while something runs, the
// error line, and the diff sheet of every finished rewrite. The window and the workspace's
// page both show it over a view model of their own; every decision is the view model's.
Item {
    id: view

    required property var viewModel
    readonly property var model: view.viewModel.model
    readonly property color secondary: "#8e8e93"

    // One sidebar button: a symbol, its label and the rest of the row.
    component SideButton: Button {
        id: sideButton
        property string symbol
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 6
            SymbolIcon {
                Layout.preferredWidth: 16
                symbol: sideButton.symbol
                size: 14
                color: sideButton.palette.buttonText
            }
            Label {
                Layout.fillWidth: true
                text: sideButton.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: sideButton.palette.buttonText
            }
        }
    }

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 2
        font: TovrelDesign.font.caption
        color: view.secondary
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    objectName: "scratchpadTitle"
                    text: view.viewModel.texts.title
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.h2
                    Accessible.role: Accessible.Heading
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "undoButton"
                    flat: true
                    text: view.viewModel.texts.undo
                    enabled: view.viewModel.undoEnabled
                    onClicked: view.viewModel.undo()
                }
                Button {
                    id: sendButton
                    objectName: "sendButton"
                    text: view.viewModel.texts.send
                    enabled: view.viewModel.sendEnabled
                    icon.source: Symbols.source("envelope.arrow.triangle.branch")
                    icon.name: Symbols.iconName("envelope.arrow.triangle.branch")
                    icon.width: 14
                    icon.height: 14
                    ToolTip.visible: sendButton.hovered
                    ToolTip.text: view.viewModel.texts.sendHelp
                    Accessible.description: view.viewModel.texts.sendHelp
                    onClicked: view.viewModel.send()
                }
                Button {
                    objectName: "copyButton"
                    text: view.viewModel.texts.copy
                    icon.source: Symbols.source("doc.on.doc")
                    icon.name: Symbols.iconName("doc.on.doc")
                    icon.width: 14
                    icon.height: 14
                    onClicked: view.viewModel.copy()
                }
            }
            Label {
                Layout.fillWidth: true
                text: view.viewModel.texts.subtitle
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                color: view.secondary
                wrapMode: Text.Wrap
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

        // The work area.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ScrollView {
                    anchors.fill: parent
                    TextArea {
                        id: editor
                        objectName: "scratchpadEditor"
                        padding: 8
                        text: view.model.text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font: TovrelDesign.font.body
                        selectByMouse: true
                        background: null
                        Accessible.name: view.viewModel.texts.editor
                        onTextChanged: {
                            if (editor.text !== view.model.text)
                                view.model.text = editor.text
                        }
                    }
                }
                Label {
                    objectName: "scratchpadPlaceholder"
                    x: 14
                    y: 14
                    width: parent.width - 28
                    visible: view.viewModel.placeholderShown
                    text: view.viewModel.texts.placeholder
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: TovrelDesign.font.body
                    color: editor.palette.placeholderText
                    Accessible.ignored: true
                }
            }

            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: TovrelDesign.color.borderSubtle }

            ScrollView {
                id: sidebar
                objectName: "scratchpadSidebar"
                Layout.preferredWidth: 240
                Layout.fillHeight: true
                contentWidth: sidebar.availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                ColumnLayout {
                    width: sidebar.availableWidth - 16
                    x: 8
                    y: 8
                    spacing: 8

                    SectionHeader { text: view.viewModel.texts.sectionRewrite }
                    Repeater {
                        model: view.viewModel.rewriteActions
                        delegate: SideButton {
                            required property var modelData
                            objectName: "actionButton" + modelData.index
                            text: modelData.label
                            symbol: modelData.symbol
                            enabled: view.viewModel.actionsEnabled
                            onClicked: view.viewModel.runAction(modelData.index)
                        }
                    }

                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }
                    SectionHeader { text: view.viewModel.texts.sectionCompose }
                    Repeater {
                        model: view.viewModel.composeActions
                        delegate: SideButton {
                            required property var modelData
                            objectName: "actionButton" + modelData.index
                            text: modelData.label
                            symbol: modelData.symbol
                            enabled: view.viewModel.actionsEnabled
                            onClicked: view.viewModel.runAction(modelData.index)
                        }
                    }

                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }
                    SectionHeader {
                        objectName: "templatesHeader"
                        text: view.viewModel.texts.sectionTemplates
                    }
                    Repeater {
                        objectName: "templateButtons"
                        model: view.viewModel.templates
                        delegate: SideButton {
                            required property string templateId
                            required property string name
                            objectName: "templateButton"
                            text: name
                            symbol: "doc.text"
                            onClicked: view.viewModel.useTemplate(templateId)
                        }
                    }
                    Item { implicitHeight: 8 }
                }
            }
        }

        // While something runs.
        Rectangle {
            objectName: "progressRow"
            visible: view.viewModel.progressShown
            Layout.fillWidth: true
            implicitHeight: progressContent.implicitHeight + 16
            color: Qt.rgba(0.56, 0.56, 0.58, 0.06)
            RowLayout {
                id: progressContent
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                ProgressBar {
                    objectName: "progressIndicator"
                    Layout.preferredWidth: 72
                    indeterminate: true
                }
                Label {
                    objectName: "progressLabel"
                    Layout.fillWidth: true
                    text: view.viewModel.progressLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: TovrelDesign.font.caption
                    color: view.secondary
                }
                Button {
                    objectName: "stopButton"
                    text: view.viewModel.texts.stop
                    font: TovrelDesign.font.caption
                    onClicked: view.viewModel.stop()
                }
            }
        }

        Label {
            objectName: "errorLine"
            visible: view.viewModel.errorText !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            Layout.topMargin: 4
            text: view.viewModel.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: TovrelDesign.font.caption
            color: "#e53935"
        }
    }

    DiffSheet {
        id: diffSheet
        sheet: view.viewModel.diffSheet
        onApplyChosen: view.viewModel.applyDiff()
        onKeepChosen: view.viewModel.keepDiff()
    }
}
