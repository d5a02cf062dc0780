import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One learned message: its date, length and decision badge, the snippet (four lines at most,
// plain text) and the example and exclusion buttons. Every text and colour is the model's.
Rectangle {
    id: card

    required property string sampleId
    required property string dateText
    required property string wordsText
    required property string snippet
    required property string badgeText
    required property string badgeSymbol
    required property color badgeColor
    required property string exemplarText
    required property string exemplarSymbol
    required property bool exemplarTinted
    required property string excludeText
    required property string excludeSymbol
    required property bool excludeTinted
    required property color fillColor
    required property color outlineColor
    required property real outlineWidth
    required property bool snippetSecondary

    signal exemplarClicked(string sampleId)
    signal excludeClicked(string sampleId)

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: card.fillColor
    border.color: card.outlineColor
    border.width: card.outlineWidth

    SystemPalette { id: pal }

    FontMetrics {
        id: bodyMetrics
        font: TovrelDesign.font.body
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: card.dateText
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                color: "#8e8e93"
            }
            Label {
                text: card.wordsText
                font: TovrelDesign.font.caption
                color: "#8e8e93"
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "badge"
                visible: card.badgeText.length > 0
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: card.badgeSymbol
                    size: 11
                    color: card.badgeColor
                }
                Label {
                    text: card.badgeText
                    font: TovrelDesign.font.micro
                    color: card.badgeColor
                }
            }
        }

        // Selectable, at most four lines.
        TextEdit {
            objectName: "snippet"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, bodyMetrics.lineSpacing * 4)
            clip: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: card.snippet
            font: TovrelDesign.font.body
            color: card.snippetSecondary ? "#8e8e93" : pal.text
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "exemplarButton"
                text: card.exemplarText
                icon.name: Symbols.iconName(card.exemplarSymbol)
                icon.source: Symbols.source(card.exemplarSymbol)
                icon.width: 13
                icon.height: 13
                icon.color: card.exemplarTinted ? "#007aff" : pal.buttonText
                palette.buttonText: card.exemplarTinted ? "#007aff" : pal.buttonText
                onClicked: card.exemplarClicked(card.sampleId)
            }
            Button {
                objectName: "excludeButton"
                text: card.excludeText
                icon.name: Symbols.iconName(card.excludeSymbol)
                icon.source: Symbols.source(card.excludeSymbol)
                icon.width: 13
                icon.height: 13
                icon.color: card.excludeTinted ? "#ff9500" : pal.buttonText
                palette.buttonText: card.excludeTinted ? "#ff9500" : pal.buttonText
                onClicked: card.excludeClicked(card.sampleId)
            }
            Item { Layout.fillWidth: true }
        }
    }
}
