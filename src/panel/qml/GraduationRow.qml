pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The one-time offer of the full layout, in the simple layout after enough inserts.
Rectangle {
    id: row

    required property var view
    readonly property var ctx: row.view.context

    objectName: "graduationOfferRow"
    width: parent ? parent.width : implicitWidth
    implicitHeight: content.implicitHeight + 18
    radius: 8
    color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.08)
    border.width: 0.5
    border.color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.22)
    opacity: row.view.showGraduationOffer ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 9
        spacing: 8
        SymbolIcon { Layout.alignment: Qt.AlignTop; Layout.topMargin: 1; symbol: "sparkles"; size: 12; color: Symbols.accent }
        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: row.ctx.texts.panel_graduation_offer
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
        Item { Layout.minimumWidth: 6; implicitWidth: 6 }
        Button {
            objectName: "graduationOpenFull"
            Layout.alignment: Qt.AlignTop
            text: row.ctx.texts.panel_graduation_open_full
            font: TovrelDesign.font.caption
            onClicked: row.ctx.openFullLayout()
        }
        ToolButton {
            objectName: "graduationClose"
            Layout.alignment: Qt.AlignTop
            flat: true
            implicitWidth: 18
            implicitHeight: 18
            padding: 0
            contentItem: SymbolIcon { symbol: "xmark"; size: 9; color: row.palette.windowText; opacity: 0.6 }
            Accessible.name: row.ctx.texts.common_close
            onClicked: row.ctx.closeGraduationOffer()
        }
    }
}
