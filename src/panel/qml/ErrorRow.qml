pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The last error, as plain selectable text, with at most one button that fixes it.
Rectangle {
    id: row

    required property var view
    readonly property var ctx: row.view.context
    readonly property bool shown: row.ctx.showErrorRow

    objectName: "errorRow"
    width: parent ? parent.width : implicitWidth
    visible: row.shown
    implicitHeight: row.shown ? content.implicitHeight + 16 : 0
    radius: 8
    color: Qt.rgba(0.9, 0.1, 0.1, 0.08)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        SymbolIcon { symbol: "exclamationmark.triangle.fill"; size: 12; color: "#d42a2a" }
        TextEdit {
            objectName: "errorText"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: row.ctx.lastError
            font: TovrelDesign.font.caption
            color: "#d42a2a"
        }
        Button {
            objectName: "errorRecovery"
            visible: row.ctx.recoveryTitle !== ""
            text: row.ctx.recoveryTitle
            font: TovrelDesign.font.caption
            onClicked: row.ctx.runRecovery()
        }
    }
}
