pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI
import Quorvane.Providers

// One of the banners at the top of the panel, chosen by `kind`: "killSwitch", "failure",
// "permission" or "suggestion". It takes no space while its condition does not hold.
Item {
    id: banner

    required property var view
    required property string kind
    readonly property var model: banner.view.banners
    readonly property bool shown: banner.kind === "killSwitch" ? banner.model.killSwitchShown
                                : banner.kind === "failure" ? banner.model.failureShown
                                : banner.kind === "permission" ? banner.model.permissionState !== "none"
                                : banner.model.suggestionShown
    readonly property bool warm: banner.kind === "suggestion"
    readonly property color warmColor: Qt.rgba(0.78, 0.46, 0.30, 1)

    objectName: "banner." + banner.kind
    visible: banner.shown
    width: parent ? parent.width : implicitWidth
    implicitHeight: banner.shown ? card.implicitHeight : 0

    Rectangle {
        id: card
        width: parent.width
        height: implicitHeight
        implicitHeight: content.implicitHeight + 2 * content.margins
        radius: banner.kind === "killSwitch" || banner.kind === "failure" ? 6 : 8
        color: banner.warm ? Qt.rgba(0.78, 0.46, 0.30, 0.08)
                           : Qt.rgba(1, 0.65, 0, banner.kind === "killSwitch" ? 0.12 : 0.1)
        border.color: banner.warm ? Qt.rgba(0.78, 0.46, 0.30, 0.3) : "transparent"
        border.width: banner.warm ? 0.5 : 0

        // Placed, not anchored on all sides: the card's height follows the row's, and a row
        // whose height is also set from the card lays its wrapped text out again and again.
        RowLayout {
            id: content
            readonly property real margins: banner.warm ? 10 : 8
            x: margins
            y: margins
            width: card.width - 2 * margins
            spacing: banner.warm ? 10 : 8

            SymbolIcon {
                visible: !banner.warm
                Layout.alignment: Qt.AlignTop
                symbol: banner.kind === "killSwitch" ? "exclamationmark.octagon"
                      : banner.kind === "failure" ? "arrow.triangle.2.circlepath"
                      : "exclamationmark.shield.fill"
                size: 16
                color: "orange"
            }
            ProviderLogo {
                visible: banner.warm
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                kind: "claude"
                size: 22
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: banner.warm ? 4 : 2

                Label {
                    objectName: "bannerTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    font.family: TovrelDesign.font.body.family
                    font.pixelSize: 13
                    font.weight: banner.kind === "permission" ? Font.Medium
                               : banner.warm ? Font.DemiBold : Font.Bold
                    text: banner.kind === "killSwitch" ? banner.model.texts.panel_killswitch_banner_title
                        : banner.kind === "failure" ? banner.model.failureTitle
                        : banner.kind === "permission" ? (banner.model.permissionTexts.title || "")
                        : banner.model.texts.panel_claude_upgrade_title
                }
                Label {
                    objectName: "bannerDetail"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    maximumLineCount: banner.kind === "killSwitch" || banner.kind === "failure" ? 2 : 100
                    elide: Text.ElideRight
                    opacity: 0.7
                    font: TovrelDesign.font.caption
                    text: banner.kind === "killSwitch" ? banner.model.killSwitchReason
                        : banner.kind === "failure" ? banner.model.texts.panel_switch_provider_body
                        : banner.kind === "permission" ? (banner.model.permissionTexts.detail || "")
                        : banner.model.texts.panel_claude_upgrade_body
                }
                RowLayout {
                    visible: banner.warm
                    spacing: 8
                    Button {
                        objectName: "suggestionAccept"
                        text: banner.model.texts.panel_claude_upgrade_action
                        highlighted: true
                        palette.highlight: banner.warmColor
                        onClicked: banner.model.acceptSuggestion()
                    }
                    Button {
                        objectName: "suggestionDismiss"
                        text: banner.model.texts.panel_claude_upgrade_dismiss
                        onClicked: banner.model.dismissSuggestion()
                    }
                }
            }

            Button {
                objectName: "killSwitchButton"
                visible: banner.kind === "killSwitch"
                Layout.alignment: Qt.AlignTop
                text: banner.model.texts.panel_killswitch_switch_provider
                onClicked: banner.model.openProvidersSettings()
            }
            Button {
                objectName: "failureButton"
                visible: banner.kind === "failure" && banner.model.failureAction !== ""
                Layout.alignment: Qt.AlignTop
                text: banner.model.failureAction
                onClicked: banner.model.switchToAlternative()
            }
            Button {
                objectName: "permissionSecondary"
                visible: banner.kind === "permission"
                Layout.alignment: Qt.AlignTop
                flat: true
                text: banner.model.permissionTexts.secondary || ""
                onClicked: banner.model.permissionSecondary()
            }
            Button {
                objectName: "permissionPrimary"
                visible: banner.kind === "permission"
                Layout.alignment: Qt.AlignTop
                highlighted: true
                text: banner.model.permissionTexts.primary || ""
                onClicked: banner.model.permissionPrimary()
            }
        }
    }
}
