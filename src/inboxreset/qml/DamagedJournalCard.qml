import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The recovery journal could not be read safely: look at the file, or move it aside after
// checking the mail program by hand.
Rectangle {
    id: card
    required property var screen
    SystemPalette { id: pal }
    implicitHeight: column.implicitHeight + 36
    radius: 12
    color: Qt.rgba(1, 0.58, 0, 0.08)
    border.width: 1
    border.color: Qt.rgba(1, 0.58, 0, 0.35)
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14
        RowLayout {
            spacing: 8
            SymbolIcon { symbol: "exclamationmark.shield.fill"; size: 16; color: "#ff9500" }
            Text { text: card.screen.text("inbox_reset.recovery_damaged.title"); font: TovrelDesign.font.h2; color: "#ff9500" }
        }
        Text { Layout.fillWidth: true; wrapMode: Text.Wrap; text: card.screen.text("inbox_reset.recovery_damaged.body")
               font: TovrelDesign.font.body; color: pal.placeholderText }
        RowLayout {
            spacing: 10
            enabled: !card.screen.isCheckingRecovery
            Button { objectName: "revealJournal"; text: card.screen.text("inbox_reset.recovery_damaged.reveal")
                     onClicked: card.screen.viewModel.revealDamagedRecoveryJournal() }
            Button { objectName: "checkedMail"; text: card.screen.text("inbox_reset.recovery_damaged.checked_mail")
                     onClicked: card.screen.askQuarantine() }
        }
    }
}
