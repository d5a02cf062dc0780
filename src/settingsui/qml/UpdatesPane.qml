import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.UI

// The updates group: status (version, check now), the updater's automatic switches (read
// again whenever they come on screen) and the beta channel.
ColumnLayout {
    id: pane

    required property var model
    required property var settings

    objectName: "updatesPane"
    Layout.fillWidth: true
    spacing: 10

    component SectionHeader: Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        font: TovrelDesign.font.bodyEmph
    }
    component Footnote: Label {
        Layout.fillWidth: true
        font: TovrelDesign.font.caption
        opacity: 0.7
        wrapMode: Text.Wrap
    }

    SectionHeader {
        text: qsTrId("updates.section_status")
    }
    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: qsTrId("updates.current_version")
        }
        Label {
            objectName: "versionValue"
            text: pane.model.bundleVersion
            opacity: 0.7
        }
    }
    Button {
        objectName: "checkNowButton"
        text: qsTrId("updates.check_now")
        onClicked: pane.model.checkNow()
    }

    SectionHeader {
        text: qsTrId("updates.section_automatic")
    }
    ColumnLayout {
        objectName: "automaticSection"
        Layout.fillWidth: true
        spacing: 6

        onVisibleChanged: if (visible) pane.model.refresh()
        Component.onCompleted: pane.model.refresh()

        Switch {
            objectName: "autoCheckSwitch"
            text: qsTrId("updates.auto_check")
            checked: pane.model.autoCheck
            onToggled: pane.model.autoCheck = checked
        }
        Switch {
            objectName: "autoInstallSwitch"
            text: qsTrId("updates.auto_install")
            enabled: pane.model.autoCheck
            checked: pane.model.autoInstall
            onToggled: pane.model.autoInstall = checked
        }
        Footnote {
            text: qsTrId("updates.auto_help")
        }
    }

    SectionHeader {
        text: qsTrId("updates.section_channel")
    }
    Switch {
        objectName: "betaSwitch"
        text: qsTrId("updates.beta_toggle")
        checked: pane.settings.subscribeToBetaUpdates
        onToggled: pane.settings.subscribeToBetaUpdates = checked
    }
    Footnote {
        text: qsTrId("updates.beta_help")
    }
}
