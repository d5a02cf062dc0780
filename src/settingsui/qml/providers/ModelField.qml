import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The model name of a provider: the override as typed (an empty one included), else the
// default. Every edit is stored at once.
RowLayout {
    id: root

    SystemPalette { id: sysPalette }

    required property var card
    // Return probes the local server again.
    property bool refreshOnReturn: false

    spacing: 6

    Text {
        text: qsTrId("providers.model_label")
        textFormat: Text.PlainText
        font.pointSize: 10
        color: sysPalette.placeholderText
    }
    TextField {
        objectName: "modelField"
        Layout.fillWidth: true
        text: root.card.modelText
        placeholderText: qsTrId("providers.model_placeholder")
        font.pointSize: 10
        onTextEdited: root.card.modelText = text
        onAccepted: if (root.refreshOnReturn) root.card.refresh()
    }
}
