import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main menu over a Qt Quick window's content. The window answers the items' keys itself,
// so the items only show them.
MenuBar {
    id: bar

    required property var menuModel

    Instantiator {
        model: bar.menuModel ? bar.menuModel.menus : []
        delegate: Menu {
            id: menu

            required property var modelData
            required property int index

            objectName: "mainMenu_" + index
            title: modelData.title

            Instantiator {
                model: menu.modelData.items
                delegate: MenuItem {
                    id: item

                    required property var modelData
                    required property int index

                    readonly property bool separator: modelData.separator
                    // (The menu goes first when a window closes.)
                    objectName: modelData.separator || !menu ? "" : "mainMenuItem_" + menu.index + "_" + index
                    text: modelData.text
                    enabled: !separator && modelData.enabled
                    height: separator ? 9 : implicitHeight
                    onTriggered: bar.menuModel.trigger(menu.index, item.index)

                    contentItem: Item {
                        implicitWidth: row.implicitWidth
                        implicitHeight: item.separator ? 1 : row.implicitHeight
                        Rectangle {
                            visible: item.separator
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: item.palette.mid
                        }
                        RowLayout {
                            id: row
                            visible: !item.separator
                            anchors.fill: parent
                            spacing: 24
                            Label {
                                text: item.text
                                textFormat: Text.PlainText
                                color: item.enabled ? item.palette.windowText : item.palette.mid
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "shortcut"
                                text: item.modelData.shortcut
                                textFormat: Text.PlainText
                                opacity: 0.7
                                visible: text.length > 0
                            }
                        }
                    }
                }
                onObjectAdded: (at, object) => menu.insertItem(at, object)
                onObjectRemoved: (at, object) => menu.removeItem(object)
            }
        }
        onObjectAdded: (at, object) => bar.insertMenu(at, object)
        onObjectRemoved: (at, object) => bar.removeMenu(object)
    }
}
