import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// Which mailbox a scan would read, and the way out when none can be read.
Rectangle {
    id: card
    required property var screen
    readonly property var state: screen.card
    implicitHeight: row.implicitHeight + 28
    radius: 11
    color: TovrelDesign.color.bgCard
    SystemPalette { id: pal }
    border.width: 1
    border.color: state.outline === "green" ? Qt.rgba(0.2, 0.78, 0.35, 0.35)
                : state.outline === "orange" ? Qt.rgba(1, 0.58, 0, 0.38)
                : Qt.rgba(pal.placeholderText.r, pal.placeholderText.g, pal.placeholderText.b, 0.2)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        Rectangle {
            width: 42; height: 42; radius: 21
            color: Qt.rgba(TovrelDesign.color.brandPurple.r, TovrelDesign.color.brandPurple.g, TovrelDesign.color.brandPurple.b, 0.12)
            Accessible.ignored: true
            SymbolIcon { anchors.centerIn: parent; symbol: card.state.symbol; size: 20
                         color: card.state.tint === "green" ? "#34c759" : TovrelDesign.color.brandPurple }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text { objectName: "cardTitle"; Layout.fillWidth: true; text: card.state.title; font: TovrelDesign.font.bodyEmph; wrapMode: Text.Wrap; color: pal.windowText }
            Text { objectName: "cardReason"; Layout.fillWidth: true; visible: text !== ""; text: card.state.reason; font: TovrelDesign.font.caption; color: "#ff9500"; wrapMode: Text.Wrap }
            Text { Layout.fillWidth: true; text: card.state.body; font: TovrelDesign.font.caption; color: pal.placeholderText; wrapMode: Text.Wrap }
        }
        Item { Layout.minimumWidth: 12 }
        Button {
            objectName: "openMail"
            visible: card.state.extra === "openMail"
            text: card.screen.text("inbox_reset.selection.open_mail")
            onClicked: card.screen.openMailHost()
        }
        Button {
            objectName: "requestAccess"
            visible: card.state.extra === "requestAccess"
            text: card.screen.text("menu.request_access")
            onClicked: card.screen.requestAccess()
        }
        Button {
            objectName: "checkAgain"
            text: card.screen.text("inbox_reset.selection.check_again")
            onClicked: card.screen.viewModel.refreshMailboxSelection()
        }
    }
}
