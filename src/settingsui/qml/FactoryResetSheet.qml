import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The progress of "wipe everything" over the settings window: modal and without a way to
// close it, so the window takes no input while the reset runs. The controller
// (RecoveryController) holds every text and the fraction; a negative fraction is work of
// unknown size.
Popup {
    id: sheet

    required property var controller

    objectName: "factoryResetSheet"
    modal: true
    visible: sheet.controller !== null && sheet.controller.resetRunning
    closePolicy: Popup.NoAutoClose
    padding: 20
    width: Math.min(420, parent ? parent.width - 40 : 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    SystemPalette {
        id: pal
    }

    // The window behind stays visible but dimmed: it takes no input until the relaunch.
    Overlay.modal: Rectangle {
        color: "#33000000"
    }

    background: Rectangle {
        color: pal.window
        radius: 10
        border.width: 0.5
        border.color: TovrelDesign.color.borderStrong
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "resetTitle"
            Layout.fillWidth: true
            text: sheet.controller ? sheet.controller.resetTitle : ""
            font: TovrelDesign.font.h2
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        ProgressBar {
            objectName: "resetProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            indeterminate: !sheet.controller || sheet.controller.resetFraction < 0
            value: sheet.controller ? Math.max(0, sheet.controller.resetFraction) : 0
        }

        Label {
            objectName: "resetDetail"
            Layout.fillWidth: true
            text: sheet.controller ? sheet.controller.resetDetail : ""
            font: TovrelDesign.font.caption
            opacity: 0.8
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
