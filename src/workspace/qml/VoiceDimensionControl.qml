import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One voice dimension: its title (with the learned-default note at 0), a slider over -2 … 2 in
// whole steps and the scale row under it. A move hands the raw position on; the model rounds
// it and writes it.
ColumnLayout {
    id: root

    property string title
    property string minimumLabel
    property string maximumLabel
    property string learnedDefaultText
    property int value: 0

    signal moved(real position)

    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: root.title
            font: TovrelDesign.font.bodyEmph
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "learnedDefaultNote"
            visible: root.value === 0
            text: root.learnedDefaultText
            font: TovrelDesign.font.caption
            color: "#8e8e93"
        }
    }

    Slider {
        objectName: "dimensionSlider"
        Layout.fillWidth: true
        from: -2
        to: 2
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: root.value
        Accessible.name: root.title
        onMoved: root.moved(value)
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: root.minimumLabel
            font: TovrelDesign.font.micro
            color: "#8e8e93"
        }
        Item { Layout.fillWidth: true }
        Label {
            text: root.learnedDefaultText
            font: TovrelDesign.font.micro
            color: "#8e8e93"
        }
        Item { Layout.fillWidth: true }
        Label {
            text: root.maximumLabel
            font: TovrelDesign.font.micro
            color: "#8e8e93"
        }
    }
}
