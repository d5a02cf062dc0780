import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.UI

// One record: the kind icon on a tinted disc, the title with its status and origin badges,
// the target, a meta line (account, affected items, time since the last change), the
// detail, and the dismiss button. Record texts are shown as stored, as plain text. Type and
// surfaces come from the shared design tokens; `statusColors` maps a tone name to its colour.
Item {
    id: row

    required property string recordId
    required property string title
    required property string target
    required property string account
    required property string detail
    required property string itemsText
    required property string relativeTime
    required property string statusLabel
    required property string statusTone
    required property string originLabel
    required property string kindIcon
    required property var statusColors
    property string dismissHelp

    signal dismissRequested()

    readonly property color toneColor: statusColors[statusTone]
    // The tinted disc and the status badge behind the tone colour.
    readonly property real toneFillOpacity: 0.1

    implicitHeight: layout.implicitHeight + 10

    component Badge: Label {
        id: badge
        property color fill
        property real fillOpacity: 1
        leftPadding: 5
        rightPadding: 5
        topPadding: 2
        bottomPadding: 2
        textFormat: Text.PlainText
        background: Rectangle {
            radius: height / 2
            color: badge.fill
            opacity: badge.fillOpacity
        }
    }

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 5
        spacing: 11

        Item {
            objectName: "kindIcon"
            Layout.preferredWidth: 22
            Layout.maximumWidth: 22
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignTop

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: row.toneColor
                opacity: row.toneFillOpacity
            }
            IconImage {
                anchors.centerIn: parent
                name: row.kindIcon
                color: row.toneColor
                sourceSize.width: 14
                sourceSize.height: 14
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 7
                Label {
                    objectName: "title"
                    Layout.minimumWidth: 0
                    text: row.title
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.bodyEmph
                    elide: Text.ElideRight
                }
                Badge {
                    objectName: "statusBadge"
                    text: row.statusLabel
                    font.pointSize: 9
                    font.weight: Font.DemiBold
                    color: row.toneColor
                    fill: row.toneColor
                    fillOpacity: row.toneFillOpacity
                }
                Badge {
                    objectName: "originBadge"
                    visible: row.originLabel !== ""
                    text: row.originLabel
                    font.pointSize: 9
                    font.weight: Font.Medium
                    color: row.statusColors.secondary
                    fill: TovrelDesign.color.bgInset
                }
                Item { Layout.fillWidth: true }
            }

            Label {
                objectName: "target"
                visible: row.target !== ""
                Layout.fillWidth: true
                text: row.target
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            RowLayout {
                spacing: 6
                Label {
                    objectName: "account"
                    visible: row.account !== ""
                    text: row.account
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.micro
                    color: row.statusColors.secondary
                }
                Label {
                    objectName: "items"
                    visible: row.itemsText !== ""
                    text: row.itemsText
                    font: TovrelDesign.font.micro
                    color: row.statusColors.secondary
                }
                Label {
                    objectName: "relativeTime"
                    text: row.relativeTime
                    font: TovrelDesign.font.micro
                    color: row.statusColors.secondary
                }
            }

            Label {
                objectName: "detail"
                visible: row.detail !== ""
                Layout.fillWidth: true
                text: row.detail
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                color: row.statusColors.secondary
                wrapMode: Text.Wrap
            }
        }

        ToolButton {
            objectName: "dismissButton"
            Layout.alignment: Qt.AlignTop
            text: "\u2715"
            flat: true
            ToolTip.text: row.dismissHelp
            ToolTip.visible: hovered
            Accessible.name: row.dismissHelp
            onClicked: row.dismissRequested()
        }
    }
}
