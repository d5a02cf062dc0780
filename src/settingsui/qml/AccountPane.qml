import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The Account tab: the identity group (closed at first) with the user's name and address.
// Both fields write every edit through to the settings as typed: no trimming, no checks.
SettingsTabPage {
    id: root

    required property var viewModel
    readonly property var settings: viewModel.settings

    SettingsGroup {
        objectName: "identityGroup"
        titleKey: "settings.identity_section"
        symbol: "person.text.rectangle"
        expanded: root.viewModel.expanded.identity
        onToggleRequested: root.viewModel.setExpanded("identity", !expanded)

        Pane {
            Layout.fillWidth: true
            padding: 12
            background: TovrelCard {}

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8

                Label {
                    text: qsTrId("settings.identity_section")
                    font: TovrelDesign.font.bodyEmph
                }
                TextField {
                    objectName: "displayNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTrId("onb.identity_name_placeholder")
                    text: root.settings.userDisplayName
                    onTextEdited: root.settings.userDisplayName = text
                }
                TextField {
                    objectName: "primaryEmailField"
                    Layout.fillWidth: true
                    placeholderText: qsTrId("onb.identity_email_placeholder")
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase
                    text: root.settings.userPrimaryEmail
                    onTextEdited: root.settings.userPrimaryEmail = text
                }
                Label {
                    objectName: "identityFooter"
                    Layout.fillWidth: true
                    text: qsTrId("onb.identity_body")
                    font: TovrelDesign.font.caption
                    opacity: 0.7
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
