pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The foot of every receipt: the saving line while the changes are being kept, then the
// buttons the screen object lists for the view model's flags, in one row at the trailing edge
// or, when the row does not fit, stacked. Return presses the default button.
ColumnLayout {
    id: bar
    required property var screen
    property bool canRescan: bar.screen.receiptFlags.canRescan
    property bool primaryUndo: bar.screen.receiptFlags.primaryUndo
    readonly property var actions: bar.screen.receiptActions(bar.screen.receiptFlags, bar.canRescan, bar.primaryUndo)
    readonly property string defaultKind: {
        for (let i = 0; i < actions.length; ++i) {
            if (actions[i].returnKey)
                return actions[i].kind;
        }
        return "";
    }
    readonly property bool stacked: buttons.shownIndex === 1
    spacing: 8
    SystemPalette { id: pal }

    RowLayout {
        objectName: "savingLine"
        visible: bar.screen.receiptFlags.isAcknowledging
        Layout.fillWidth: true
        spacing: 7
        Item { Layout.fillWidth: true }
        BusyIndicator { running: parent.visible; implicitWidth: 18; implicitHeight: 18 }
        Text { text: bar.screen.text("inbox_reset.receipt.saving"); font: TovrelDesign.font.caption; color: pal.placeholderText }
    }

    FirstFit {
        id: buttons
        objectName: "receiptButtons"
        Layout.fillWidth: true
        RowLayout {
            spacing: 10
            Item { Layout.fillWidth: true; Layout.minimumWidth: 0 }
            Repeater {
                model: bar.actions
                delegate: ReceiptButton { required property var modelData; action: modelData; screen: bar.screen }
            }
        }
        ColumnLayout {
            spacing: 8
            Repeater {
                model: bar.actions
                delegate: ReceiptButton {
                    required property var modelData
                    Layout.alignment: Qt.AlignRight
                    action: modelData
                    screen: bar.screen
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: bar.visible && bar.defaultKind !== ""
        onActivated: bar.screen.runReceiptAction(bar.defaultKind)
    }
}
