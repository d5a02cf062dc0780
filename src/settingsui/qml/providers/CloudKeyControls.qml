import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The opened card of a cloud provider: where to get a key, the key itself, which key is
// stored, the model, and save, test, remove and make active.
ColumnLayout {
    id: root

    SystemPalette { id: sysPalette }

    required property var card

    spacing: 8

    RowLayout {
        spacing: 8
        Button {
            objectName: "getKeyButton"
            text: qsTrId("settings.signin_create_key")
            highlighted: true
            palette.highlight: root.card.brandColor
            onClicked: root.card.openKeyPage()
        }
        Button {
            objectName: "pasteButton"
            text: qsTrId("settings.paste_clipboard")
            onClicked: root.card.paste()
        }
    }

    SecureKeyField {
        objectName: "keyField"
        placeholderText: qsTrId("settings.api_key")
        Layout.fillWidth: true
        text: root.card.keyText
        onTextEdited: root.card.keyText = text
        // Save is the default button, once the stored key has been read.
        onAccepted: if (root.card.canSave) root.card.save()
    }

    RowLayout {
        objectName: "storedRow"
        visible: root.card.preview !== ""
        spacing: 6
        Text {
            text: qsTrId("providers.stored_label")
            textFormat: Text.PlainText
            font.pointSize: 10
            color: sysPalette.placeholderText
        }
        Text {
            objectName: "preview"
            text: root.card.preview
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pointSize: 10
        }
        SymbolIcon {
            size: 12
            visible: root.card.warning !== ""
            symbol: "exclamationmark.triangle.fill"
            color: "#ff9500"
        }
        Text {
            objectName: "warning"
            visible: root.card.warning !== ""
            Layout.fillWidth: true
            text: root.card.warning
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: "#ff9500"
        }
    }

    ColumnLayout {
        spacing: 4
        property bool open: false
        id: advanced
        ToolButton {
            objectName: "advancedToggle"
            text: (advanced.open ? "\u25be " : "\u25b8 ") + qsTrId("providers.advanced")
            font.pointSize: 10
            onClicked: advanced.open = !advanced.open
        }
        ModelField {
            visible: advanced.open
            card: root.card
            Layout.fillWidth: true
        }
        Text {
            visible: advanced.open
            text: root.card.defaultModelLabel
            textFormat: Text.PlainText
            font.pointSize: 9
            color: sysPalette.placeholderText
        }
    }

    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        Button {
            objectName: "saveButton"
            text: qsTrId("settings.save")
            highlighted: true
            enabled: root.card.canSave
            onClicked: root.card.save()
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: 14
                height: 14
                visible: root.card.saving
                running: visible
            }
        }
        Button {
            objectName: "testButton"
            enabled: root.card.canTest
            onClicked: root.card.test()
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
                    opacity: enabled ? 1 : 0.4
                }
            }
            Accessible.name: qsTrId("settings.save_and_test")
        }
        Button {
            objectName: "removeButton"
            enabled: !root.card.removing
            onClicked: root.card.remove()
            contentItem: RowLayout {
                spacing: 4
                BusyIndicator {
                    visible: root.card.removing
                    running: visible
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                Text {
                    text: qsTrId("settings.remove")
                    textFormat: Text.PlainText
                    color: "#ff3b30"
                }
            }
            Accessible.name: qsTrId("settings.remove")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "makeActiveButton"
            visible: !root.card.active
            text: qsTrId("providers.make_active")
            onClicked: root.card.makeActive()
        }
    }

    StatusRow {
        objectName: "statusRow"
        visible: root.card.hasStatus
        ok: root.card.statusOk
        text: root.card.statusText
        Layout.fillWidth: true
    }
}
