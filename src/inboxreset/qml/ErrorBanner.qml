import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The error banner: the view model's message on an orange-tinted strip.
Rectangle {
    id: banner
    property string message: ""
    property string dismissText: ""
    signal dismissed()
    implicitHeight: row.implicitHeight + 20
    color: Qt.rgba(1, 0.58, 0, 0.09)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18; anchors.rightMargin: 18
        spacing: 8
        SymbolIcon { symbol: "exclamationmark.triangle.fill"; size: 14; color: "#ff9500" }
        Text { objectName: "errorText"; Layout.fillWidth: true; text: banner.message; wrapMode: Text.Wrap; font: TovrelDesign.font.caption }
        ToolButton {
            objectName: "dismissError"
            icon.name: Symbols.iconName("xmark")
            icon.source: Symbols.source("xmark")
            Accessible.name: banner.dismissText
            ToolTip.text: banner.dismissText
            ToolTip.visible: hovered
            onClicked: banner.dismissed()
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: TovrelDesign.color.borderSubtle }
}
