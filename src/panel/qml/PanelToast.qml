import QtQuick
import QtQuick.Layouts
import Quorvane.UI

// The toast at the bottom centre, over the footer so that it hides none of the footer's
// controls or status. It takes clicks only while it offers undo; otherwise clicks reach the
// panel below it.
Item {
    id: layer

    required property var view
    // The room at the bottom the toast keeps clear (the footer's).
    property real bottomInset: 0

    objectName: "toastLayer"

    Rectangle {
        id: toast
        objectName: "toast"

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: layer.view.toastShown ? layer.bottomInset + 10 : -height
        width: Math.min(row.implicitWidth + 28, layer.width - 28)
        height: row.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0.20, 0.62, 0.33, 0.92)
        border.color: Qt.rgba(0, 0, 0, 0.2)
        opacity: layer.view.toastShown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: layer.view.toastShown ? 200 : 300; easing.type: Easing.InOutQuad } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        MouseArea {
            objectName: "toastClickGuard"
            anchors.fill: parent
            enabled: layer.view.toastHasUndo
        }

        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, layer.width - 56)
            spacing: 10

            Text {
                objectName: "toastText"
                Layout.fillWidth: true
                text: layer.view.toastMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font: TovrelDesign.font.body
            }

            Text {
                objectName: "toastUndo"
                visible: layer.view.toastHasUndo
                text: layer.view.texts.action_undo
                textFormat: Text.PlainText
                color: "white"
                font.pointSize: TovrelDesign.font.body.pointSize
                font.weight: Font.DemiBold
                font.underline: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: layer.view.runToastUndo()

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: layer.view.runToastUndo()
                }
            }
        }
    }
}
