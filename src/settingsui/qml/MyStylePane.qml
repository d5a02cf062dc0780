import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The My Style group: the signature, style learning's progress and controls, then what was
// learned and the voice previews. Every text and decision is the model's; the learned profile,
// account names, status and error texts are shown as plain text.
ColumnLayout {
    id: pane

    required property var model

    readonly property color orange: "#d9822b"
    readonly property color yellow: "#c9a100"

    objectName: "myStylePane"
    Layout.fillWidth: true
    spacing: 18

    component Caption: Label {
        Layout.fillWidth: true
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    component Headline: Label {
        Layout.fillWidth: true
        font: TovrelDesign.font.bodyEmph
        wrapMode: Text.Wrap
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TovrelDesign.color.borderSubtle
    }

    // The signature.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Headline {
            text: qsTrId("mystyle.signature_title")
        }
        Caption {
            text: qsTrId("mystyle.signature_body")
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(100, signatureEditor.implicitHeight)
            Layout.minimumHeight: 100
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(pane.palette.windowText.r, pane.palette.windowText.g,
                                      pane.palette.windowText.b, 0.3)
            }
            TextArea {
                id: signatureEditor
                objectName: "signatureEditor"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.family: "monospace"
                background: null
                text: pane.model.signature
                // Every keystroke is stored; a change from elsewhere comes back through the binding.
                onTextChanged: if (text !== pane.model.signature) pane.model.signature = text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "clearButton"
                text: qsTrId("mystyle.clear")
                onClicked: pane.model.clearSignature()
            }
            Button {
                objectName: "autodetectButton"
                text: qsTrId("mystyle.autodetect")
                onClicked: pane.model.autoDetect()
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                objectName: "signatureStats"
                text: pane.model.signatureStats
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                opacity: 0.7
            }
        }
    }

    Divider {}

    // Style learning.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Headline {
            text: qsTrId("mystyle.indexing_section_title")
        }

        ColumnLayout {
            objectName: "runningView"
            Layout.fillWidth: true
            visible: pane.model.running
            spacing: 8

            RowLayout {
                spacing: 10
                ProgressBar {
                    objectName: "progressBar"
                    Layout.preferredWidth: 220
                    Layout.maximumWidth: 220
                    from: 0
                    to: pane.model.progressMaximum
                    value: pane.model.progressValue
                }
                Label {
                    objectName: "progressCounter"
                    text: pane.model.counterText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
            }
            Label {
                objectName: "statusText"
                Layout.fillWidth: true
                visible: text.length > 0
                text: pane.model.statusText
                textFormat: Text.PlainText
                font: TovrelDesign.font.micro
                wrapMode: Text.Wrap
                color: pane.model.statusWarns ? pane.yellow : pane.palette.windowText
                opacity: pane.model.statusWarns ? 1 : 0.7
            }
            Button {
                objectName: "stopButton"
                text: qsTrId("settings.reindex_stop")
                onClicked: pane.model.stopReindex()
            }
        }

        ColumnLayout {
            objectName: "idleView"
            Layout.fillWidth: true
            visible: !pane.model.running
            spacing: 8

            RowLayout {
                spacing: 8
                Button {
                    objectName: "reindexButton"
                    text: qsTrId("settings.reindex_now")
                    highlighted: true
                    onClicked: pane.model.reindexNow()
                }
                Label {
                    objectName: "lastIndexed"
                    visible: text.length > 0
                    text: pane.model.lastIndexedText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                }
            }
            Label {
                objectName: "optionsLink"
                text: qsTrId("mystyle.indexing_more_options")
                font: TovrelDesign.font.caption
                color: TovrelDesign.color.brandBlue
                Accessible.role: Accessible.Link
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pane.model.showIndexingOptions()
                }
            }
            RowLayout {
                objectName: "errorRow"
                Layout.fillWidth: true
                Layout.topMargin: 2
                visible: pane.model.showError
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    size: 12
                    color: pane.orange
                }
                Label {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: pane.model.errorText
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: pane.orange
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Divider {}

    StyleProfilePreview {
        objectName: "profilePreview"
        model: pane.model.profile
    }

    VoicePreviewSection {
        objectName: "voicePreviews"
        model: pane.model.voice
    }
}
