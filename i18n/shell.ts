<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="shell.hotkeys.unavailable">
        <source>Keyboard shortcuts that work in every application are not available in this session: they need an X11 display, and this session has none (for example Wayland without XWayland). Open the panel from the Quorvane icon in the tray instead.</source>
        <translation>Keyboard shortcuts that work in every application are not available in this session: they need an X11 display, and this session has none (for example Wayland without XWayland). Open the panel from the Quorvane icon in the tray instead.</translation>
    </message>
    <message id="alert.ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="alert.open_automation_settings">
        <source>Open Automation Settings</source>
        <translation>Open Automation Settings</translation>
    </message>
    <message id="alert.copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="alert.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
