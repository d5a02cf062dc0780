import QtQuick
import QtQuick.Controls

// A key field that never shows its text: masked, nothing copied or cut out of it, no
// suggestions. The one field for API keys, in the settings window and in onboarding. Assistive technologies would read a text field's real text even when it is
// masked, so the field itself is hidden from them and a stand-in beside it, which knows only
// the mask, takes its place.
Item {
    id: root

    property alias text: input.text
    readonly property alias displayText: input.displayText
    property alias placeholderText: input.placeholderText

    signal textEdited()
    signal accepted()

    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight

    TextField {
        id: input
        objectName: "keyInput"
        anchors.fill: parent
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        selectByMouse: true
        persistentSelection: false
        Accessible.ignored: true
        onTextEdited: root.textEdited()
        onAccepted: root.accepted()

        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut))
                event.accepted = true
        }
    }

    Item {
        objectName: "accessibleKeyField"
        anchors.fill: parent
        Accessible.role: Accessible.EditableText
        Accessible.name: input.placeholderText
        Accessible.description: input.displayText
        Accessible.passwordEdit: true
        Accessible.editable: true
        Accessible.focusable: true
        Accessible.focused: input.activeFocus
    }
}
