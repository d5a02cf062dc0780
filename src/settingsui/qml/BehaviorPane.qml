import QtQuick
import QtQuick.Layouts

// The behaviour group's four switches. Launch at login is read again each time the rows come
// on screen; every switch shows what was stored (or what the desktop reports), so a refused
// change springs back.
ColumnLayout {
    id: pane

    required property var appPane
    required property var settings

    objectName: "behaviorPane"
    Layout.fillWidth: true
    spacing: 8

    onVisibleChanged: if (visible) pane.appPane.refreshLaunchAtLogin()

    SwitchRow {
        objectName: "launchAtLoginRow"
        titleKey: "settings.launch_login"
        captionKey: "settings.launch_login.caption"
        checked: pane.appPane.launchAtLogin
        onToggled: on => pane.appPane.launchAtLogin = on
    }
    SwitchRow {
        objectName: "hotkeyRow"
        titleKey: "behavior.hotkey_title"
        captionKey: "behavior.hotkey_body"
        checked: pane.settings.globalHotkeyEnabled
        onToggled: on => pane.settings.globalHotkeyEnabled = on
    }
    SwitchRow {
        objectName: "prewarmRow"
        titleKey: "settings.prewarm_reply"
        captionKey: "settings.prewarm_reply.caption"
        checked: pane.settings.prewarmReplyWindow
        onToggled: on => pane.settings.prewarmReplyWindow = on
    }
    SwitchRow {
        objectName: "simplePanelRow"
        titleKey: "settings.simple_panel"
        captionKey: "settings.simple_panel.caption"
        checked: pane.appPane.simplePanel
        onToggled: on => pane.appPane.simplePanel = on
    }
}
