pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The help window: the topic list on the left, the selected topic on the right (its
// paragraphs, or the permissions section with one row per permission). Every text and the
// permission states come from the view model (HelpViewModel).
Item {
    id: root

    required property var viewModel

    implicitWidth: 760
    implicitHeight: 540

    SystemPalette { id: sysPalette }

    function stateColor(role: string): color {
        if (role === "green")
            return "#34c759"
        if (role === "orange")
            return "#ff9500"
        return sysPalette.placeholderText
    }

    SplitView {
        objectName: "split"
        anchors.fill: parent
        orientation: Qt.Horizontal

        ListView {
            id: sidebar
            objectName: "sidebar"
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 220
            SplitView.maximumWidth: 280
            clip: true
            model: root.viewModel.topics
            currentIndex: root.viewModel.selectedIndex
            keyNavigationEnabled: true
            focus: true
            topMargin: 8
            bottomMargin: 8
            Accessible.role: Accessible.List
            onCurrentIndexChanged: {
                if (currentIndex >= 0 && currentIndex < count)
                    root.viewModel.selectedID = root.viewModel.topics[currentIndex].id
            }

            delegate: ItemDelegate {
                id: topicRow
                required property var modelData
                required property int index
                objectName: "topic-" + modelData.id
                width: ListView.view.width
                text: modelData.title
                highlighted: ListView.isCurrentItem
                onClicked: root.viewModel.selectedID = modelData.id
                contentItem: Label {
                    text: topicRow.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: topicRow.highlighted ? sysPalette.highlightedText : sysPalette.windowText
                }
            }
        }

        ScrollView {
            id: detailScroll
            objectName: "detail"
            SplitView.minimumWidth: 420
            SplitView.fillWidth: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                id: detail
                width: detailScroll.availableWidth
                spacing: 14

                Item { Layout.preferredHeight: 6 }

                Label {
                    objectName: "topicTitle"
                    text: root.viewModel.title
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 22
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                }

                Repeater {
                    model: root.viewModel.showsPermissions ? [] : root.viewModel.paragraphs
                    delegate: Label {
                        required property var modelData
                        objectName: "paragraph"
                        text: modelData.text
                        textFormat: modelData.rich ? Text.RichText : Text.PlainText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        Layout.rightMargin: 20
                        onLinkActivated: link => root.viewModel.openLink(link)
                        HoverHandler {
                            cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                        }
                    }
                }

                ColumnLayout {
                    objectName: "permissions"
                    visible: root.viewModel.showsPermissions
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Label {
                        objectName: "permissionsIntro"
                        text: root.viewModel.permissionsIntro
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }

                    Repeater {
                        model: root.viewModel.showsPermissions ? root.viewModel.permissionRows : []
                        delegate: Rectangle {
                            id: row
                            required property var modelData
                            objectName: "permission-" + modelData.id
                            readonly property color tone: root.stateColor(modelData.colorRole)
                            Layout.fillWidth: true
                            implicitHeight: rowLayout.implicitHeight + 24
                            radius: 8
                            color: Qt.rgba(0.56, 0.56, 0.58, 0.06)
                            border.width: 0.5
                            border.color: Qt.rgba(0.56, 0.56, 0.58, 0.16)

                            RowLayout {
                                id: rowLayout
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 12

                                SymbolIcon {
                                    objectName: "stateSymbol"
                                    symbol: row.modelData.symbol
                                    size: 22
                                    color: row.tone
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 2
                                }

                                ColumnLayout {
                                    spacing: 4
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignTop

                                    RowLayout {
                                        spacing: 8
                                        Label {
                                            text: row.modelData.title
                                            textFormat: Text.PlainText
                                            font.bold: true
                                        }
                                        Label {
                                            objectName: "status"
                                            text: row.modelData.status
                                            textFormat: Text.PlainText
                                            font.pixelSize: 11
                                            color: row.tone
                                        }
                                    }
                                    Label {
                                        text: row.modelData.explainer
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: sysPalette.placeholderText
                                        Layout.fillWidth: true
                                    }
                                    // A disabled button gets no hover events: the hint
                                    // follows the pointer over the box around it.
                                    Item {
                                        objectName: "openSettingsBox"
                                        readonly property bool hintShown: hintHover.hovered
                                        implicitWidth: openButton.implicitWidth
                                        implicitHeight: openButton.implicitHeight
                                        Layout.topMargin: 2
                                        ToolTip.visible: hintShown
                                        ToolTip.text: row.modelData.unavailableHint

                                        Button {
                                            id: openButton
                                            objectName: "openSettings"
                                            anchors.fill: parent
                                            text: row.modelData.buttonText
                                            enabled: row.modelData.canOpenSettings
                                            font.pixelSize: 11
                                            onClicked: root.viewModel.openPermissionSettings(row.modelData.id)
                                            Accessible.description: row.modelData.unavailableHint
                                        }
                                        HoverHandler {
                                            id: hintHover
                                            enabled: !openButton.enabled
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "divider"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        implicitHeight: 1
                        color: Qt.rgba(0.56, 0.56, 0.58, 0.28)
                    }

                    Label {
                        objectName: "permissionsOutro"
                        text: root.viewModel.permissionsOutro
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: sysPalette.placeholderText
                        Layout.fillWidth: true
                    }
                }

                Item { Layout.preferredHeight: 6 }
            }
        }
    }
}
