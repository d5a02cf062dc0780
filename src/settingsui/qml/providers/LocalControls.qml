import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The opened card of a provider on this machine: its readiness, then per kind the set-up
// button, the server address, the local server's optional key and model, the test and make
// active. Addresses are stored as typed; the loopback rule applies where they are used.
ColumnLayout {
    id: root

    SystemPalette { id: sysPalette }

    required property var card

    readonly property string kind: card.kind

    spacing: 8

    ReadinessRow {
        card: root.card
        Layout.fillWidth: true
    }

    // The on-device model.
    RowLayout {
        visible: root.kind === "apple"
        spacing: 8
        Button {
            objectName: "openSettingsButton"
            text: qsTrId("providers.apple_open_settings")
            highlighted: true
            palette.highlight: root.card.brandColor
            onClicked: root.card.openKeyPage()
        }
        Item { Layout.fillWidth: true }
        Button {
            visible: !root.card.active
            text: qsTrId("providers.make_active")
            onClicked: root.card.makeActive()
        }
    }

    RowLayout {
        visible: root.kind !== "apple"
        spacing: 6
        Layout.fillWidth: true
        Text {
            text: qsTrId("providers.ollama_url_label")
            textFormat: Text.PlainText
            font.pointSize: 10
            color: sysPalette.placeholderText
        }
        TextField {
            objectName: "urlField"
            Layout.fillWidth: true
            text: root.card.baseURL
            placeholderText: root.kind === "ollama" ? "http://127.0.0.1:11434" : "http://127.0.0.1:8000"
            font.family: "monospace"
            font.pointSize: 10
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            onTextEdited: root.card.baseURL = text
            onAccepted: root.card.refresh()
        }
    }

    // Ollama's buttons.
    RowLayout {
        visible: root.kind === "ollama"
        spacing: 8
        Layout.fillWidth: true
        Button {
            text: qsTrId("providers.ollama_install")
            highlighted: true
            palette.highlight: root.card.brandColor
            onClicked: root.card.openKeyPage()
        }
        Button {
            objectName: "ollamaTestButton"
            // Stays pressable while a test runs.
            onClicked: root.card.test()
            Accessible.name: qsTrId("settings.test")
            contentItem: RowLayout {
                spacing: 4
                BusyIndicator {
                    visible: root.card.busy
                    running: visible
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                Text {
                    text: qsTrId("settings.test")
                    textFormat: Text.PlainText
                    color: sysPalette.buttonText
                }
            }
        }
        Item { Layout.fillWidth: true }
        Button {
            visible: !root.card.active
            text: qsTrId("providers.make_active")
            onClicked: root.card.makeActive()
        }
    }

    // The local OpenAI-compatible server's key and model.
    RowLayout {
        visible: root.kind === "localopenai"
        spacing: 6
        Layout.fillWidth: true
        Text {
            text: qsTrId("providers.localopenai_key_label")
            textFormat: Text.PlainText
            font.pointSize: 10
            color: sysPalette.placeholderText
        }
        SecureKeyField {
            objectName: "keyField"
            placeholderText: qsTrId("settings.api_key")
            Layout.fillWidth: true
            text: root.card.keyText
            onTextEdited: root.card.keyText = text
        }
    }
    ColumnLayout {
        id: advanced
        property bool open: false
        visible: root.kind === "localopenai"
        spacing: 4
        Layout.fillWidth: true
        ToolButton {
            text: (advanced.open ? "\u25be " : "\u25b8 ") + qsTrId("providers.advanced")
            onClicked: advanced.open = !advanced.open
        }
        ModelField {
            visible: advanced.open
            card: root.card
            refreshOnReturn: true
            Layout.fillWidth: true
        }
        Text {
            visible: advanced.open
            Layout.fillWidth: true
            text: qsTrId("providers.localopenai_model_hint")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 9
            color: sysPalette.placeholderText
        }
    }
    RowLayout {
        visible: root.kind === "localopenai"
        spacing: 8
        Layout.fillWidth: true
        Button {
            objectName: "localSaveButton"
            text: qsTrId("settings.save")
            enabled: root.card.canSave
            onClicked: root.card.save()
        }
        Button {
            objectName: "localTestButton"
            enabled: root.card.canTest
            onClicked: root.card.test()
            Accessible.name: qsTrId("settings.save_and_test")
            contentItem: RowLayout {
                spacing: 4
                BusyIndicator {
                    visible: root.card.busy
                    running: visible
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                Text {
                    text: qsTrId("settings.save_and_test")
                    textFormat: Text.PlainText
                    color: sysPalette.buttonText
                }
            }
        }
        Button {
            enabled: !root.card.removing
            onClicked: root.card.remove()
            Accessible.name: qsTrId("settings.remove")
            contentItem: Text {
                text: qsTrId("settings.remove")
                textFormat: Text.PlainText
                color: "#ff3b30"
            }
        }
        Item { Layout.fillWidth: true }
        Button {
            visible: !root.card.active
            text: qsTrId("providers.make_active")
            onClicked: root.card.makeActive()
        }
    }

    StatusRow {
        objectName: "statusRow"
        // The on-device card never shows one.
        visible: root.kind !== "apple" && root.card.hasStatus
        ok: root.card.statusOk
        text: root.card.statusText
        Layout.fillWidth: true
    }
}
