import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The head of one lane in the list of sender cards: symbol, title and subtitle, as the list's
// model describes the lane.
RowLayout {
    id: laneHeader
    required property string section
    readonly property var header: ListView.view ? ListView.view.model.laneHeader(section) : ({})
    objectName: "laneHeader-" + section
    width: ListView.view ? ListView.view.width - 36 : implicitWidth
    height: implicitHeight + 8
    spacing: 8
    SystemPalette { id: pal }
    SymbolIcon { symbol: laneHeader.header.symbol ?? ""; size: 14; color: laneHeader.header.color ?? "transparent" }
    Text { text: laneHeader.header.title ?? ""; font: TovrelDesign.font.h2; color: pal.windowText
           Accessible.role: Accessible.Heading; Accessible.name: text }
    Text { text: laneHeader.header.subtitle ?? ""; font: TovrelDesign.font.caption; color: pal.placeholderText; elide: Text.ElideRight; Layout.fillWidth: true }
}
