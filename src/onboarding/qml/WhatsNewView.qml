pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The what's-new window: the hero (icon tile, version eyebrow, title, subtitle and, after an
// upgrade, the build the user came from), the feature cards, the polish card and the footer.
// The footer is one row when it fits, else two; `footerLayout` says which it shows.
Item {
    id: root

    required property var viewModel
    readonly property string footerLayout: footer.twoRows ? "twoRows" : "oneRow"

    implicitWidth: 840
    implicitHeight: 820

    SystemPalette { id: sysPalette }

    readonly property var brand: TovrelDesign.brandGradient.stops
    readonly property var brandSoft: TovrelDesign.brandGradientSoft.stops
    readonly property color brandPurple: TovrelDesign.color.brandPurple

    Shortcut {
        sequences: ["Escape"]
        onActivated: root.viewModel.dismiss()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.viewModel.tryPanel()
    }

    Connections {
        target: root.viewModel
        function onReleaseChanged() { scroll.ScrollBar.vertical.position = 0 }
    }

    Rectangle {
        anchors.fill: parent
        color: sysPalette.window
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: scroll
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                id: content
                x: 28
                width: Math.min(760, scroll.availableWidth - 56)
                spacing: 22

                Item { Layout.preferredHeight: 4 }

                // Hero
                ColumnLayout {
                    spacing: 12
                    Layout.fillWidth: true

                    RowLayout {
                        spacing: 14
                        Layout.fillWidth: true

                        Rectangle {
                            objectName: "iconTile"
                            Layout.preferredWidth: 58
                            Layout.preferredHeight: 58
                            Layout.alignment: Qt.AlignTop
                            radius: 15
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0.0; color: root.brand[0] }
                                GradientStop { position: 0.5; color: root.brand[1] }
                                GradientStop { position: 1.0; color: root.brand[2] }
                            }
                            SymbolIcon {
                                anchors.centerIn: parent
                                symbol: "sparkles"
                                size: 28
                                color: "white"
                            }
                        }

                        ColumnLayout {
                            spacing: 5
                            Layout.fillWidth: true

                            Label {
                                objectName: "eyebrow"
                                text: root.viewModel.eyebrow
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.micro
                                color: sysPalette.placeholderText
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "heroTitle"
                                text: qsTrId("whatsnew.release100.hero_title")
                                textFormat: Text.PlainText
                                font.pixelSize: 28
                                font.bold: true
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "heroSubtitle"
                                text: qsTrId("whatsnew.release100.hero_subtitle")
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.body
                                color: sysPalette.placeholderText
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    Rectangle {
                        objectName: "buildTransition"
                        visible: root.viewModel.showsBuildTransition
                        implicitWidth: transitionRow.implicitWidth + 20
                        implicitHeight: transitionRow.implicitHeight + 10
                        radius: height / 2
                        color: Qt.rgba(Symbols.accent.r, Symbols.accent.g, Symbols.accent.b, 0.1)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.viewModel.buildTransition

                        RowLayout {
                            id: transitionRow
                            anchors.centerIn: parent
                            spacing: 5
                            SymbolIcon {
                                symbol: "arrow.up.forward.circle.fill"
                                size: 12
                                color: Symbols.accent
                            }
                            Label {
                                objectName: "buildTransitionText"
                                text: root.viewModel.buildTransition
                                textFormat: Text.PlainText
                                font: TovrelDesign.font.caption
                                color: Symbols.accent
                            }
                        }
                    }
                }

                // Feature grid: as many columns of at least 260 as fit.
                GridLayout {
                    objectName: "featureGrid"
                    columns: Math.max(1, Math.floor((content.width + 12) / (260 + 12)))
                    columnSpacing: 12
                    rowSpacing: 12
                    Layout.fillWidth: true

                    Repeater {
                        model: root.viewModel.features
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            objectName: "feature-" + modelData.id
                            readonly property color tint: modelData.tint === "orange" ? "#ff9500" : "#30b0c7"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: 260
                            Layout.minimumHeight: 164
                            implicitHeight: cardColumn.implicitHeight + 30
                            radius: 12
                            color: TovrelDesign.color.bgCard
                            border.width: 0.5
                            border.color: TovrelDesign.color.borderSubtle

                            ColumnLayout {
                                id: cardColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 15
                                spacing: 10

                                RowLayout {
                                    spacing: 10
                                    Layout.fillWidth: true
                                    Rectangle {
                                        objectName: "badge"
                                        Layout.preferredWidth: 36
                                        Layout.preferredHeight: 36
                                        Layout.alignment: Qt.AlignTop
                                        radius: 18
                                        color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.13)
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            symbol: card.modelData.symbol
                                            size: 18
                                            color: card.tint
                                        }
                                    }
                                    Label {
                                        text: card.modelData.title
                                        textFormat: Text.PlainText
                                        font: TovrelDesign.font.h2
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                                Label {
                                    text: card.modelData.body
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.body
                                    color: sysPalette.placeholderText
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }

                // Polish card
                Rectangle {
                    objectName: "polishCard"
                    Layout.fillWidth: true
                    implicitHeight: polishColumn.implicitHeight + 30
                    radius: 12
                    border.width: 0.5
                    border.color: Qt.rgba(root.brandPurple.r, root.brandPurple.g, root.brandPurple.b, 0.18)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: root.brandSoft[0] }
                        GradientStop { position: 0.5; color: root.brandSoft[1] }
                        GradientStop { position: 1.0; color: root.brandSoft[2] }
                    }

                    ColumnLayout {
                        id: polishColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 15
                        spacing: 10

                        Label {
                            text: qsTrId("whatsnew.release100.polish_title")
                            textFormat: Text.PlainText
                            font: TovrelDesign.font.h2
                        }
                        Repeater {
                            model: [
                                {
                                    symbol: "desktopcomputer",
                                    text: qsTrId("whatsnew.release100.polish.local")
                                },
                                {
                                    symbol: "lock.shield.fill",
                                    text: qsTrId("whatsnew.release100.polish.privacy")
                                },
                                {
                                    symbol: "cpu.fill",
                                    text: qsTrId("whatsnew.release100.polish.providers")
                                }
                            ]
                            delegate: RowLayout {
                                id: polishRow
                                required property var modelData
                                objectName: "polishRow"
                                spacing: 9
                                Layout.fillWidth: true
                                SymbolIcon {
                                    symbol: polishRow.modelData.symbol
                                    size: 16
                                    color: root.brandPurple
                                    Layout.preferredWidth: 18
                                    Layout.alignment: Qt.AlignTop
                                }
                                Label {
                                    text: polishRow.modelData.text
                                    textFormat: Text.PlainText
                                    font: TovrelDesign.font.body
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: 2 }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: TovrelDesign.color.borderSubtle
        }

        GridLayout {
            id: footer
            objectName: "footer"
            readonly property real oneRowWidth: leadingGroup.implicitWidth + 10 + actionGroup.implicitWidth + 40
            readonly property bool twoRows: root.width < oneRowWidth
            columns: twoRows ? 1 : 2
            columnSpacing: 10
            rowSpacing: 9
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 13
            Layout.bottomMargin: 13

            RowLayout {
                id: leadingGroup
                objectName: "footerLeading"
                spacing: 10
                Layout.fillWidth: true
                Button {
                    objectName: "closeButton"
                    text: qsTrId("alert.close")
                    onClicked: root.viewModel.dismiss()
                }
                Label {
                    id: notesLink
                    objectName: "releaseNotes"
                    text: qsTrId("whatsnew.release100.full_notes")
                    textFormat: Text.PlainText
                    font: TovrelDesign.font.caption
                    color: notesLink.palette.link
                    Accessible.role: Accessible.Link
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: root.viewModel.openReleaseNotes()
                    }
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                id: actionGroup
                objectName: "footerActions"
                spacing: 10
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "openWorkspaceButton"
                    text: qsTrId("whatsnew.release100.open_workspace")
                    onClicked: root.viewModel.openWorkspace()
                }
                Button {
                    id: tryButton
                    objectName: "tryPanelButton"
                    flat: true
                    onClicked: root.viewModel.tryPanel()
                    background: Rectangle {
                        implicitHeight: 32
                        radius: height / 2
                        opacity: tryButton.down ? 0.85 : 1
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: root.brand[0] }
                            GradientStop { position: 0.5; color: root.brand[1] }
                            GradientStop { position: 1.0; color: root.brand[2] }
                        }
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        SymbolIcon {
                            symbol: "wand.and.stars"
                            size: 14
                            color: "white"
                        }
                        Label {
                            text: qsTrId("whatsnew.release100.try_panel")
                            textFormat: Text.PlainText
                            font: TovrelDesign.font.bodyEmph
                            color: "white"
                        }
                    }
                    leftPadding: 15
                    rightPadding: 15
                    topPadding: 8
                    bottomPadding: 8
                }
            }
        }
    }
}
