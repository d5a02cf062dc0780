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
    implicitHeight: row.implicitHeight + 18
    color: Qt.rgba(1, 0.58, 0, 0.09)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18; anchors.rightMargin: 18; anchors.topMargin: 9; anchors.bottomMargin: 9
        spacing: 9
        SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "exclamationmark.triangle.fill"; size: 14; color: "#ff9500"; Accessible.ignored: true }
        Text { objectName: "errorText"; Layout.alignment: Qt.AlignTop; Layout.fillWidth: true; text: banner.message; wrapMode: Text.Wrap; font: TovrelDesign.font.caption }
        ToolButton {
            objectName: "dismissError"
            Layout.alignment: Qt.AlignTop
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
