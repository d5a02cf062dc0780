import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The green card a step shows once its goal holds.
Rectangle {
    id: root

    objectName: "grantedConfirmation"
    implicitHeight: row.implicitHeight + 24
    radius: 9
    color: Qt.rgba(0.2, 0.7, 0.3, 0.1)
    border.width: 0.5
    border.color: Qt.rgba(0.2, 0.7, 0.3, 0.35)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        SymbolIcon { symbol: "checkmark.circle.fill"; size: 30; color: "#34a853" }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: qsTrId("onb.perm_nice")
                textFormat: Text.PlainText
                font.bold: true
            }
            Label {
                text: qsTrId("onb.perm_moving_on")
                textFormat: Text.PlainText
                font.pixelSize: 11
                opacity: 0.7
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
    }
}
