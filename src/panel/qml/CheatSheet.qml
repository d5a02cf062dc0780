pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The keyboard cheat sheet's content: the panel's shortcuts in this desktop's names.
ColumnLayout {
    id: sheet

    required property var view

    objectName: "cheatSheet"
    width: 320
    spacing: 8

    Label {
        Layout.bottomMargin: 4
        text: sheet.view.texts.panel_cheatsheet_title
        textFormat: Text.PlainText
        font: TovrelDesign.font.h2
    }

    Repeater {
        model: sheet.view.cheatSheetRows

        ColumnLayout {
            id: line

            required property var modelData

            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Rectangle {
                    implicitWidth: Math.max(60, keys.implicitWidth + 12)
                    implicitHeight: keys.implicitHeight + 4
                    radius: 4
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.15)

                    Label {
                        id: keys
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.modelData.shortcut
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pointSize: TovrelDesign.font.caption.pointSize
                        font.weight: Font.Medium
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: line.modelData.label
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                }
            }

            Rectangle {
                visible: line.modelData.separatorAfter
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
        }
    }
}
