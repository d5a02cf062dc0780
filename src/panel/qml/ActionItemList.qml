pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The answer's action items as a read-only bullet list, growing with the stream: each line
// is plain, selectable text. Only the rows in sight have delegates, so a long answer costs
// the same per frame as a short one; while the answer streams the newest row stays in sight.
ListView {
    id: list

    required property var view
    readonly property var items: list.view.actionItems
    // The most the list grows to before it scrolls.
    property real maximumHeight: 296

    objectName: "actionItemList"
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.min(list.maximumHeight, list.contentHeight + list.topMargin + list.bottomMargin)
    height: implicitHeight
    topMargin: 12
    bottomMargin: 12
    leftMargin: 12
    rightMargin: 12
    spacing: 6
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Rows are laid out as they come into sight, not ahead of it, and the rows that leave
    // it are used again for those that come in: following a fast stream makes no new items.
    cacheBuffer: 0
    reuseItems: true
    model: list.items.lines
    ScrollBar.vertical: ScrollBar {}

    // Follows the newest row while the answer streams, and shows the last one when it ends.
    readonly property bool follows: list.view.output.streaming
    onCountChanged: if (list.follows) list.positionViewAtEnd()
    onFollowsChanged: if (!list.follows) Qt.callLater(list.positionViewAtEnd)

    delegate: Item {
        id: line

        required property string text
        required property int index

        objectName: "actionItemLine." + line.index
        width: list.width - list.leftMargin - list.rightMargin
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
