pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// Everything on the voice studio page, top to bottom: the header, learning from sent mail,
// then (with a learned account) the account row, the voice controls, the phrases never to
// use, the sample cards and the preview, or else the empty state; the error line last. Every
// text and decision is the model's; mail text, phrases, account names and greetings are
// plain text.
ColumnLayout {
    id: root

    required property var model
    readonly property var learning: root.model.learning

    readonly property color secondary: "#8e8e93"
    readonly property color orange: "#ff9500"

    spacing: 16

    SystemPalette { id: pal }

    // The card look: the card tint, outlined by a hairline.
    component CardBox: Rectangle {
        radius: 8
        color: TovrelDesign.color.bgCard
        border.width: 0.5
        border.color: TovrelDesign.color.borderSubtle
    }

    // A section's title and its caption.
    component SectionHeader: ColumnLayout {
        id: sectionHeader
        property string title
        property string detail
        spacing: 3
        Label {
            text: sectionHeader.title
            font: TovrelDesign.font.h2
            Accessible.role: Accessible.Heading
        }
        Label {
            Layout.fillWidth: true
            text: sectionHeader.detail
            font: TovrelDesign.font.caption
            color: root.secondary
            wrapMode: Text.Wrap
        }
    }

    // A warning in orange, wrapping as it needs, its symbol before the first line.
    component WarningLine: Label {
        id: warning
        leftPadding: 18
        font: TovrelDesign.font.caption
        color: root.orange
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        SymbolIcon {
            y: 2
            symbol: "exclamationmark.triangle.fill"
            size: 12
            color: warning.color
        }
    }

    // Header: the title with its symbol in the brand gradient, the subtitle and the
    // local-only note.
    ColumnLayout {
        id: header
        Layout.fillWidth: true
        spacing: 5

        RowLayout {
            spacing: 8
            Image {
                objectName: "brandSymbol"
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                source: root.model.brandSymbol
                sourceSize.width: 44
                sourceSize.height: 44
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.ignored: true
            }
            Label {
                objectName: "voiceTitle"
                text: root.model.texts.title
                font: TovrelDesign.font.h1
                Accessible.role: Accessible.Heading
            }
        }
        Label {
            Layout.fillWidth: true
            text: root.model.texts.subtitle
            font: TovrelDesign.font.body
            color: root.secondary
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "lock.fill"
                size: 11
                color: root.secondary
            }
            Label {
                text: root.model.texts.localOnly
                font: TovrelDesign.font.caption
                color: root.secondary
            }
        }
    }

    // Learning from sent mail.
    CardBox {
        objectName: "learningCard"
        Layout.fillWidth: true
        implicitHeight: learningColumn.implicitHeight + 28

        ColumnLayout {
            id: learningColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8

            Label {
                text: root.model.texts.learningTitle
                font: TovrelDesign.font.h2
            }
            Label {
                Layout.fillWidth: true
                text: root.model.texts.learningBody
                font: TovrelDesign.font.caption
                color: root.secondary
                wrapMode: Text.Wrap
            }

            // Running.
            RowLayout {
                objectName: "learningProgressRow"
                visible: root.learning.running
                spacing: 10
                BusyIndicator {
                    objectName: "learningSpinner"
                    visible: root.learning.indeterminate
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                Label {
                    objectName: "learningStatus"
                    visible: root.learning.indeterminate
                    text: root.learning.statusLine
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: root.secondary
                }
                ProgressBar {
                    objectName: "learningBar"
                    visible: !root.learning.indeterminate
                    Layout.preferredWidth: 240
                    Layout.maximumWidth: 240
                    from: 0
                    to: root.learning.progressMaximum
                    value: root.learning.progressValue
                }
                Label {
                    objectName: "learningCounter"
                    visible: !root.learning.indeterminate
                    text: root.learning.counterText
                    font: TovrelDesign.font.captionDigits
                    color: root.secondary
                }
            }
            Label {
                objectName: "learningSentence"
                Layout.fillWidth: true
                visible: root.learning.running && text.length > 0
                text: root.learning.sentenceText
                textFormat: Text.PlainText
                font.pointSize: TovrelDesign.font.micro.pointSize
                font.italic: true
                color: Qt.rgba(0.56, 0.56, 0.58, 0.7)
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Button {
                objectName: "stopButton"
                visible: root.learning.running
                text: root.model.texts.reindexStop
                onClicked: root.learning.stop()
            }

            // Idle.
            RowLayout {
                visible: !root.learning.running
                spacing: 10
                Button {
                    objectName: "reindexButton"
                    text: root.model.texts.reindexNow
                    highlighted: true
                    onClicked: root.learning.start()
                }
                Label {
                    objectName: "lastIndexed"
                    visible: text.length > 0
                    text: root.learning.lastIndexedText
                    font: TovrelDesign.font.caption
                    color: root.secondary
                }
            }

            WarningLine {
                objectName: "learningError"
                Layout.fillWidth: true
                visible: root.learning.hasError
                text: root.learning.errorText
            }
        }
    }

    // No account learned yet.
    TovrelCard {
        objectName: "emptyState"
        visible: !root.model.hasAccounts
        Layout.fillWidth: true
        cornerRadius: 8
        implicitHeight: emptyColumn.implicitHeight + 28

        ColumnLayout {
            id: emptyColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 6
            Label {
                text: root.model.texts.noAccountsTitle
                font: TovrelDesign.font.h2
            }
            Label {
                Layout.fillWidth: true
                text: root.model.texts.noAccountsBody
                font: TovrelDesign.font.body
                color: root.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    // The account row.
    RowLayout {
        objectName: "accountRow"
        visible: root.model.hasAccounts
        Layout.fillWidth: true
        spacing: 10
        Label {
            text: root.model.texts.accountLabel
            font: TovrelDesign.font.bodyEmph
        }
        TextEdit {
            objectName: "accountName"
            visible: !root.model.showsAccountMenu
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: root.model.selectedDisplayName
            font: TovrelDesign.font.body
            color: pal.text
        }
        ComboBox {
            objectName: "accountMenu"
            visible: root.model.showsAccountMenu
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            model: root.model.accounts
            textRole: "displayName"
            valueRole: "accountID"
            currentIndex: root.model.selectedIndex
            onActivated: (index) => root.model.chooseAccountAt(index)
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "messagesLearned"
            text: root.model.messagesLearnedText
            font: TovrelDesign.font.caption
            color: root.secondary
        }
    }

    // The voice controls.
    CardBox {
        objectName: "controlsCard"
        visible: root.model.hasAccounts
        Layout.fillWidth: true
        implicitHeight: controlsColumn.implicitHeight + 28

        ColumnLayout {
            id: controlsColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12

            SectionHeader {
                Layout.fillWidth: true
                title: root.model.texts.controlsTitle
                detail: root.model.texts.controlsBody
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Label {
                    text: root.model.texts.preferredGreeting
                    font: TovrelDesign.font.bodyEmph
                }
                TextField {
                    objectName: "greetingField"
                    Layout.fillWidth: true
                    placeholderText: root.model.texts.greetingPlaceholder
                    text: root.model.greetingDraft
                    onTextEdited: root.model.greetingDraft = text
                    onActiveFocusChanged: root.model.greetingFocused = activeFocus
                    onAccepted: root.model.commitGreeting()
                }
            }
            VoiceDimensionControl {
                objectName: "brevityControl"
                Layout.fillWidth: true
                title: root.model.texts.brevity
                minimumLabel: root.model.texts.moreDetailed
                maximumLabel: root.model.texts.moreConcise
                learnedDefaultText: root.model.texts.learnedDefault
                value: root.model.brevity
                onMoved: (position) => root.model.moveBrevity(position)
            }
            VoiceDimensionControl {
                objectName: "directnessControl"
                Layout.fillWidth: true
                title: root.model.texts.directness
                minimumLabel: root.model.texts.softer
                maximumLabel: root.model.texts.moreDirect
                learnedDefaultText: root.model.texts.learnedDefault
                value: root.model.directness
                onMoved: (position) => root.model.moveDirectness(position)
            }
            VoiceDimensionControl {
                objectName: "warmthControl"
                Layout.fillWidth: true
                title: root.model.texts.warmth
                minimumLabel: root.model.texts.moreReserved
                maximumLabel: root.model.texts.warmer
                learnedDefaultText: root.model.texts.learnedDefault
                value: root.model.warmth
                onMoved: (position) => root.model.moveWarmth(position)
            }
        }
    }

    // Phrases never to use.
    CardBox {
        objectName: "neverUseCard"
        visible: root.model.hasAccounts
        Layout.fillWidth: true
        implicitHeight: phrasesColumn.implicitHeight + 28

        ColumnLayout {
            id: phrasesColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8

            SectionHeader {
                Layout.fillWidth: true
                title: root.model.texts.neverUseTitle
                detail: root.model.texts.neverUseBody
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: phraseField
                    objectName: "phraseField"
                    Layout.fillWidth: true
                    placeholderText: root.model.texts.neverUsePlaceholder
                    onAccepted: { root.model.addNeverUsePhrase(text); clear() }
                }
                Button {
                    objectName: "addPhraseButton"
                    text: root.model.texts.addPhrase
                    enabled: !root.model.isBlankPhrase(phraseField.text)
                    onClicked: { root.model.addNeverUsePhrase(phraseField.text); phraseField.clear() }
                }
            }
            Repeater {
                model: root.model.neverUsePhrases
                delegate: RowLayout {
                    id: phraseRow
                    required property string modelData
                    objectName: "phraseRow"
                    Layout.fillWidth: true
                    spacing: 8
                    SymbolIcon {
                        Layout.alignment: Qt.AlignVCenter
                        symbol: "nosign"
                        size: 13
                        color: root.orange
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        readOnly: true
                        selectByMouse: true
                        clip: true
                        textFormat: TextEdit.PlainText
                        text: phraseRow.modelData
                        font: TovrelDesign.font.body
                        color: pal.text
                    }
                    ToolButton {
                        objectName: "removePhraseButton"
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 26
                        implicitHeight: 26
                        padding: 4
                        icon.name: Symbols.iconName("xmark.circle.fill")
                        icon.source: Symbols.source("xmark.circle.fill")
                        icon.color: root.secondary
                        icon.width: 14
                        icon.height: 14
                        Accessible.name: root.model.texts.remove
                        ToolTip.text: root.model.texts.remove
                        ToolTip.visible: hovered
                        onClicked: root.model.removeNeverUsePhrase(phraseRow.modelData)
                    }
                }
            }
        }
    }

    // The learned messages.
    ColumnLayout {
        objectName: "examples"
        visible: root.model.hasAccounts
        Layout.fillWidth: true
        spacing: 8

        SectionHeader {
            Layout.fillWidth: true
            title: root.model.texts.samplesTitle
            detail: root.model.texts.samplesBody
        }
        BusyIndicator {
            objectName: "samplesSpinner"
            visible: root.model.showsSamplesSpinner
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            objectName: "samplesEmpty"
            visible: root.model.showsSamplesEmpty
            text: root.model.texts.samplesEmpty
            font: TovrelDesign.font.body
            color: root.secondary
        }
        Repeater {
            model: root.model.sampleCards
            delegate: VoiceSampleCard {
                objectName: "sampleCard"
                Layout.fillWidth: true
                onExemplarClicked: (sampleId) => root.model.toggleExemplar(sampleId)
                onExcludeClicked: (sampleId) => root.model.toggleExcluded(sampleId)
            }
        }
    }

    // The preview.
    ColumnLayout {
        objectName: "preview"
        visible: root.model.hasAccounts
        Layout.fillWidth: true
        spacing: 8

        SectionHeader {
            Layout.fillWidth: true
            title: root.model.texts.previewTitle
            detail: root.model.texts.previewBody
        }
        Button {
            objectName: "previewButton"
            text: root.model.texts.previewButton
            highlighted: true
            enabled: !root.model.isGeneratingPreview
            onClicked: root.model.generatePreview()
        }
        RowLayout {
            objectName: "previewProgress"
            visible: root.model.isGeneratingPreview
            spacing: 8
            BusyIndicator {
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Label {
                text: root.model.texts.previewLoading
                font: TovrelDesign.font.caption
                color: root.secondary
            }
        }
        CardBox {
            objectName: "previewCard"
            visible: !root.model.isGeneratingPreview && root.model.previewText.length > 0
            Layout.fillWidth: true
            implicitHeight: previewTextItem.implicitHeight + 24
            TextEdit {
                id: previewTextItem
                objectName: "previewText"
                anchors.fill: parent
                anchors.margins: 12
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: root.model.previewText
                font: TovrelDesign.font.body
                color: pal.text
            }
        }
    }

    // The page's message line.
    WarningLine {
        objectName: "errorLine"
        Layout.fillWidth: true
        visible: root.model.hasError
        text: root.model.errorMessage
    }
}
