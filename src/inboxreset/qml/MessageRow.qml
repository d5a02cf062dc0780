pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// One message of a sender card: read dot, subject and reason, the selection badge, the action
// menu and the open button. One line when it fits, else two lines, else two lines with the
// badge and menu as symbols. Everything shown comes from the row map the presenter makes.
Rectangle {
    id: messageRow
    required property var results
    required property var row
    readonly property color tint: row.tint

    implicitHeight: fit.implicitHeight + 14
    color: row.handled ? Qt.rgba(tint.r, tint.g, tint.b, row.backgroundOpacity) : "transparent"
    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.InOutQuad } }
    SystemPalette { id: pal }

    component ReadDot: Rectangle {
        required property var row
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 7; implicitHeight: 7; radius: 3.5
        color: row.unread ? Symbols.accent : "transparent"
        border.width: row.unread ? 0 : 0.75
        border.color: TovrelDesign.color.borderStrong
        Accessible.role: Accessible.StaticText
        Accessible.name: row.readLabel
    }

    component Summary: ColumnLayout {
        id: summary
        required property var row
        spacing: 2
        // Long subjects are cut rather than pushing the controls to a second line.
        Layout.preferredWidth: Math.min(implicitWidth, 300)
        Layout.fillWidth: true
        RowLayout {
            spacing: 4
            Layout.fillWidth: true
            Text { objectName: "subject"; Layout.fillWidth: true; Layout.preferredWidth: implicitWidth; text: summary.row.subject; textFormat: Text.PlainText
                   font: summary.row.unread ? TovrelDesign.font.bodyEmph : TovrelDesign.font.body; color: pal.windowText; elide: Text.ElideRight; maximumLineCount: 1 }
            SymbolIcon { objectName: "flag"; visible: summary.row.flagged; symbol: "flag.fill"; size: 10; color: "#ff9500"
                         Accessible.ignored: false; Accessible.name: summary.row.flaggedLabel
                         ToolTip.text: summary.row.flaggedLabel; ToolTip.visible: flagHover.hovered
                         HoverHandler { id: flagHover } }
            Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
        }
        Text {
            objectName: "metaLine"
            Layout.fillWidth: true
            Layout.preferredWidth: implicitWidth
            textFormat: Text.PlainText
            text: [summary.row.dateText, summary.row.reason, summary.row.accountName].filter(t => t !== "").join(" \u00B7 ")
            font: TovrelDesign.font.micro; color: pal.placeholderText; elide: Text.ElideRight; maximumLineCount: 1
            Accessible.name: [summary.row.dateText, summary.row.reason, summary.row.accountName].filter(t => t !== "").join(", ")
        }
    }

    component Badge: Rectangle {
        id: badge
        required property var row
        property bool compact: false
        readonly property color tint: row.tint
        visible: row.handled
        implicitWidth: compact ? badgeIcon.width : badgeRow.implicitWidth + 12
        implicitHeight: compact ? badgeIcon.height : badgeRow.implicitHeight + 6
        radius: height / 2
        color: compact ? "transparent" : Qt.rgba(tint.r, tint.g, tint.b, 0.11)
        border.width: compact ? 0 : 1
        border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.25)
        Accessible.role: Accessible.StaticText
        Accessible.name: row.badgeLabel
        ToolTip.text: row.badgeHelp
        ToolTip.visible: badgeHover.hovered
        HoverHandler { id: badgeHover }
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 3
            SymbolIcon { id: badgeIcon; objectName: "badgeSymbol"; symbol: badge.row.badgeSymbol; size: 11; color: badge.tint; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !badge.compact; text: badge.row.badgeLabel; font: TovrelDesign.font.micro; color: badge.tint; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    component ActionMenu: ToolButton {
        id: menuButton
        required property var row
        required property var results
        property bool compact: false
        readonly property color tint: row.handled ? row.tint : pal.placeholderText
        objectName: "actionMenu"
        padding: row.handled ? 4 : 2
        leftPadding: row.handled ? 8 : 2; rightPadding: leftPadding
        Accessible.name: row.menuLabel
        Accessible.description: row.actionValue
        ToolTip.text: results.text("inbox_reset.action.choose_help")
        ToolTip.visible: hovered
        onClicked: actionMenu.open()
        contentItem: Row {
            spacing: 4
            SymbolIcon { symbol: menuButton.row.menuSymbol; size: 12; color: menuButton.tint; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !menuButton.compact || menuButton.row.handled; text: menuButton.row.menuTitle
                   font: menuButton.compact ? TovrelDesign.font.micro : TovrelDesign.font.bodySm
                   color: menuButton.tint; anchors.verticalCenter: parent.verticalCenter }
        }
        background: Rectangle {
            visible: menuButton.row.handled
            radius: height / 2
            color: Qt.rgba(menuButton.tint.r, menuButton.tint.g, menuButton.tint.b, 0.12)
            border.width: 1
            border.color: Qt.rgba(menuButton.tint.r, menuButton.tint.g, menuButton.tint.b, 0.32)
        }
        // A popup list rather than a menu: its items come from the row map as they are.
        Popup {
            id: actionMenu
            objectName: "rowMenu"
            y: menuButton.height
            padding: 4
            Column {
                Repeater {
                    model: menuButton.row.menu
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "menu-" + modelData.action
                        width: Math.max(implicitWidth, 190)
                        text: modelData.title
                        font: TovrelDesign.font.body
                        icon.name: Symbols.iconName(modelData.symbol)
                        icon.source: Symbols.source(modelData.symbol)
                        icon.width: 14; icon.height: 14
                        onClicked: {
                            actionMenu.close()
                            menuButton.results.stageMessage(menuButton.row.index, modelData.action)
                        }
                    }
                }
            }
        }
    }

    component OpenButton: ToolButton {
        id: openButton
        required property var row
        required property var results
        property bool compact: false
        objectName: "openInMail"
        enabled: row.openEnabled
        padding: 2
        Accessible.name: row.openLabel
        ToolTip.text: results.text("inbox_reset.open_in_mail_help")
        ToolTip.visible: hovered
        onClicked: results.openMessage(row.index)
        contentItem: Row {
            spacing: 4
            BusyIndicator { objectName: "openProgress"; visible: openButton.row.opening; running: visible; implicitWidth: 16; implicitHeight: 16 }
            SymbolIcon { visible: !openButton.row.opening; symbol: "arrow.up.forward.app"; size: 12; color: pal.placeholderText; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !openButton.row.opening && !openButton.compact; text: openButton.results.text("inbox_reset.open_in_mail"); font: TovrelDesign.font.bodySm
                   color: pal.placeholderText; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    Rectangle {
        objectName: "stateBar"
        visible: messageRow.row.handled
        width: 3
        height: parent.height
        color: messageRow.tint
        Accessible.ignored: true
    }

    FirstFit {
        id: fit
        objectName: "rowLayouts"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 10 }
        RowLayout {
            spacing: 8
            ReadDot { row: messageRow.row }
            Summary { row: messageRow.row }
            Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }
            Badge { row: messageRow.row }
            ActionMenu { row: messageRow.row; results: messageRow.results }
            OpenButton { row: messageRow.row; results: messageRow.results }
        }
        ColumnLayout {
            spacing: 4
            RowLayout { spacing: 8; ReadDot { row: messageRow.row; Layout.alignment: Qt.AlignTop; Layout.topMargin: 5 } Summary { row: messageRow.row } }
            RowLayout {
                spacing: 8
                Layout.leftMargin: 15
                Badge { row: messageRow.row }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                ActionMenu { row: messageRow.row; results: messageRow.results }
                OpenButton { row: messageRow.row; results: messageRow.results; compact: true }
            }
        }
        ColumnLayout {
            spacing: 4
            RowLayout { spacing: 8; ReadDot { row: messageRow.row; Layout.alignment: Qt.AlignTop; Layout.topMargin: 5 } Summary { row: messageRow.row } }
            RowLayout {
                spacing: 8
                Layout.leftMargin: 15
                Badge { row: messageRow.row; compact: true }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                ActionMenu { row: messageRow.row; results: messageRow.results; compact: true }
                OpenButton { row: messageRow.row; results: messageRow.results; compact: true }
            }
        }
    }
}
