pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The demonstration: what a few typed keywords become, three fixed examples that call no
// model. The examples are English in every language; keywords and replies can be selected.
ColumnLayout {
    id: root

    required property var viewModel

    spacing: 14

    SystemPalette { id: sysPalette }

    Label {
        text: qsTrId("onb.demo_title")
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        text: qsTrId("onb.demo_body")
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "previewCapsule"
        implicitWidth: previewRow.implicitWidth + 16
        implicitHeight: previewRow.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(1.0, 0.58, 0.0, 0.12)
        border.width: 0.5
        border.color: Qt.rgba(1.0, 0.58, 0.0, 0.3)
        // Read as one element: the symbol and the words together.
        Accessible.role: Accessible.StaticText
        Accessible.name: previewText.text
        RowLayout {
            id: previewRow
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon { symbol: "eye.trianglebadge.exclamationmark"; size: 12; color: "#ff9500" }
            Label {
                id: previewText
                text: qsTrId("onb.demo_preview_label")
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: "#ff9500"
                Accessible.ignored: true
            }
        }
    }

    Repeater {
        model: root.viewModel.demoPairs

        Rectangle {
            id: card
            required property var modelData
            objectName: "demoCard"
            Layout.fillWidth: true
            implicitHeight: cardColumn.implicitHeight + 24
            radius: 9
            color: Qt.rgba(0.5, 0.5, 0.5, 0.07)
            border.width: 0.5
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.18)

            ColumnLayout {
                id: cardColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 8

                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Label {
                        text: qsTrId("onb.demo_keywords_label")
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        opacity: 0.5
                    }
                    TextEdit {
                        objectName: "demoKeywords"
                        text: card.modelData.keywords
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: sysPalette.windowText
                        selectionColor: sysPalette.highlight
                        Layout.fillWidth: true
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
                }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Label {
                        text: qsTrId("onb.demo_reply_label")
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        opacity: 0.5
                    }
                    TextEdit {
                        objectName: "demoReply"
                        text: card.modelData.reply
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 12
                        color: sysPalette.windowText
                        selectionColor: sysPalette.highlight
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    ColumnLayout {
        spacing: 6
        Layout.topMargin: 2
        Layout.fillWidth: true
        Repeater {
            model: [["info.circle", qsTrId("onb.demo_preview_caption")],
                    ["globe", qsTrId("onb.demo_language_note")],
                    ["signature", qsTrId("onb.demo_signature_note")]]
            RowLayout {
                id: footnote
                required property var modelData
                objectName: "demoFootnote"
                spacing: 6
                opacity: 0.7
                Layout.fillWidth: true
                SymbolIcon { symbol: footnote.modelData[0]; size: 11; Layout.alignment: Qt.AlignTop }
                Label {
                    text: footnote.modelData[1]
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
