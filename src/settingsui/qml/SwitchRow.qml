import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A behaviour switch: its title (`titleKey`) and, below it, its caption (`captionKey`) in the
// caption font and secondary colour, wrapping. Whoever owns the value sets `checked` and
// answers `toggled`.
RowLayout {
    id: row

    property string titleKey
    property string captionKey
    property alias checked: toggle.checked

    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            Layout.fillWidth: true
            text: qsTrId(row.titleKey)
            font: TovrelDesign.font.body
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId(row.captionKey)
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
    }

    Switch {
        id: toggle
        objectName: "toggle"
        Accessible.name: qsTrId(row.titleKey)
        onToggled: row.toggled(checked)
    }
}
