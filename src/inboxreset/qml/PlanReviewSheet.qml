pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The review of the plan over the window: the five counts, every message that will change with
// its action, and cancel or apply. Shown while the view model reviews its plan; Escape
// cancels, Return applies while apply is enabled. The list builds only the rows on screen.
Popup {
    id: sheet
    required property var presenter
    readonly property var content: sheet.presenter.sheet
    readonly property size fitted: sheet.presenter.sheetSize(parent ? parent.width - 40 : 620, parent ? parent.height - 40 : 520)
    objectName: "planReviewPopup"
    modal: true
    visible: sheet.presenter.reviewing
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: sheet.fitted.width
    height: sheet.fitted.height
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    SystemPalette { id: pal }
    background: Rectangle { color: pal.window; radius: 10; border.width: 0.5; border.color: TovrelDesign.color.borderStrong }

    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: TovrelDesign.color.borderSubtle }
    // A change: the action's symbol, the subject and the sender.
    component RowIdentity: RowLayout {
        id: identity
        required property var row
        spacing: 6
        SystemPalette { id: identityPal }
        SymbolIcon { Layout.preferredWidth: 18; symbol: identity.row.symbol; size: 14; color: identityPal.placeholderText }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Text { Layout.fillWidth: true; text: identity.row.subject; font: TovrelDesign.font.bodySm; color: identityPal.windowText
                   elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
            Text { Layout.fillWidth: true; text: identity.row.sender; font: TovrelDesign.font.micro; color: identityPal.placeholderText
                   elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
        }
    }
    // The automatic mark when the action was proposed, then the action in its tint.
    component RowStatus: RowLayout {
        id: status
        required property var row
        required property string badge
        spacing: 6
        Row {
            objectName: "automaticBadge"
            visible: status.row.automatic
            spacing: 3
            SymbolIcon { symbol: "sparkles"; size: 11; color: status.row.tintColor; anchors.verticalCenter: parent.verticalCenter }
            Text { text: status.badge; font: TovrelDesign.font.micro; color: status.row.tintColor }
        }
        Text { objectName: "rowAction"; text: status.row.actionTitle; font: TovrelDesign.font.micro; color: status.row.tintColor }
    }
    component FooterNote: RowLayout {
        id: footerNote
        required property string note
        spacing: 6
        SystemPalette { id: notePal }
        SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "arrow.uturn.backward.circle"; size: 13; color: notePal.placeholderText }
        Text { Layout.fillWidth: true; text: footerNote.note; font: TovrelDesign.font.caption; color: notePal.placeholderText; wrapMode: Text.Wrap }
    }
    component FooterButtons: RowLayout {
        id: footerButtons
        required property var content
        signal cancel()
        signal apply()
        spacing: 8
        Button { objectName: "cancelPlan"; text: footerButtons.content.cancel; onClicked: footerButtons.cancel() }
        BrandButton {
            objectName: "applyPlan"
            symbol: "checkmark.circle.fill"
            text: footerButtons.content.applyLabel
            enabled: footerButtons.content.applyEnabled
            onClicked: footerButtons.apply()
        }
    }

    ColumnLayout {
        objectName: "planReviewSheet"
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 18
            spacing: 4
            Text { objectName: "reviewTitle"; text: sheet.content.title; font.pixelSize: 20; font.weight: Font.DemiBold
                   color: pal.windowText; Accessible.role: Accessible.Heading; Accessible.name: text }
            Text { Layout.fillWidth: true; text: sheet.content.body; font: TovrelDesign.font.body; color: pal.placeholderText
                   wrapMode: Text.Wrap }
        }
        Divider {}

        GridLayout {
            id: tiles
            objectName: "planTiles"
            Layout.fillWidth: true
            Layout.fillHeight: false // the tiles share a row's height; the list takes the rest
            Layout.margins: 14
            // As many columns of at least 96 points as the sheet offers (its width less the insets).
            columns: Math.max(1, Math.min(5, Math.floor((sheet.width - 20) / 104)))
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                model: sheet.content.tiles
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 96
                    implicitHeight: Math.max(48, tileColumn.implicitHeight + 14)
                    radius: 8
                    color: TovrelDesign.color.bgCard
                    border.width: 0.5
                    border.color: TovrelDesign.color.borderSubtle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tile.modelData.count + " " + tile.modelData.title
                    ColumnLayout {
                        id: tileColumn
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 1
                        Text { Layout.alignment: Qt.AlignHCenter; text: tile.modelData.count; font.pixelSize: 18; font.weight: Font.DemiBold
                               color: pal.windowText }
                        Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: tile.modelData.title; font: TovrelDesign.font.micro
                               color: pal.placeholderText; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                    }
                }
            }
        }
        Divider {}

        Text {
            Layout.leftMargin: 18; Layout.topMargin: 12; Layout.bottomMargin: 6
            text: sheet.content.listTitle
            font: TovrelDesign.font.h2
            color: pal.windowText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ListView {
            id: list
            objectName: "planRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.content.rows
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: list.contentHeight > list.height }
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                width: list.width
                topPadding: entry.index > 0 ? 0 : 8
                bottomPadding: 8
                spacing: 8
                Rectangle { objectName: "rowDivider"; visible: entry.index > 0; x: 18; width: parent.width - 18; height: 1; color: TovrelDesign.color.borderSubtle }
                // The status beside the identity when both fit, else under it at the trailing
                // edge (placed by hand: no hidden layout is left to destroy with the row).
                Item {
                    id: planRow
                    objectName: "planRow"
                    readonly property bool narrow: identity.implicitWidth + 8 + status.implicitWidth > width
                    x: 18
                    width: parent.width - 36
                    implicitHeight: planRow.narrow ? identity.implicitHeight + 4 + status.implicitHeight
                                                   : Math.max(identity.implicitHeight, status.implicitHeight)
                    height: implicitHeight
                    Accessible.role: Accessible.ListItem
                    Accessible.name: entry.modelData.subject + ", " + entry.modelData.sender + ", " + entry.modelData.actionTitle
                    RowIdentity {
                        id: identity
                        row: entry.modelData
                        width: planRow.narrow ? planRow.width : planRow.width - status.implicitWidth - 8
                        y: planRow.narrow ? 0 : (planRow.height - height) / 2
                    }
                    RowStatus {
                        id: status
                        row: entry.modelData
                        badge: sheet.content.automaticBadge
                        x: planRow.width - implicitWidth
                        y: planRow.narrow ? identity.implicitHeight + 4 : (planRow.height - height) / 2
                    }
                }
            }
        }
        Divider {}

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 24
            color: TovrelDesign.color.bgInset
            FirstFit {
                id: footer
                objectName: "planFooter"
                anchors.fill: parent
                anchors.margins: 12
                anchors.leftMargin: 18; anchors.rightMargin: 18
                RowLayout {
                    spacing: 8
                    FooterNote { note: sheet.content.note; Layout.fillWidth: true; Layout.minimumWidth: implicitWidth }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    FooterButtons { content: sheet.content; onCancel: sheet.presenter.cancel(); onApply: sheet.presenter.apply() }
                }
                ColumnLayout {
                    spacing: 8
                    FooterNote { note: sheet.content.note; Layout.fillWidth: true }
                    RowLayout {
                        Item { Layout.fillWidth: true }
                        FooterButtons { content: sheet.content; onCancel: sheet.presenter.cancel(); onApply: sheet.presenter.apply() }
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: ["Escape"]
        enabled: sheet.visible
        onActivated: sheet.presenter.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible && sheet.content.applyEnabled
        onActivated: sheet.presenter.apply()
    }
}
