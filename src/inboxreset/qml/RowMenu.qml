pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quorvane.UI

// The actions a message row offers, from the row map as it is: the staged one checked.
// Choosing one stages it through the results screen and closes the list.
Popup {
    id: rowMenu
    required property var row
    required property var results
    padding: 4
    // Takes the keys while open, so that Escape closes it.
    focus: true
    // Kept inside the window, whatever room the row leaves.
    margins: 6
    Column {
        Repeater {
            model: rowMenu.row.menu
            delegate: ItemDelegate {
                required property var modelData
                objectName: "menu-" + modelData.action
                width: Math.max(implicitWidth, 190)
                text: modelData.title
                font: TovrelDesign.font.body
                icon.name: Symbols.iconName(modelData.symbol)
                icon.source: Symbols.source(modelData.symbol)
                icon.width: 14; icon.height: 14
                onClicked: {
                    rowMenu.close()
                    rowMenu.results.stageMessage(rowMenu.row.index, modelData.action)
                }
            }
        }
    }
}
