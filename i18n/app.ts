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
    <message id="my_actions.title">
        <source>My Actions</source>
        <translation>My Actions</translation>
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
    <message id="panel.placeholder_message">
        <source>The reply panel is not part of this build yet. This window shows the request it would start with.</source>
        <translation>The reply panel is not part of this build yet. This window shows the request it would start with.</translation>
    </message>
</context>
</TS>
