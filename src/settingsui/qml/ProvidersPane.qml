import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Providers
import Quorvane.UI
import "providers"

// The providers group of the settings window's AI tab: the switch-off banner, the active
// provider picker, the free callout and one card per provider. Everything it shows comes
// from `pane` (ProvidersPaneModel).
ColumnLayout {
    id: root

    SystemPalette { id: sysPalette }

    property var pane

    spacing: 14

    // Shown while the item is visible in a visible window: the keys load on each appearance
    // and are dropped when the window hides.
    readonly property bool shown: pane !== null && visible && Window.window !== null && Window.window.visible
    onShownChanged: shown ? pane.appeared() : pane.disappeared()

    // The page that scrolls this group: the nearest enclosing flickable.
    function scroller() {
        for (let p = root.parent; p; p = p.parent)
            if (p.contentY !== undefined && p.contentHeight !== undefined && p.contentItem !== undefined)
                return p
        return null
    }

    // Scrolling a card to the top, eased over a quarter of a second. The goal is measured
    // again at each step: the card has just opened and another may have closed, and the
    // column settles its layout while the scroll runs.
    property Item scrollTarget: null
    property real scrollStart: 0
    property real scrollProgress: 0
    onScrollProgressChanged: {
        const flick = scroller()
        if (!scrollTarget || !flick)
            return
        const end = Math.max(0, flick.contentHeight - flick.height)
        const goal = Math.max(0, Math.min(scrollTarget.mapToItem(flick.contentItem, 0, 0).y, end))
        flick.contentY = scrollStart + (goal - scrollStart) * scrollProgress
    }

    NumberAnimation {
        id: scrollAnimation
        target: root
        property: "scrollProgress"
        from: 0
        to: 1
        duration: 250
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: root.pane
        function onScrollToCardRequested(kind) {
            const item = cards.itemAt(root.pane.cards.findIndex(c => c.kind === kind))
            const flick = root.scroller()
            if (!item || !flick)
                return
            scrollAnimation.stop()
            root.scrollTarget = item
            root.scrollStart = flick.contentY
            scrollAnimation.restart()
        }
    }

    Rectangle {
        objectName: "killSwitchBanner"
        visible: root.pane.bannerVisible
        Layout.fillWidth: true
        implicitHeight: bannerRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(1, 0.584, 0, 0.12)
        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                color: "#ff9500"
                size: 14
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    text: qsTrId("providers.killswitch_banner_title")
                    textFormat: Text.PlainText
                    font.pointSize: 13
                    font.weight: Font.DemiBold
                    color: sysPalette.windowText
                }
                Text {
                    objectName: "bannerReason"
                    Layout.fillWidth: true
                    // Written by the maker's switch-off document: shown verbatim.
                    text: root.pane.bannerReason
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 12
                    color: sysPalette.windowText
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTrId("providers.killswitch_banner_hint")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 10
                    color: sysPalette.placeholderText
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: qsTrId("providers.active_provider")
            textFormat: Text.PlainText
            font.pointSize: 13
            font.weight: Font.DemiBold
            color: sysPalette.windowText
        }
        Item { Layout.fillWidth: true }
        ComboBox {
            id: picker
            objectName: "providerPicker"
            Layout.preferredWidth: 220
            model: root.pane.cards
            textRole: "displayName"
            currentIndex: root.pane.cards.findIndex(c => c.kind === root.pane.activeProvider)
            displayText: currentIndex >= 0 ? root.pane.cards[currentIndex].pickerLabel : ""
            Accessible.name: qsTrId("providers.active_provider")
            onActivated: (index) => root.pane.activeProvider = root.pane.cards[index].kind

            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                highlighted: ListView.isCurrentItem
                contentItem: RowLayout {
                    spacing: 6
                    ProviderLogo {
                        kind: entry.modelData.kind
                        size: 16
                    }
                    Text {
                        text: entry.modelData.pickerLabel
                        textFormat: Text.PlainText
                        color: entry.palette.windowText
                    }
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: calloutRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(0.204, 0.78, 0.349, 0.1)
        RowLayout {
            id: calloutRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "checkmark.seal.fill"
                color: "#34c759"
                size: 13
            }
            CalloutText {
                Layout.fillWidth: true
                markdown: qsTrId("providers.free_callout_v2")
                font.pointSize: 12
                color: sysPalette.windowText
            }
        }
    }

    Text {
        Layout.fillWidth: true
        text: qsTrId("providers.byok_note")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 10
        color: sysPalette.placeholderText
    }

    Repeater {
        id: cards
        model: root.pane.cards
        ProviderCard {
            id: cardItem
            required property var modelData
            objectName: "card_" + cardItem.modelData.kind
            card: cardItem.modelData
            Layout.fillWidth: true
        }
    }
}
