pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The rows that explain the chosen action: `kind` picks one of the free-form disclosure,
// the one-time default swap note, the why line and the voice dependency row.
Item {
    id: guidance

    required property var view
    required property string kind
    readonly property var request: guidance.view.request
    readonly property bool shown: guidance.kind === "freeform" ? true
                                : guidance.kind === "swapNote" ? guidance.request.showSwapNote
                                : guidance.kind === "why" ? guidance.request.whyText !== ""
                                : guidance.request.showVoiceDependency

    width: parent ? parent.width : implicitWidth
    visible: guidance.shown
    implicitHeight: !guidance.shown ? 0
                  : guidance.kind === "freeform" ? freeformLine.implicitHeight
                  : guidance.kind === "swapNote" ? swapNoteBox.implicitHeight
                  : guidance.kind === "why" ? whyLineRow.implicitHeight : voiceBox.implicitHeight

    RowLayout {
        id: freeformLine
        visible: guidance.kind === "freeform"
        width: guidance.width
        objectName: guidance.kind === "freeform" ? "freeformContextDisclosure" : ""
        spacing: 6
        SymbolIcon { Layout.leftMargin: 2; symbol: "lock.shield"; size: 11; color: guidance.palette.windowText }
        Label {
            text: guidance.request.texts.panel_freeform_context_excluded
            textFormat: Text.PlainText
            opacity: 0.7
            font: TovrelDesign.font.micro
        }
        Button {
            objectName: "freeformBackToReply"
            visible: guidance.request.showFreeformBack
            flat: true
            text: guidance.request.texts.panel_pill_reply
            font: TovrelDesign.font.micro
            onClicked: guidance.request.usePlainReply()
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        id: whyLineRow
        visible: guidance.kind === "why"
        width: guidance.width
        objectName: guidance.kind === "why" ? "actionWhyLine" : ""
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: guidance.request.whyText
        SymbolIcon { Layout.leftMargin: 2; Layout.alignment: Qt.AlignTop; symbol: guidance.request.whySymbol; size: 10; color: Symbols.accent }
        Label {
            Layout.fillWidth: true
            text: guidance.request.whyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            opacity: 0.7
            font: TovrelDesign.font.caption
        }
    }

    Rectangle {
        id: swapNoteBox
        visible: guidance.kind === "swapNote"
        width: guidance.width
        objectName: guidance.kind === "swapNote" ? "myStyleDefaultSwapNote" : ""
        implicitHeight: noteRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.1)
        border.width: 0.5
        border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.3)
        RowLayout {
            id: noteRow
            x: 10
            y: 10
            width: swapNoteBox.width - 20
            spacing: 8
            SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "wand.and.stars"; color: Symbols.accent }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label { Layout.fillWidth: true; text: guidance.request.texts.panel_my_style_default_note_title; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.bold: true }
                Label { Layout.fillWidth: true; text: guidance.request.texts.panel_my_style_default_note_body; textFormat: Text.PlainText; wrapMode: Text.Wrap; opacity: 0.7; font: TovrelDesign.font.caption }
            }
            Button {
                objectName: "swapNoteGotIt"
                text: guidance.request.texts.panel_my_style_default_note_got_it
                onClicked: guidance.request.dismissSwapNote()
            }
        }
    }

    Rectangle {
        id: voiceBox
        visible: guidance.kind === "voice"
        width: guidance.width
        objectName: guidance.kind === "voice" ? "myStyleVoiceDependencyRow" : ""
        implicitHeight: voiceContent.implicitHeight + 20
        radius: 8
        color: Qt.rgba(1, 0.6, 0, 0.1)
        border.width: 0.5
        border.color: Qt.rgba(1, 0.6, 0, 0.3)
        RowLayout {
            id: voiceContent
            x: 10
            y: 10
            width: voiceBox.width - 20
            spacing: 8
            SymbolIcon { Layout.alignment: Qt.AlignTop; Layout.topMargin: 1; symbol: "person.crop.square.badge.questionmark"; color: "orange" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Label { objectName: "voiceDependencyMessage"; Layout.fillWidth: true; text: guidance.request.voiceDependencyMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap; opacity: 0.7; font: TovrelDesign.font.caption }
                Label { visible: text !== ""; text: guidance.request.voiceDependencyProgress; textFormat: Text.PlainText; opacity: 0.55; font: TovrelDesign.font.micro }
                RowLayout {
                    visible: !guidance.request.voiceLearning
                    spacing: 8
                    Button { objectName: "teachVoice"; text: guidance.request.texts.panel_my_style_teach_button; highlighted: true; onClicked: guidance.request.teachVoice() }
                    Button { objectName: "usePlainReply"; text: guidance.request.texts.panel_my_style_use_plain_reply; onClicked: guidance.request.usePlainReply() }
                }
            }
        }
    }
}
