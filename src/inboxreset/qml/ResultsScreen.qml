pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The results: the scope notices, the three lane tiles, the archive note, the automatic
// selections banner, the filter bar, the sender cards of each lane (made as they come into
// sight) and, at the foot, the place of the plan bar.
Item {
    id: resultsScreen
    required property var screen
    readonly property var results: screen.results
    // The plan bar goes in this column (give it this parent); it keeps its height while the
    // list gives way.
    property alias planBarSlot: planBarSlot
    readonly property Component laneHeader: Qt.createComponent("LaneHeader.qml")
    SystemPalette { id: pal }

    // While other pages show, a card header and a row are made out of sight, a little per
    // frame, so that the first real cards do not pay for what is made only once.
    Loader {
        objectName: "entryWarmUp"
        active: resultsScreen.screen.page !== "results"
        asynchronous: true
        visible: false
        Component.onCompleted: setSource("EntryWarmUp.qml", { results: resultsScreen.results })
    }

    component Notice: Rectangle {
        id: notice
        property string text
        property string symbol
        property color textColor
        Layout.fillWidth: true
        visible: text !== ""
        implicitHeight: noticeRow.implicitHeight + 16
        RowLayout {
            id: noticeRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 18; rightMargin: 18 }
            spacing: 6
            SymbolIcon { symbol: notice.symbol; size: 12; color: notice.textColor }
            Text { Layout.fillWidth: true; text: notice.text; font: TovrelDesign.font.caption; color: notice.textColor; wrapMode: Text.Wrap }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Notice {
            objectName: "truncationNotice"
            text: resultsScreen.results.truncationNotice
            symbol: "info.circle.fill"
            textColor: pal.placeholderText
            color: TovrelDesign.color.bgCard
        }
        Notice {
            objectName: "omissionNotice"
            text: resultsScreen.results.omissionNotice
            symbol: "exclamationmark.shield.fill"
            textColor: "#ff9500"
            color: Qt.rgba(1, 0.584, 0, 0.08)
        }

        GridLayout {
            id: laneSummary
            objectName: "laneSummary"
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.topMargin: 12; Layout.bottomMargin: 12
            columns: Math.max(1, Math.min(3, Math.floor((resultsScreen.width - 36 + 10) / 160)))
            columnSpacing: 10; rowSpacing: 10
            Repeater {
                // By place, so that new counts change the texts and the tiles stay.
                model: 3
                delegate: Rectangle {
                    id: tile
                    required property int index
                    readonly property var modelData: resultsScreen.results.laneTiles[index]
                    objectName: "laneTile-" + modelData.lane
                    Layout.fillWidth: true
                    Layout.minimumWidth: 150
                    implicitHeight: tileRow.implicitHeight + 18
                    radius: 9
                    color: TovrelDesign.color.bgCard
                    border.width: 0.5
                    border.color: TovrelDesign.color.borderSubtle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + ", " + modelData.count
                    RowLayout {
                        id: tileRow
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                        spacing: 10
                        Rectangle {
                            implicitWidth: 28; implicitHeight: 28; radius: 14
                            color: Qt.rgba(tile.modelData.color.r, tile.modelData.color.g, tile.modelData.color.b, 0.12)
                            SymbolIcon { anchors.centerIn: parent; symbol: tile.modelData.symbol; size: 14; color: tile.modelData.color }
                        }
                        ColumnLayout {
                            spacing: 1
                            Text { text: tile.modelData.title; font: TovrelDesign.font.bodyEmph; color: pal.windowText }
                            Text { objectName: "laneCount"; text: tile.modelData.count; font: TovrelDesign.font.caption; color: pal.placeholderText }
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                    }
                }
            }
        }

        RowLayout {
            objectName: "archiveExplanation"
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.bottomMargin: 10
            spacing: 6
            SymbolIcon { symbol: "archivebox"; size: 12; color: pal.placeholderText }
            Text { Layout.fillWidth: true; text: resultsScreen.results.text("inbox_reset.action.archive_description"); font: TovrelDesign.font.caption
                   color: pal.placeholderText; wrapMode: Text.Wrap }
        }

        Rectangle {
            id: banner
            objectName: "automaticBanner"
            visible: resultsScreen.results.showsAutomaticBanner
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.bottomMargin: 10
            implicitHeight: bannerRow.implicitHeight + 18
            radius: 9
            color: Qt.rgba(TovrelDesign.color.brandPurple.r, TovrelDesign.color.brandPurple.g, TovrelDesign.color.brandPurple.b, 0.08)
            border.width: 1
            border.color: Qt.rgba(TovrelDesign.color.brandPurple.r, TovrelDesign.color.brandPurple.g, TovrelDesign.color.brandPurple.b, 0.28)
            RowLayout {
                id: bannerRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                spacing: 10
                SymbolIcon { symbol: "sparkles"; size: 15; color: TovrelDesign.color.brandPurple }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; text: resultsScreen.results.automaticTitle; font: TovrelDesign.font.bodyEmph; color: pal.windowText; wrapMode: Text.Wrap }
                    Text { Layout.fillWidth: true; text: resultsScreen.results.text("inbox_reset.automatic.body"); font: TovrelDesign.font.caption
                           color: pal.placeholderText; wrapMode: Text.Wrap }
                }
                Item { Layout.minimumWidth: 12 }
                Button {
                    objectName: "clearAutomatic"
                    text: resultsScreen.results.text("inbox_reset.automatic.clear")
                    font: TovrelDesign.font.caption
                    onClicked: resultsScreen.results.clearAutomaticSelections()
                }
            }
        }

        Flickable {
            objectName: "filterBar"
            Layout.fillWidth: true
            Layout.leftMargin: 18; Layout.rightMargin: 18; Layout.bottomMargin: 10
            implicitHeight: filterRow.implicitHeight
            contentWidth: filterRow.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Accessible.name: resultsScreen.results.text("inbox_reset.filter.accessibility")
            Row {
                id: filterRow
                spacing: 7
                Repeater {
                    // By place, so that new counts change the texts and the buttons stay.
                    model: 4
                    delegate: AbstractButton {
                        id: filterButton
                        required property int index
                        readonly property var modelData: resultsScreen.results.filters[index]
                        objectName: "filter-" + modelData.name
                        readonly property color ink: modelData.selected ? "white" : pal.placeholderText
                        leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title
                        Accessible.description: modelData.value
                        onClicked: resultsScreen.results.setFilter(modelData.name)
                        contentItem: Row {
                            spacing: 5
                            Text { text: filterButton.modelData.title; font: TovrelDesign.font.caption; color: filterButton.ink }
                            Text { objectName: "filterCount"; text: filterButton.modelData.count; color: filterButton.ink
                                   font.pixelSize: TovrelDesign.font.caption.pixelSize > 0 ? TovrelDesign.font.caption.pixelSize : 11
                                   font.weight: Font.DemiBold }
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: filterButton.modelData.selected ? TovrelDesign.color.brandPurple : TovrelDesign.color.bgInset
                            border.width: 1
                            border.color: filterButton.modelData.selected ? "transparent" : TovrelDesign.color.borderStrong
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            ColumnLayout {
                objectName: "filterEmpty"
                visible: resultsScreen.results.filterEmpty
                anchors.centerIn: parent
                spacing: 10
                SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "line.3.horizontal.decrease.circle"; size: 32; color: pal.placeholderText; opacity: 0.7 }
                Text { Layout.alignment: Qt.AlignHCenter; text: resultsScreen.results.text("inbox_reset.filter.empty"); font: TovrelDesign.font.bodyEmph; color: pal.placeholderText }
            }

            ListView {
                id: list
                objectName: "senderList"
                visible: !resultsScreen.results.filterEmpty
                anchors.fill: parent
                topMargin: 18; bottomMargin: 22; leftMargin: 18; rightMargin: 18
                clip: true
                // Headers and rows are made as they come into sight, in the frame that shows them.
                cacheBuffer: 0
                boundsBehavior: Flickable.StopAtBounds
                model: resultsScreen.results.groups
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                section.property: "lane"
                // Made from its file: a section delegate written inline here would be bound to
                // this file's context, which the view does not create it in.
                section.delegate: resultsScreen.laneHeader
                delegate: SenderCardEntry { results: resultsScreen.results }
                Connections {
                    target: resultsScreen.results
                    // Back to the very top, above the first lane's header.
                    function onListRestarted() { list.positionViewAtBeginning(); list.contentY = list.originY - list.topMargin }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }

        ColumnLayout {
            id: planBarSlot
            objectName: "planBarSlot"
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 0
        }
    }
}
