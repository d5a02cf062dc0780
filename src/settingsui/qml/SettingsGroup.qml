import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A collapsible group of a settings tab: its header shows the group's symbol and title (the
// text of `titleKey`) in the headline font; a click on it asks to open or close the group
// (`toggleRequested`), and whoever owns the flag sets `expanded`. The content, the group's
// children, shows 8 below the header while the group is open.
ColumnLayout {
    id: group

    property string titleKey
    property string symbol
    property bool expanded

    default property alias content: body.data

    signal toggleRequested

    Layout.fillWidth: true
    spacing: 0

    AbstractButton {
        id: header
        objectName: "groupHeader"
        Layout.fillWidth: true
        topPadding: 2
        bottomPadding: 2
        Accessible.name: qsTrId(group.titleKey)
        onClicked: group.toggleRequested()

        contentItem: RowLayout {
            spacing: 6

            SymbolIcon {
                symbol: group.expanded ? "chevron.down" : "chevron.right"
                size: 10
                color: header.palette.windowText
                opacity: 0.6
            }
            SymbolIcon {
                symbol: group.symbol
                size: 14
                color: header.palette.windowText
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId(group.titleKey)
                font: TovrelDesign.font.bodyEmph
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        id: body
        objectName: "groupBody"
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: group.expanded
        spacing: 8
    }
}
