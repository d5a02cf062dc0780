import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The simple layout's footer: "More" switches the panel to its full layout until it quits.
RowLayout {
    id: footer

    required property var view
    readonly property var output: footer.view.output

    objectName: "simpleFooter"
    width: parent ? parent.width : implicitWidth
    spacing: 8

    Item { Layout.fillWidth: true }

    ToolButton {
        objectName: "simpleMore"
        flat: true
        padding: 2
        ToolTip.visible: hovered
        ToolTip.text: footer.output.texts.panel_simple_more_help
        Accessible.name: footer.output.texts.panel_simple_more
        Accessible.description: footer.output.texts.panel_simple_more_help
        onClicked: footer.output.revealFullLayout()
        contentItem: RowLayout {
            spacing: 4
            SymbolIcon { symbol: "ellipsis.circle"; size: 11; color: footer.palette.placeholderText }
            Label {
                text: footer.output.texts.panel_simple_more
                textFormat: Text.PlainText
                font: TovrelDesign.font.caption
                color: footer.palette.placeholderText
            }
        }
    }
}
