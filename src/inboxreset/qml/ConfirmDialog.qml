import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A confirmation with a destructive and a cancel button; `answered` tells which was chosen.
// Escape cancels; the destructive button is never the default, so Return alone does not
// confirm.
Dialog {
    id: dialog
    property string body: ""
    property string confirmText: ""
    property string cancelText: ""
    signal answered(bool confirmed)

    modal: true
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    // The body is measured apart from its label, so that the label's wrapping never feeds back
    // into the dialog's width.
    contentWidth: Math.min(Math.ceil(bodyMetrics.advanceWidth), 380)
    Label { id: bodyLabel; text: dialog.body; wrapMode: Text.Wrap; width: dialog.contentWidth }
    TextMetrics { id: bodyMetrics; font: bodyLabel.font; text: dialog.body }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancel"
            Layout.bottomMargin: 12
            text: dialog.cancelText
            onClicked: dialog.reject()
        }
        Button {
            objectName: "confirm"
            Layout.rightMargin: 12; Layout.bottomMargin: 12
            text: dialog.confirmText
            palette.buttonText: "#ff3b30"
            onClicked: { dialog.answered(true); dialog.close() }
        }
    }
    onRejected: answered(false)
}
