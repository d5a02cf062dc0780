pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.UI

// The answer's action items as a read-only bullet list, growing with the stream: each line
// is plain, selectable text.
Column {
    id: list

    required property var view
    readonly property var items: list.view.actionItems

    objectName: "actionItemList"
    width: parent ? parent.width : implicitWidth
    padding: 12
    spacing: 6

    Repeater {
        model: list.items.lines

        Item {
            id: line

            required property string text
            required property int index

            objectName: "actionItemLine." + line.index
            width: list.width - list.leftPadding - list.rightPadding
            implicitHeight: lineText.implicitHeight
            height: implicitHeight

            Text {
                id: bullet
                anchors.baseline: lineText.baseline
                text: "\u2022"
                textFormat: Text.PlainText
                font: TovrelDesign.font.body
                color: list.palette.placeholderText
                Accessible.ignored: true
            }
            TextEdit {
                id: lineText
                objectName: "actionItemText"
                x: bullet.implicitWidth + 8
                width: parent.width - x
                readOnly: true
                selectByMouse: true
                persistentSelection: false
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: line.text
                font: TovrelDesign.font.body
                color: list.palette.windowText
            }
        }
    }
}
