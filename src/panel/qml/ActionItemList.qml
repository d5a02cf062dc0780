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
    // Rows are measured as they are made: with rows but none made yet, a sliver of room lets
    // the first one be made, and the list grows from there.
    implicitHeight: Math.min(list.maximumHeight, (list.count > 0 ? Math.max(list.contentHeight, 1) : 0)
                                                 + list.topMargin + list.bottomMargin)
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

    // A streaming answer keeps its newest row in sight, the rows that come with its end
    // included, until the user moves the list.
    readonly property bool streaming: list.view.output.streaming
    property bool pinned: false
    onStreamingChanged: if (list.streaming) list.pinned = true
    onMovementStarted: list.pinned = false
    Component.onCompleted: list.pinned = list.streaming
    // Once per turn of the event loop, after the view has taken in the new rows.
    onCountChanged: if (list.pinned) toEnd.restart()

    Timer {
        id: toEnd
        interval: 0
        onTriggered: list.positionViewAtEnd()
    }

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
