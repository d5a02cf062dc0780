pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The decision about a finished rewrite: the text against the rewrite word by word (removed
// runs struck through in red, added ones underlined in green) with a legend, Keep and Apply.
// Return applies; Escape, or any other dismissal, keeps. Open while `sheet` is set.
Dialog {
    id: dialog

    // The comparison to show (ScratchpadDiffSheet), or null.
    property var sheet: null
    readonly property var texts: dialog.sheet ? dialog.sheet.texts : ({})
    property bool chosen: false

    signal applyChosen()
    signal keepChosen()

    objectName: "diffSheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.max(640, Math.min(820, parent.width - 40))
    height: Math.max(480, Math.min(620, parent.height - 40))

    // The scratchpad behind it waits for the decision.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.22) }

    onSheetChanged: {
        if (dialog.sheet) {
            dialog.chosen = false
            dialog.open()
        } else if (dialog.visible) {
            dialog.chosen = true
            dialog.close()
        }
    }
    onClosed: {
        if (!dialog.chosen) {
            dialog.chosen = true
            dialog.keepChosen()
        }
    }

    function choose(apply: bool) {
        if (dialog.chosen)
            return
        dialog.chosen = true
        if (apply)
            dialog.applyChosen()
        else
            dialog.keepChosen()
    }

    // One legend entry: the sample struck through or underlined in its colour, then its label.
    component LegendEntry: RowLayout {
        id: entry
        property color tint
        property bool strike
        property string label
        property string sample
        spacing: 4
        Label {
            text: entry.sample
            textFormat: Text.PlainText
            color: entry.tint
            font: TovrelDesign.font.caption
            Rectangle {
                width: parent.width
                height: 1
                y: entry.strike ? Math.round(parent.height / 2) : parent.height - 2
                color: Qt.rgba(entry.tint.r, entry.tint.g, entry.tint.b, 0.6)
            }
        }
        Label {
            text: entry.label
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            color: "#8e8e93"
        }
    }

    FocusScope {
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: dialog.choose(true)
        Keys.onEnterPressed: dialog.choose(true)

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12
                Label {
                    objectName: "diffTitle"
                    text: dialog.texts.title ?? ""
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.h2
                    Accessible.role: Accessible.Heading
                }
                Item { Layout.fillWidth: true }
                LegendEntry {
                    objectName: "legendRemoved"
                    tint: "#e53935"
                    strike: true
                    sample: dialog.texts.sample ?? ""
                    label: dialog.texts.removed ?? ""
                }
                LegendEntry {
                    objectName: "legendAdded"
                    tint: "#2e9d4f"
                    strike: false
                    sample: dialog.texts.sample ?? ""
                    label: dialog.texts.added ?? ""
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

            ScrollView {
                id: scroller
                objectName: "diffScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: scroller.availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                Loader {
                    id: diffLoader
                    x: 16
                    y: 16
                    width: scroller.availableWidth - 32
                    height: diffLoader.implicitHeight + 16
                    active: dialog.sheet !== null
                    Component.onCompleted: diffLoader.reload()
                    onActiveChanged: diffLoader.reload()
                    function reload() {
                        if (diffLoader.active)
                            diffLoader.setSource("qrc:/qt/qml/Quorvane/Panel/InlineDiffView.qml", { source: dialog.sheet })
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 8
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "diffKeep"
                    text: dialog.texts.keep ?? ""
                    onClicked: dialog.choose(false)
                }
                Button {
                    objectName: "diffApply"
                    text: dialog.texts.apply ?? ""
                    highlighted: true
                    onClicked: dialog.choose(true)
                }
            }
        }
    }
}
