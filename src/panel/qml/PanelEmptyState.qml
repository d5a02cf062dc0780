pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// What the output area shows while a message action has no message to work on.
Item {
    id: empty

    required property var view
    readonly property var ctx: empty.view.context

    objectName: "inboxResetEmptyState"
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 9

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 36
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: TovrelDesign.brandGradientSoft.stops[0] }
                GradientStop { position: 1.0; color: TovrelDesign.brandGradientSoft.stops[TovrelDesign.brandGradientSoft.stops.length - 1] }
            }
            SymbolIcon { anchors.centerIn: parent; symbol: "envelope.open"; size: 15; color: Symbols.accent }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: empty.ctx.texts.panel_empty_no_selection_title
            textFormat: Text.PlainText
            font: TovrelDesign.font.h2
        }
        Label {
            Layout.fillWidth: true
            text: empty.ctx.texts.panel_empty_no_selection_body
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
