pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The memory page: a search over the user's own sent messages that style learning keeps on
// this machine, the matches with their excerpts, opening one in the mail program and handing
// up to three to the assistant. The page model comes from the workspace's root model, made
// anew for every visit and owned by the page; every text and decision is the model's.
// Subjects, recipients and excerpts are plain text.
Item {
    id: root

    required property var rootModel
    readonly property var model: root.rootModel.createMemoryModel(root)

    readonly property var toneColors: ({ orange: "#ff9500", red: "#ff3b30", secondary: "#8e8e93" })

    // A bordered-prominent button: white symbol and title on the accent colour; while busy a
    // small progress indicator stands in their place.
    component ProminentButton: Button {
        id: prominent
        property string symbol
        property bool busy: false
        leftPadding: 12
        rightPadding: 12
        topPadding: 5
        bottomPadding: 5
        opacity: enabled ? 1 : 0.45
        background: Rectangle {
            implicitHeight: 26
            radius: 6
            color: prominent.down ? Qt.darker(Symbols.accent, 1.15) : Symbols.accent
            border.width: prominent.visualFocus ? 2 : 0
            border.color: Qt.lighter(Symbols.accent, 1.4)
        }
        contentItem: RowLayout {
            spacing: 6
            opacity: prominent.busy ? 0 : 1
            SymbolIcon { symbol: prominent.symbol; size: 13; color: "white" }
            Label { text: prominent.text; textFormat: Text.PlainText; color: "white" }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: prominent.busy
            running: prominent.busy
            implicitWidth: 16
            implicitHeight: 16
        }
    }

    Component.onCompleted: root.model.pageShown()
    Component.onDestruction: root.model.pageHidden()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                text: root.model.texts.title
                font: TovrelDesign.font.h2
                Accessible.role: Accessible.Heading
            }
            Label {
                Layout.fillWidth: true
                text: root.model.texts.subtitle
                font: TovrelDesign.font.caption
                color: root.toneColors.secondary
                wrapMode: Text.Wrap
            }
        }

        // Search row.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "queryField"
                Layout.fillWidth: true
                placeholderText: root.model.texts.searchPlaceholder
                text: root.model.query
                onTextEdited: root.model.query = text
                onAccepted: root.model.search()
            }
            ProminentButton {
                objectName: "searchButton"
                enabled: root.model.canSearch
                text: root.model.texts.search
                symbol: "magnifyingglass"
                busy: root.model.isSearching
                onClicked: root.model.search()
            }
        }

        // Privacy note.
        RowLayout {
            Layout.fillWidth: true
            spacing: 5
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "lock.shield.fill"
                size: 11
                color: root.toneColors.secondary
            }
            Label {
                Layout.fillWidth: true
                text: root.model.texts.localOnly
                font: TovrelDesign.font.micro
                color: root.toneColors.secondary
                wrapMode: Text.Wrap
            }
        }

        Label {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: root.model.errorMessage !== ""
            text: root.model.errorMessage
            textFormat: Text.PlainText
            font: TovrelDesign.font.caption
            color: root.toneColors.red
            wrapMode: Text.Wrap
        }

        // Loading.
        Item {
            objectName: "loadingState"
            visible: root.model.content === "loading"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, 520)
                spacing: 10
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: root.model.content === "loading"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model.texts.loadingTitle
                    font: TovrelDesign.font.h2
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.texts.loadingBody
                    font: TovrelDesign.font.caption
                    color: root.toneColors.secondary
                    wrapMode: Text.Wrap
                }
            }
        }

        // Results.
        ColumnLayout {
            objectName: "results"
            visible: root.model.content === "results"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            Rectangle {
                objectName: "legacyHint"
                visible: root.model.showsLegacyHint
                Layout.fillWidth: true
                implicitHeight: hintRow.implicitHeight + 16
                radius: 8
                color: Qt.rgba(0.557, 0.557, 0.576, 0.06)
                RowLayout {
                    id: hintRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        symbol: "clock.arrow.circlepath"
                        size: 11
                        color: root.toneColors.secondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.model.texts.legacyHelp
                        font: TovrelDesign.font.micro
                        color: root.toneColors.secondary
                        wrapMode: Text.Wrap
                    }
                }
            }

            TovrelCard {
                Layout.fillWidth: true
                Layout.fillHeight: true
                cornerRadius: 8

                ListView {
                    objectName: "matchList"
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true
                    model: root.model.matches
                    spacing: 2
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: row
                        required property string matchId
                        required property string title
                        required property string excerpt
                        required property var metadata
                        required property bool canOpenInMail

                        width: ListView.view.width
                        implicitHeight: rowLayout.implicitHeight + 12

                        RowLayout {
                            id: rowLayout
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.topMargin: 6
                            anchors.leftMargin: 6
                            anchors.rightMargin: 10
                            spacing: 10

                            CheckBox {
                                objectName: "includeSource"
                                Layout.alignment: Qt.AlignTop
                                checkable: false
                                checked: root.model.selectedIDs.indexOf(row.matchId) >= 0
                                Accessible.name: root.model.texts.includeSource
                                onClicked: root.model.toggleSelected(row.matchId)
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 5
                                Label {
                                    objectName: "matchTitle"
                                    Layout.fillWidth: true
                                    text: row.title
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.bodyEmph
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "matchExcerpt"
                                    Layout.fillWidth: true
                                    text: row.excerpt
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.caption
                                    color: root.toneColors.secondary
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 4
                                    elide: Text.ElideRight
                                }
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Repeater {
                                        model: row.metadata
                                        delegate: Label {
                                            required property string modelData
                                            text: modelData
                                            textFormat: Text.PlainText
                                            font: TovrelDesign.font.micro
                                            color: root.toneColors.secondary
                                        }
                                    }
                                }
                            }

                            Button {
                                objectName: "viewInMail"
                                Layout.alignment: Qt.AlignTop
                                visible: row.canOpenInMail
                                enabled: root.model.openingID === ""
                                Accessible.name: root.model.texts.viewInMail
                                onClicked: root.model.openInMail(row.matchId)
                                // The label keeps its place while the indicator shows.
                                contentItem: RowLayout {
                                    spacing: 6
                                    opacity: root.model.openingID === row.matchId ? 0 : 1
                                    SymbolIcon {
                                        symbol: "envelope.open"
                                        size: 13
                                        color: root.palette.buttonText
                                    }
                                    Label { text: root.model.texts.viewInMail }
                                }
                                BusyIndicator {
                                    objectName: "openingBusy"
                                    anchors.centerIn: parent
                                    visible: root.model.openingID === row.matchId
                                    running: visible
                                    implicitWidth: 16
                                    implicitHeight: 16
                                }
                            }

                            RowLayout {
                                objectName: "reindexLabel"
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 4
                                visible: !row.canOpenInMail
                                spacing: 4
                                SymbolIcon {
                                    symbol: "arrow.clockwise"
                                    size: 10
                                    color: root.toneColors.secondary
                                }
                                Label {
                                    text: root.model.texts.reindexForView
                                    font: TovrelDesign.font.micro
                                    color: root.toneColors.secondary
                                    ToolTip.text: root.model.texts.legacyHelp
                                    ToolTip.visible: reindexHover.hovered
                                    HoverHandler { id: reindexHover }
                                }
                            }
                        }
                    }
                }
            }

            // Bottom bar.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "selectionText"
                    Layout.fillWidth: true
                    text: root.model.selectionText
                    font: TovrelDesign.font.caption
                    color: root.model.capNoticeVisible ? root.toneColors.orange : root.toneColors.secondary
                    wrapMode: Text.Wrap
                }
                ProminentButton {
                    objectName: "useSelected"
                    enabled: root.model.canUseSelected
                    text: root.model.texts.useSelected
                    symbol: "sparkles"
                    ToolTip.text: root.model.texts.useSelectedHelp
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: root.model.addSelectedToAssistant()
                }
            }
        }

        // Empty state.
        Item {
            objectName: "emptyState"
            visible: root.model.content === "empty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, 520)
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "brain.head.profile"
                    size: 34
                    color: root.toneColors.secondary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model.texts.emptyTitle
                    font: TovrelDesign.font.h2
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.texts.emptyBody
                    font: TovrelDesign.font.caption
                    color: root.toneColors.secondary
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
