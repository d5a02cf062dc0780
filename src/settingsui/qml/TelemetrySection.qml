pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The telemetry switch, its help, and the audit sheet of every event recorded for sending.
ColumnLayout {
    id: section

    required property var telemetry

    objectName: "telemetrySection"
    Layout.fillWidth: true
    spacing: 8

    Switch {
        objectName: "telemetrySwitch"
        text: qsTrId("telemetry.toggle")
        checked: section.telemetry.optedIn
        onToggled: section.telemetry.optedIn = checked
    }
    Label {
        Layout.fillWidth: true
        text: qsTrId("telemetry.help")
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }
    Button {
        objectName: "showAudit"
        text: qsTrId("telemetry.show_audit")
        onClicked: section.telemetry.showAudit = true
    }

    Popup {
        id: sheet
        objectName: "telemetryAuditSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: section.telemetry.showAudit
        width: Math.max(540, implicitWidth)
        height: Math.max(420, Math.min(implicitHeight, parent ? parent.height - 40 : 600))
        padding: 16
        onClosed: section.telemetry.showAudit = false

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: qsTrId("telemetry.audit_title")
                    font: TovrelDesign.font.bodyEmph
                }
                Button {
                    text: qsTrId("privacy.close")
                    onClicked: sheet.close()
                }
            }
            Label {
                objectName: "auditStatus"
                Layout.fillWidth: true
                text: section.telemetry.statusText
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                opacity: 0.7
                wrapMode: Text.Wrap
            }
            ListView {
                objectName: "auditList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 200
                clip: true
                spacing: 6
                model: section.telemetry.auditRows
                ScrollBar.vertical: ScrollBar {}

                delegate: Rectangle {
                    id: row

                    required property var modelData

                    width: ListView.view.width
                    implicitHeight: rowLines.implicitHeight + 12
                    radius: 6
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.06)

                    ColumnLayout {
                        id: rowLines
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 2

                        RowLayout {
                            spacing: 8

                            Label {
                                text: row.modelData.time
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.caption
                                opacity: 0.7
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.bodyEmph
                                elide: Text.ElideRight
                            }
                            SymbolIcon {
                                id: mark
                                objectName: row.modelData.sent ? "sentMark" : "unsentMark"
                                symbol: row.modelData.sent ? "checkmark.circle.fill" : "clock"
                                size: 14
                                color: row.modelData.sent ? "#2e9d4f" : palette.windowText

                                HoverHandler {
                                    id: hover
                                }
                                ToolTip.visible: hover.hovered
                                ToolTip.text: row.modelData.hover
                            }
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            text: row.modelData.preview
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: "monospace"
                            font.pixelSize: 11
                            color: palette.windowText
                        }
                    }
                }
            }
            Button {
                objectName: "clearAudit"
                text: qsTrId("telemetry.audit_clear")
                onClicked: section.telemetry.clearAudit()
            }
        }
    }
}
