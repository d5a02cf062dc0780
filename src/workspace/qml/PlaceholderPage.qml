import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// A destination whose page is not part of this build yet: its name and a line that says so.
Item {
    id: page

    required property var rootModel

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 8
        Label {
            objectName: "placeholderTitle"
            Layout.alignment: Qt.AlignHCenter
            text: page.rootModel.destinationLabel
            font: TovrelDesign.font.h2
            Accessible.role: Accessible.Heading
        }
        Label {
            objectName: "placeholderText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.rootModel.texts.notBuiltYet
            font: TovrelDesign.font.body
            opacity: 0.7
        }
    }
}
