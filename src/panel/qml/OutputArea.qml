pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The answer: a warning when it was written for another message, the output box (empty
// state, placeholder, action items, or the text with its caret while it streams and as an
// editor once done), the stop control, the edited label, the draft comparison and, while
// there is output, the actions row. Every decision is the view's (view.output).
ColumnLayout {
    id: area

    required property var view
    readonly property var output: area.view.output
    // What the actions row holds (the insert button or the post-output actions).
    default property alias actionsRow: actionsSlot.data
    // The action-item list, shown in the box for the action-items action.
    property alias actionItemsSlot: itemsSlot.data

    objectName: "outputArea"
    width: parent ? parent.width : implicitWidth
    spacing: 8

    RowLayout {
        objectName: "output.attribution"
        visible: area.output.showAttribution
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 6
        SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "info.circle.fill"; size: 11; color: "#e8890c" }
        Label {
            Layout.fillWidth: true
            text: area.output.attributionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: TovrelDesign.font.micro
            color: "#c96f00"
        }
    }

    RowLayout {
        objectName: "output.shortened"
        visible: area.output.showShortened
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 6
        SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "info.circle.fill"; size: 11; color: TovrelDesign.color.brandBlue }
        Label {
            Layout.fillWidth: true
            text: area.output.shortenedText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: TovrelDesign.font.micro
            opacity: 0.7
        }
    }

    Rectangle {
        id: box
        objectName: "output.box"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(area.output.minimumHeight, Math.min(320, box.contentHeight))
        readonly property real contentHeight: area.output.content === "emptyState" ? emptyState.implicitHeight
                                            : area.output.content === "placeholder" ? placeholder.implicitHeight + 24
                                            : area.output.content === "actionItems" ? itemsSlot.implicitHeight + 24
                                            : textColumn.implicitHeight + 14 + scroller.stopRoom
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
        border.width: 0.5
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.16)

        PanelEmptyState {
            id: emptyState
            visible: area.output.content === "emptyState"
            view: area.view
        }

        RowLayout {
            id: placeholder
            objectName: "output.placeholder"
            visible: area.output.content === "placeholder"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 8
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 7
                implicitWidth: 4
                implicitHeight: 4
                radius: 2
                color: Symbols.accent
            }
            Label {
                Layout.fillWidth: true
                text: area.output.texts.panel_empty_output
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: TovrelDesign.font.body
                opacity: 0.5
            }
        }

        Column {
            id: itemsSlot
            objectName: "output.actionItemsSlot"
            visible: area.output.content === "actionItems"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
        }

        ScrollView {
            id: scroller
            objectName: "output.scroll"
            visible: area.output.content === "text" || area.output.content === "editor"
            anchors.fill: parent
            // The editor's 7 points and the text's 12 put the letters at the same place: the
            // text keeps its width when the answer turns editable, so a long answer is not
            // laid out again at that moment.
            anchors.margins: 7
            // While it streams the text starts below the stop control, never under it; only
            // its place changes then, not its width, so nothing is laid out again.
            readonly property real stopRoom: area.output.streaming ? stopRow.height + 4 : 0
            anchors.topMargin: 7 + scroller.stopRoom
            clip: true
            contentWidth: scroller.availableWidth

            Column {
                id: textColumn
                width: scroller.availableWidth
                spacing: 4

                TextEdit {
                    id: answer
                    objectName: "output.text"
                    width: textColumn.width
                    padding: 5
                    readOnly: !area.output.editable
                    selectByMouse: true
                    persistentSelection: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: TovrelDesign.font.body
                    color: answer.palette.windowText
                    selectionColor: answer.palette.highlight
                    selectedTextColor: answer.palette.highlightedText
                    Accessible.name: area.output.editable ? area.output.texts.panel_output_editor : ""
                    Component.onCompleted: area.output.attachTextDocument(answer.textDocument)
                    // A streaming answer keeps its newest line in sight.
                    onContentHeightChanged: if (area.output.streaming) scroller.ScrollBar.vertical.position = Math.max(0, 1 - scroller.ScrollBar.vertical.size)
                }

                StreamingCaret {
                    x: answer.leftPadding
                    visible: area.output.streaming && area.output.content === "text"
                    output: area.output
                }
            }
        }

        RowLayout {
            id: stopRow
            objectName: "output.stop"
            visible: area.output.streaming
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            spacing: 4
            BusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                running: area.output.streaming
            }
            Button {
                objectName: "output.stopButton"
                flat: true
                padding: 2
                text: area.output.texts.panel_stop
                font: TovrelDesign.font.caption
                Accessible.name: area.output.texts.a11y_panel_stop
                onClicked: area.output.stop()
            }
        }
    }

    RowLayout {
        objectName: "output.edited"
        visible: area.output.showEditedLabel
        spacing: 4
        SymbolIcon { symbol: "pencil"; size: 10; color: area.palette.placeholderText }
        Label {
            text: area.output.texts.panel_output_edited
            textFormat: Text.PlainText
            font: TovrelDesign.font.micro
            color: area.palette.placeholderText
        }
    }

    ToolButton {
        id: compareButton
        objectName: "output.compare"
        visible: area.output.showCompare
        flat: true
        padding: 2
        Accessible.name: area.output.texts.panel_review_changes
        onClicked: area.output.toggleCompare()
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon { symbol: "rectangle.and.pencil.and.ellipsis"; size: 11; color: Symbols.accent }
            Label { text: area.output.texts.panel_review_changes; textFormat: Text.PlainText; font: TovrelDesign.font.caption }
        }

        ComparePopover {
            y: compareButton.height + 4
            view: area.view
            room: area.width
        }
    }

    Column {
        id: actionsSlot
        objectName: "output.actionsSlot"
        visible: area.output.showActionsRow
        Layout.fillWidth: true
    }
}
