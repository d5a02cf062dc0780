pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The My Actions page: the user's reply templates in a list with add and delete, and the
// editor of the selected one (name, request text, notes, shortcut, use). The page model comes
// from the workspace's root model, made anew for every visit and owned by the page; each
// editor is bound to its template's id. Every text and decision is the models'; names,
// bodies and notes are shown as plain text.
Item {
    id: page

    required property var rootModel
    readonly property var model: page.rootModel.createMyActionsModel(page)

    readonly property var toneColors: ({ orange: "#ff9500", red: "#ff3b30", secondary: "#8e8e93" })

    // A caption with its symbol before the first line, wrapping as it needs.
    component SymbolLabel: Label {
        id: symbolLabel
        property string symbol
        property color tint: page.toneColors.secondary
        leftPadding: 18
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        SymbolIcon {
            y: 2
            symbol: symbolLabel.symbol
            size: 12
            color: symbolLabel.tint
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                objectName: "myActionsTitle"
                text: page.model.texts.title
                font: TovrelDesign.font.h2
                Accessible.role: Accessible.Heading
            }
            Label {
                Layout.fillWidth: true
                text: page.model.texts.subtitle
                font: TovrelDesign.font.caption
                color: page.toneColors.secondary
                wrapMode: Text.Wrap
            }
        }

        // The file could not be read: the defaults stand in for it.
        RowLayout {
            objectName: "loadRecoveryBanner"
            visible: page.model.showsLoadRecoveryBanner
            Layout.fillWidth: true
            spacing: 8
            SymbolLabel {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                tint: page.toneColors.orange
                color: page.toneColors.orange
                font: TovrelDesign.font.caption
                text: page.model.texts.loadRecovered
            }
            Button {
                objectName: "dismissBanner"
                Layout.alignment: Qt.AlignTop
                flat: true
                text: page.model.texts.dismiss
                onClicked: page.model.dismissLoadRecovery()
            }
        }

        // The last deletion, offered for undo.
        Rectangle {
            objectName: "undoBar"
            visible: page.model.hasUndo
            Layout.fillWidth: true
            implicitHeight: undoRow.implicitHeight + 16
            radius: 8
            color: Qt.rgba(0.56, 0.56, 0.58, 0.06)
            RowLayout {
                id: undoRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                SymbolIcon {
                    symbol: "trash"
                    size: 12
                    color: page.toneColors.secondary
                }
                Label {
                    objectName: "undoText"
                    Layout.fillWidth: true
                    text: page.model.undoText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "undoButton"
                    flat: true
                    text: page.model.texts.undo
                    onClicked: page.model.undoDelete()
                }
            }
        }

        // The list and the editor.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0.56, 0.56, 0.58, 0.18)
            clip: true

            RowLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0

                ColumnLayout {
                    Layout.preferredWidth: 220
                    Layout.minimumWidth: 220
                    Layout.maximumWidth: 220
                    Layout.fillWidth: false
                    Layout.fillHeight: true
                    spacing: 0

                    ListView {
                        id: templateList
                        objectName: "templateList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: page.model.rows
                        ScrollBar.vertical: ScrollBar {}
                        delegate: ItemDelegate {
                            id: row
                            required property string templateId
                            required property string name
                            required property string shortcutLabel

                            width: ListView.view.width
                            highlighted: row.templateId === page.model.selectedId
                            Accessible.name: row.name
                            onClicked: page.model.select(row.templateId)
                            contentItem: RowLayout {
                                spacing: 6
                                SymbolIcon {
                                    symbol: "bolt.square"
                                    size: 14
                                    color: row.highlighted ? row.palette.highlightedText : row.palette.text
                                }
                                Label {
                                    objectName: "rowName"
                                    Layout.fillWidth: true
                                    text: row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: row.highlighted ? row.palette.highlightedText : row.palette.text
                                }
                                Label {
                                    objectName: "rowShortcut"
                                    visible: row.shortcutLabel.length > 0
                                    text: row.shortcutLabel
                                    font: page.model.shortcutFont
                                    color: row.highlighted ? row.palette.highlightedText : page.toneColors.secondary
                                }
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 7
                        spacing: 2
                        ToolButton {
                            objectName: "addButton"
                            Accessible.name: page.model.texts.newLabel
                            ToolTip.visible: hovered
                            ToolTip.text: page.model.texts.newHelp
                            onClicked: page.model.addTemplate()
                            contentItem: SymbolIcon { symbol: "plus"; size: 14; color: page.palette.buttonText }
                        }
                        ToolButton {
                            objectName: "deleteButton"
                            enabled: page.model.canDelete
                            Accessible.name: page.model.texts.deleteLabel
                            ToolTip.visible: hovered
                            ToolTip.text: page.model.texts.deleteHelp
                            onClicked: page.model.requestDelete()
                            contentItem: SymbolIcon {
                                symbol: "minus"
                                size: 14
                                color: page.palette.buttonText
                                opacity: page.model.canDelete ? 1 : 0.4
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }

                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    color: Qt.rgba(0.56, 0.56, 0.58, 0.25)
                }

                Item {
                    id: detail
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        objectName: "emptyState"
                        visible: !page.model.hasSelection
                        anchors.centerIn: parent
                        width: parent.width - 28
                        spacing: 10
                        SymbolIcon {
                            Layout.alignment: Qt.AlignHCenter
                            symbol: "bolt.square"
                            size: 30
                            color: page.toneColors.secondary
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: page.model.texts.empty
                            color: page.toneColors.secondary
                            wrapMode: Text.Wrap
                        }
                    }

                    // One editor per selected template, made anew when the selection moves.
                    Repeater {
                        model: page.model.hasSelection ? [page.model.selectedId] : []
                        delegate: ColumnLayout {
                            id: editorItem
                            objectName: "editor"
                            required property string modelData
                            readonly property var editor: page.model.editorFor(editorItem.modelData, editorItem)

                            x: 14
                            y: 14
                            width: detail.width - 28
                            height: detail.height - 28
                            spacing: 10

                            TextField {
                                objectName: "nameField"
                                Layout.fillWidth: true
                                placeholderText: page.model.texts.namePlaceholder
                                text: editorItem.editor.name
                                onTextEdited: editorItem.editor.setName(text)
                            }

                            Rectangle {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.minimumHeight: 80
                                radius: 6
                                color: "transparent"
                                border.width: 1
                                border.color: Qt.rgba(0.56, 0.56, 0.58, 0.25)
                                ScrollView {
                                    anchors.fill: parent
                                    anchors.margins: 1
                                    TextArea {
                                        objectName: "bodyArea"
                                        text: editorItem.editor.body
                                        textFormat: TextEdit.PlainText
                                        wrapMode: TextEdit.Wrap
                                        background: null
                                        onTextChanged: editorItem.editor.setBody(text)
                                    }
                                }
                            }

                            TextField {
                                objectName: "notesField"
                                Layout.fillWidth: true
                                placeholderText: page.model.texts.notesPlaceholder
                                text: editorItem.editor.notes
                                onTextEdited: editorItem.editor.setNotes(text)
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Label {
                                    text: page.model.texts.shortcut
                                    font.bold: true
                                }
                                ComboBox {
                                    objectName: "shortcutMenu"
                                    Layout.preferredWidth: 125
                                    enabled: !editorItem.editor.bodyIsBlank
                                    model: page.model.shortcutOptions
                                    currentIndex: editorItem.editor.shortcutIndex
                                    onActivated: index => editorItem.editor.chooseShortcut(index)
                                }
                                Item { Layout.fillWidth: true }
                            }

                            // Below the menu, so a narrow window wraps it by words.
                            Label {
                                Layout.fillWidth: true
                                Layout.topMargin: -6
                                text: page.model.texts.shortcutHelp
                                font: TovrelDesign.font.micro
                                color: page.toneColors.secondary
                                wrapMode: Text.WordWrap
                            }

                            SymbolLabel {
                                objectName: "unavailableWarning"
                                visible: editorItem.editor.showsUnavailableWarning
                                Layout.fillWidth: true
                                symbol: "exclamationmark.triangle.fill"
                                tint: page.toneColors.red
                                color: page.toneColors.red
                                font: TovrelDesign.font.micro
                                text: page.model.texts.shortcutUnavailable
                            }

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Label {
                                    Layout.fillWidth: true
                                    text: page.model.texts.useExplainer
                                    font: TovrelDesign.font.micro
                                    color: page.toneColors.secondary
                                    wrapMode: Text.WordWrap
                                }
                                Button {
                                    objectName: "useButton"
                                    enabled: !editorItem.editor.bodyIsBlank
                                    text: page.model.texts.use
                                    icon.name: Symbols.iconName("sparkles")
                                    icon.source: Symbols.source("sparkles")
                                    onClicked: editorItem.editor.use()
                                }
                            }

                            SymbolLabel {
                                objectName: "saveFailure"
                                visible: page.model.showsSaveFailure
                                Layout.fillWidth: true
                                symbol: "exclamationmark.triangle.fill"
                                tint: page.toneColors.red
                                color: page.toneColors.red
                                font: TovrelDesign.font.micro
                                text: page.model.saveFailureText
                            }
                        }
                    }
                }
            }
        }
    }
}
