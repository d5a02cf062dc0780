<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="menu.open_panel">
        <source>Open Quorvane</source>
        <translation>Open Quorvane</translation>
    </message>
    <message id="menu.workspace">
        <source>Workspace</source>
        <translation>Workspace</translation>
    </message>
    <message id="menu.mark_spam">
        <source>Mark Selected Message as Spam</source>
        <translation>Mark Selected Message as Spam</translation>
    </message>
    <message id="menu.create_spam_rule">
        <source>Always Move This Sender to Junk</source>
        <translation>Always Move This Sender to Junk</translation>
    </message>
    <message id="menu.settings">
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message id="menu.request_access">
        <source>Allow Access to Mail…</source>
        <translation>Allow Access to Mail…</translation>
    </message>
    <message id="menu.diagnose">
        <source>Diagnose Mail Connection</source>
        <translation>Diagnose Mail Connection</translation>
    </message>
    <message id="menu.check_for_updates">
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message id="menu.whats_new">
        <source>What's New</source>
        <translation>What's New</translation>
    </message>
    <message id="menu.help">
        <source>Quorvane Help</source>
        <translation>Quorvane Help</translation>
    </message>
    <message id="menu.about">
        <source>About Quorvane</source>
        <translation>About Quorvane</translation>
    </message>
    <message id="menu.quit_full">
        <source>Quit Quorvane</source>
        <translation>Quit Quorvane</translation>
    </message>
    <message id="menu.hide">
        <source>Hide Quorvane</source>
        <translation>Hide Quorvane</translation>
    </message>
    <message id="menu.edit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="menu.undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="menu.redo">
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message id="menu.cut">
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message id="menu.copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="menu.paste">
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message id="menu.select_all">
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
    <message id="menu.window">
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message id="menu.minimize">
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message id="menu.close_window">
        <source>Close Window</source>
        <translation>Close Window</translation>
    </message>
    <message id="menu.help_menu">
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message id="activity.my_action_opened">
        <source>Opened a My Action in the panel</source>
        <translation>Opened a My Action in the panel</translation>
    </message>
    <message id="menubar_hint.title">
        <source>Quorvane lives up here</source>
        <translation>Quorvane lives up here</translation>
    </message>
    <message id="menubar_hint.body">
        <source>Click the sparkles icon to open the panel, or right-click it for settings and more. Ctrl+Shift+M opens the panel from anywhere.</source>
        <translation>Click the sparkles icon to open the panel, or right-click it for settings and more. Ctrl+Shift+M opens the panel from anywhere.</translation>
    </message>
    <message id="menubar_hint.got_it">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="window.inbox_reset_title">
        <source>Inbox Reset</source>
        <translation>Inbox Reset</translation>
    </message>
    <message id="window.scratchpad_title">
        <source>Scratchpad</source>
        <translation>Scratchpad</translation>
    </message>
    <message id="window.help_title">
        <source>Quorvane Help</source>
        <translation>Quorvane Help</translation>
    </message>
    <message id="window.whats_new_title">
        <source>What's New in Quorvane</source>
        <translation>What's New in Quorvane</translation>
    </message>
    <message id="window.onboarding_title">
        <source>Welcome to Quorvane</source>
        <translation>Welcome to Quorvane</translation>
    </message>
    <message id="window.workspace_title">
        <source>Quorvane Workspace</source>
        <translation>Quorvane Workspace</translation>
    </message>
    <message id="window.placeholder.inbox_reset">
        <source>Inbox Reset is not part of this build yet.</source>
        <translation>Inbox Reset is not part of this build yet.</translation>
    </message>
    <message id="window.placeholder.scratchpad">
        <source>The scratchpad is not part of this build yet.</source>
        <translation>The scratchpad is not part of this build yet.</translation>
    </message>
    <message id="window.placeholder.help">
        <source>The help pages are not part of this build yet.</source>
        <translation>The help pages are not part of this build yet.</translation>
    </message>
    <message id="window.placeholder.whats_new">
        <source>The list of what's new is not part of this build yet.</source>
        <translation>The list of what's new is not part of this build yet.</translation>
    </message>
    <message id="window.placeholder.onboarding">
        <source>The welcome tour is not part of this build yet. Quorvane is running: click its icon in the system tray, or press Ctrl+Shift+M, to open its panel.</source>
        <translation>The welcome tour is not part of this build yet. Quorvane is running: click its icon in the system tray, or press Ctrl+Shift+M, to open its panel.</translation>
    </message>
    <message id="window.placeholder.workspace">
        <source>The workspace is not part of this build yet.</source>
        <translation>The workspace is not part of this build yet.</translation>
    </message>
    <message id="style.unavailable">
        <source>Learning your writing style is not part of this build yet.</source>
        <translation>Learning your writing style is not part of this build yet.</translation>
    </message>
    <message id="alert.mail_access_granted_title">
        <source>Quorvane can work with Mail</source>
        <translation>Quorvane can work with Mail</translation>
    </message>
    <message id="alert.mail_access_granted_body">
        <source>Mail accepted Quorvane's requests. You can read, draft and insert replies now.</source>
        <translation>Mail accepted Quorvane's requests. You can read, draft and insert replies now.</translation>
    </message>
    <message id="alert.mail_access_pending_title">
        <source>Mail access is still needed</source>
        <translation>Mail access is still needed</translation>
    </message>
    <message id="alert.mail_access_pending_body">
        <source>Mail has not allowed Quorvane to work with it yet. Allow Quorvane in Mail's automation settings, then try again.</source>
        <translation>Mail has not allowed Quorvane to work with it yet. Allow Quorvane in Mail's automation settings, then try again.</translation>
    </message>
    <message id="alert.mail_not_running_title">
        <source>Mail is not running</source>
        <translation>Mail is not running</translation>
    </message>
    <message id="alert.mail_not_running_body">
        <source>Quorvane could not ask Mail for access because Mail is not running. Start Mail, and Quorvane asks again.</source>
        <translation>Quorvane could not ask Mail for access because Mail is not running. Start Mail, and Quorvane asks again.</translation>
    </message>
    <message id="alert.start_mail">
        <source>Start Mail</source>
        <translation>Start Mail</translation>
    </message>
    <message id="alert.mail_start_failed_title">
        <source>Mail could not be started</source>
        <translation>Mail could not be started</translation>
    </message>
    <message id="alert.diagnose_title">
        <source>Mail Connection Report</source>
        <translation>Mail Connection Report</translation>
    </message>
    <message id="mail_extension.restart_title">
        <source>Restart Mail to finish updating</source>
        <translation>Restart Mail to finish updating</translation>
    </message>
    <message id="mail_extension.restart_body">
        <source>Mail is still running the compose extension of an earlier Quorvane. Restart Mail to load build %1. Your open drafts are offered for saving first.</source>
        <translation>Mail is still running the compose extension of an earlier Quorvane. Restart Mail to load build %1. Your open drafts are offered for saving first.</translation>
    </message>
    <message id="mail_extension.restart_now">
        <source>Restart Mail Now</source>
        <translation>Restart Mail Now</translation>
    </message>
    <message id="mail_extension.restart_later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="mail_extension.restart_failed_title">
        <source>Mail did not restart</source>
        <translation>Mail did not restart</translation>
    </message>
    <message id="mail_extension.restart_failed_body">
        <source>Mail did not quit in time. You can restart it later from the Quorvane panel, or quit and open Mail yourself.</source>
        <translation>Mail did not quit in time. You can restart it later from the Quorvane panel, or quit and open Mail yourself.</translation>
    </message>
    <message id="mail_extension.reopen_failed_title">
        <source>Mail could not be reopened</source>
        <translation>Mail could not be reopened</translation>
    </message>
    <message id="mail_extension.reopen_failed_body">
        <source>Mail quit, but it could not be started again. Open Mail yourself to continue.</source>
        <translation>Mail quit, but it could not be started again. Open Mail yourself to continue.</translation>
    </message>
    <message id="ax.upgrade_recovery_title">
        <source>Quorvane lost its accessibility permission</source>
        <translation>Quorvane lost its accessibility permission</translation>
    </message>
    <message id="ax.upgrade_recovery_body">
        <source>After this update Quorvane can no longer write into Mail's compose windows. Remove the old entry and allow Quorvane again to fix this.</source>
        <translation>After this update Quorvane can no longer write into Mail's compose windows. Remove the old entry and allow Quorvane again to fix this.</translation>
    </message>
    <message id="ax.upgrade_recovery_fix">
        <source>Fix Permission</source>
        <translation>Fix Permission</translation>
    </message>
    <message id="ax.upgrade_recovery_later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="ax.upgrade_recovery_step2_title">
        <source>Allow Quorvane again, then relaunch</source>
        <translation>Allow Quorvane again, then relaunch</translation>
    </message>
    <message id="ax.upgrade_recovery_step2_body">
        <source>Switch Quorvane on in the accessibility settings that just opened, then relaunch Quorvane so the permission takes effect.</source>
        <translation>Switch Quorvane on in the accessibility settings that just opened, then relaunch Quorvane so the permission takes effect.</translation>
    </message>
    <message id="ax.upgrade_recovery_relaunch">
        <source>Relaunch Quorvane</source>
        <translation>Relaunch Quorvane</translation>
    </message>
    <message id="ax.upgrade_recovery_skip">
        <source>Not Now</source>
        <translation>Not Now</translation>
    </message>
</context>
</TS>
