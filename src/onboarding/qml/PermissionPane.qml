import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The two permission steps' guided layout: title and benefit, then either the confirmation
// or the picture of the list to switch on, the hint, the button that asks, the note and, after
// a minute without success, the fallback that opens the pane again. The accessibility step
// adds the relaunch escape below.
ColumnLayout {
    id: root

    required property var viewModel
    property bool accessibilityStep: false

    readonly property bool granted: root.accessibilityStep ? root.viewModel.accessibility
                                                           : root.viewModel.mailAutomation
    readonly property color orange: "#ff9500"

    spacing: 14

    Label {
        objectName: "paneTitle"
        text: root.accessibilityStep ? qsTrId("onb.perm_access_title") : qsTrId("onb.perm_mail_title")
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 20
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        text: root.accessibilityStep ? qsTrId("onb.perm_access_benefit") : qsTrId("onb.perm_mail_benefit")
        textFormat: Text.PlainText
        opacity: 0.7
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    GrantedConfirmation {
        visible: root.granted
        Layout.fillWidth: true
    }

    ColumnLayout {
        objectName: "instructions"
        visible: !root.granted
        spacing: 14
        Layout.fillWidth: true

        SettingsRowIllustration {
            caption: qsTrId("onb.settings_window_caption")
            rowLabel: "Quorvane"
            decoyRowsAbove: 2
            decoyRowsBelow: 1
            showsSidebar: true
            Layout.fillWidth: true
        }
        Label {
            text: qsTrId("onb.perm_find_quorvane")
            textFormat: Text.PlainText
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        StepButton {
            objectName: "openButton"
            symbol: "gearshape.fill"
            text: qsTrId("onb.perm_open_settings")
            onClicked: root.accessibilityStep ? root.viewModel.requestAccessibility()
                                              : root.viewModel.requestMailAutomation()
        }
        Label {
            text: qsTrId("onb.perm_no_continue_needed")
            textFormat: Text.PlainText
            font.pixelSize: 11
            opacity: 0.7
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Rectangle {
            objectName: "fallbackBox"
            readonly property bool due: root.viewModel.showsFallback
            visible: due || opacity > 0
            opacity: due ? 1 : 0
            // Fades only on screen: a pane out of sight follows its step's count at once.
            Behavior on opacity {
                enabled: root.visible
                NumberAnimation { duration: 250 }
            }
            Layout.fillWidth: true
            implicitHeight: fallbackRow.implicitHeight + 20
            radius: 8
            color: Qt.rgba(1.0, 0.58, 0.0, 0.1)
            border.width: 0.5
            border.color: Qt.rgba(1.0, 0.58, 0.0, 0.3)
            RowLayout {
                id: fallbackRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                SymbolIcon { symbol: "questionmark.circle"; size: 16; color: root.orange; Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Label {
                        text: root.accessibilityStep ? qsTrId("onb.perm_access_fallback") : qsTrId("onb.perm_mail_fallback")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        opacity: 0.7
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "showMeAgainButton"
                        text: qsTrId("onb.perm_show_me_again")
                        onClicked: root.accessibilityStep ? root.viewModel.showAccessibilityPaneAgain()
                                                          : root.viewModel.showAutomationPaneAgain()
                    }
                }
            }
        }
    }

    Label {
        text: qsTrId("onb.perms_footer")
        textFormat: Text.PlainText
        font.pixelSize: 11
        opacity: 0.5
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    Rectangle {
        objectName: "relaunchEscape"
        visible: root.accessibilityStep && root.viewModel.showAccessibilityRelaunchHint
        Layout.fillWidth: true
        implicitHeight: escapeRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(1.0, 0.58, 0.0, 0.1)
        border.width: 0.5
        border.color: Qt.rgba(1.0, 0.58, 0.0, 0.35)
        RowLayout {
            id: escapeRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            SymbolIcon {
                symbol: "exclamationmark.bubble.fill"
                size: 16
                color: root.orange
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
            }
            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Label {
                    text: qsTrId("onb.access_relaunch_hint")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    opacity: 0.7
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "relaunchButton"
                        highlighted: true
                        text: qsTrId("onb.access_relaunch_button")
                        onClicked: root.viewModel.relaunch()
                    }
                    Button {
                        objectName: "resetButton"
                        text: qsTrId("onb.access_reset_button")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTrId("onb.access_reset_help")
                        onClicked: root.viewModel.resetAccessibilityAndRelaunch()
                    }
                }
            }
        }
    }
}
