import QtQuick
import QtQuick.Controls

// A confirmation with a destructive and a cancel button; `answered` tells which was chosen.
Dialog {
    id: dialog
    property string body: ""
    property string confirmText: ""
    property string cancelText: ""
    signal answered(bool confirmed)

    modal: true
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    Label { text: dialog.body; wrapMode: Text.Wrap; width: Math.min(implicitWidth, 380) }
    footer: DialogButtonBox {
        Button { objectName: "cancel"; text: dialog.cancelText; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button { objectName: "confirm"; text: dialog.confirmText; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                 onClicked: { dialog.answered(true); dialog.close() } }
        onRejected: { dialog.answered(false); dialog.close() }
    }
    onRejected: answered(false)
}
