import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One permission: a mark, the title and whether it is granted, the body, and two buttons:
// the primary one (disabled while granted) and the secondary one (always enabled).
Pane {
    id: row

    property string titleKey
    property string bodyKey
    property bool granted
    property string primaryKey
    property string secondaryKey

    signal primaryClicked
    signal secondaryClicked

    Layout.fillWidth: true
    padding: 10
    background: Rectangle {
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 6

        RowLayout {
            spacing: 8
            SymbolIcon {
                symbol: row.granted ? "checkmark.circle.fill" : "circle"
                color: row.granted ? "#2e9e44" : row.palette.windowText
                opacity: row.granted ? 1 : 0.7
            }
            Label {
                text: qsTrId(row.titleKey)
                font: TovrelDesign.font.bodyEmph
            }
            Label {
                objectName: "grantState"
                text: row.granted ? qsTrId("setup.granted") : qsTrId("setup.not_granted")
                font: TovrelDesign.font.caption
                color: row.granted ? "#2e9e44" : row.palette.windowText
                opacity: row.granted ? 1 : 0.7
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId(row.bodyKey)
            font: TovrelDesign.font.caption
            opacity: 0.7
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "primaryButton"
                text: qsTrId(row.primaryKey)
                enabled: !row.granted
                onClicked: row.primaryClicked()
            }
            Button {
                objectName: "secondaryButton"
                text: qsTrId(row.secondaryKey)
                onClicked: row.secondaryClicked()
            }
        }
    }
}
