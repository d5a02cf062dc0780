import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Providers
import Quorvane.UI

// One provider's card: a header that opens and closes it, and when open the sign-in hint,
// the privacy note and the provider's controls.
Rectangle {
    id: root

    SystemPalette { id: sysPalette }

    required property var card

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
    border.width: 1
    border.color: card.active ? Qt.rgba(sysPalette.highlight.r, sysPalette.highlight.g, sysPalette.highlight.b, 0.4)
                              : Qt.rgba(0.5, 0.5, 0.5, 0.18)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        AbstractButton {
            objectName: "cardHeader"
            Layout.fillWidth: true
            implicitHeight: contentItem.implicitHeight
            Accessible.name: root.card.displayName
            onClicked: root.card.toggle()

            contentItem: RowLayout {
                spacing: 10

                ProviderLogo {
                    kind: root.card.kind
                    size: 24
                }
                Text {
                    text: root.card.displayName
                    textFormat: Text.PlainText
                    font.pointSize: 13
                    font.weight: Font.DemiBold
                    color: sysPalette.windowText
                }
                FreeTierBadge {
                    visible: root.card.free
                }
                Label {
                    objectName: "activeBadge"
                    visible: root.card.active
                    text: qsTrId("providers.active_badge")
                    textFormat: Text.PlainText
                    font.pointSize: 9
                    color: sysPalette.windowText
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(sysPalette.highlight.r, sysPalette.highlight.g, sysPalette.highlight.b, 0.18)
                    }
                }
                Item { Layout.fillWidth: true }

                ReadinessMark {
                    objectName: "readinessBadge"
                    visible: !root.card.cloud
                    readiness: root.card.readinessState
                    label: root.card.readinessLabel
                }
                // A cloud card shows no mark until its key has loaded, so "not connected"
                // never flashes while the keyring answers.
                RowLayout {
                    objectName: "connectionMark"
                    visible: root.card.cloud && root.card.keyLoaded
                    spacing: 4
                    readonly property bool connected: root.card.keyState === "connected"
                    readonly property bool failed: root.card.keyState === "testFailed"
                    readonly property color tone: connected ? "#34c759" : failed ? "#ff3b30"
                                                            : sysPalette.placeholderText
                    SymbolIcon {
                        size: 12
                        symbol: parent.connected ? "checkmark.circle.fill" : parent.failed ? "xmark.octagon.fill" : "circle"
                        color: parent.tone
                    }
                    Text {
                        objectName: "connectionLabel"
                        text: root.card.keyStateLabel
                        textFormat: Text.PlainText
                        font.pointSize: 10
                        color: parent.tone
                    }
                }
                SymbolIcon {
                    size: 12
                    symbol: root.card.expanded ? "chevron.up" : "chevron.down"
                    color: sysPalette.placeholderText
                }
            }
        }

        Text {
            visible: root.card.expanded
            Layout.fillWidth: true
            text: root.card.signInHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: sysPalette.placeholderText
        }

        Rectangle {
            visible: root.card.expanded
            Layout.fillWidth: true
            implicitHeight: privacyRow.implicitHeight + 16
            radius: 6
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
            RowLayout {
                id: privacyRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: root.card.privacySymbol
                    color: root.card.privacyTone === "green" ? "#34c759"
                         : root.card.privacyTone === "orange" ? "#ff9500" : "#007aff"
                    size: 10
                }
                Text {
                    Layout.fillWidth: true
                    text: root.card.privacyNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 10
                    color: sysPalette.placeholderText
                }
            }
        }

        Loader {
            id: controls
            objectName: "controls"
            active: root.card.expanded
            visible: active
            Layout.fillWidth: true
            Component.onCompleted: controls.setSource(root.card.cloud ? "CloudKeyControls.qml" : "LocalControls.qml",
                                                      { "card": root.card })
        }
    }
}
