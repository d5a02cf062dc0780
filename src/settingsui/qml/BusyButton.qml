import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A button that shows a small spinner beside it and stays disabled while its work runs.
RowLayout {
    id: control

    property alias text: button.text
    property string tip
    property bool busy

    signal clicked

    spacing: 4

    Button {
        id: button
        objectName: "button"
        enabled: !control.busy
        ToolTip.visible: control.tip.length > 0 && hovered
        ToolTip.text: control.tip
        onClicked: control.clicked()
    }
    BusyIndicator {
        objectName: "spinner"
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
        running: control.busy
        visible: control.busy
    }
}
