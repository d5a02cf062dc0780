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

    // One line when everything fits at its natural width (a long subject counts up to 300),
    // else the controls on a second line, with the badge and menu as symbols when even that
    // line is too narrow. One set of items, placed by these three numbers.
    readonly property real available: width - 24
    // The controls with their texts: badge, menu and open button with their symbols, insets
    // and the gaps between them.
    readonly property real wideControlsWidth: (row.handled ? badgeMetrics.advanceWidth + 26 + 8 : 0)
                                              + menuMetrics.advanceWidth + (row.handled ? 32 : 20) + 8
                                              + openMetrics.advanceWidth + 20
    readonly property real oneLineWidth: 7 + 8 + Math.min(summaryBlock.implicitWidth, 300) + 16 + wideControlsWidth
    readonly property bool oneLine: oneLineWidth <= available
    readonly property bool compactControls: !oneLine && 15 + wideControlsWidth > available
    readonly property real summaryHeight: Math.max(summaryBlock.implicitHeight, 12)

    implicitHeight: (oneLine ? Math.max(summaryHeight, controls.implicitHeight) : summaryHeight + 4 + controls.implicitHeight) + 14
    color: row.handled ? Qt.rgba(tint.r, tint.g, tint.b, row.backgroundOpacity) : "transparent"
    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.InOutQuad } }
    SystemPalette { id: pal }
    TextMetrics { id: badgeMetrics; font: TovrelDesign.font.micro; text: messageRow.row.badgeLabel }
    TextMetrics { id: menuMetrics; font: TovrelDesign.font.bodySm; text: messageRow.row.menuTitle }
    TextMetrics { id: openMetrics; font: TovrelDesign.font.bodySm; text: messageRow.results.text("inbox_reset.open_in_mail") }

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

    component ActionMenu: AbstractButton {
        id: menuButton
        required property var row
        required property var results
        property bool compact: false
        readonly property color tint: row.handled ? row.tint : pal.placeholderText
        objectName: "actionMenu"
        Accessible.role: Accessible.ButtonMenu
        hoverEnabled: true
        padding: row.handled ? 4 : 2
        leftPadding: row.handled ? 8 : 2; rightPadding: leftPadding
        Accessible.name: row.menuLabel
        Accessible.description: row.actionValue
        ToolTip.text: results.text("inbox_reset.action.choose_help")
        // The help gives way to the menu it describes.
        ToolTip.visible: hovered && !((actionMenu.item as RowMenu)?.opened ?? false)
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
        // The popup list of actions, made on first use so that a row costs little until
        // someone opens it; it reads the row as it is when opened. It opens below the button
        // when the window has room for it there, else above, and always inside the window.
        Loader {
            id: actionMenu
            objectName: "rowMenu"
            function open() {
                if (!item)
                    setSource("RowMenu.qml", { row: menuButton.row, results: menuButton.results, parent: menuButton })
                const menu = item as RowMenu
                menu.row = menuButton.row
                const below = menuButton.Window.height - menuButton.mapToItem(null, 0, menuButton.height).y
                menu.y = below >= menu.implicitHeight + menu.margins ? menuButton.height : -menu.implicitHeight
                menu.open()
            }
        }
    }

    component OpenButton: AbstractButton {
        id: openButton
        required property var row
        required property var results
        property bool compact: false
        objectName: "openInMail"
        Accessible.role: Accessible.Button
        hoverEnabled: true
        opacity: enabled ? 1 : 0.5
        enabled: row.openEnabled
        padding: 2
        Accessible.name: row.openLabel
        ToolTip.text: results.text("inbox_reset.open_in_mail_help")
        ToolTip.visible: hovered
        onClicked: results.openMessage(row.index)
        contentItem: Row {
            spacing: 4
            Loader { objectName: "openProgress"; active: openButton.row.opening; visible: active
                     sourceComponent: BusyIndicator { running: true; implicitWidth: 16; implicitHeight: 16 } }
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

    Item {
        id: body
        objectName: "rowBody"
        anchors { fill: parent; leftMargin: 14; rightMargin: 10; topMargin: 7; bottomMargin: 7 }
        ReadDot {
            row: messageRow.row
            x: 0
            y: messageRow.oneLine ? (body.height - height) / 2 : 5
        }
        Summary {
            id: summaryBlock
            row: messageRow.row
            x: 15
            y: messageRow.oneLine ? (body.height - height) / 2 : 0
            width: (messageRow.oneLine ? body.width - controls.width - 16 : body.width) - 15
        }
        RowLayout {
            id: controls
            objectName: "rowControls"
            spacing: 8
            x: messageRow.oneLine ? body.width - width : 15
            y: messageRow.oneLine ? (body.height - height) / 2 : messageRow.summaryHeight + 4
            width: messageRow.oneLine ? implicitWidth : body.width - 15
            Badge { row: messageRow.row; compact: messageRow.compactControls }
            Item { Layout.fillWidth: true; Layout.minimumWidth: messageRow.oneLine ? 0 : 8 }
            ActionMenu { row: messageRow.row; results: messageRow.results; compact: messageRow.compactControls }
            OpenButton { row: messageRow.row; results: messageRow.results; compact: !messageRow.oneLine }
        }
    }
}
