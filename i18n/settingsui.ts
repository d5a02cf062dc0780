<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- The settings window: tabs, groups, the identity form and the groups still to come. -->
    <message id="window.settings_title">
        <source>Quorvane Settings</source>
        <translation>Quorvane Settings</translation>
    </message>
    <message id="settings.tab_ai">
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message id="settings.tab_account">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="settings.privacy">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="settings.tab_app">
        <source>App</source>
        <translation>App</translation>
    </message>
    <message id="settings.providers">
        <source>AI providers</source>
        <translation>AI providers</translation>
    </message>
    <message id="settings.tab_mystyle">
        <source>My Style</source>
        <translation>My Style</translation>
    </message>
    <message id="settings.identity_section">
        <source>Your identity</source>
        <translation>Your identity</translation>
    </message>
    <message id="settings.usage">
        <source>Usage</source>
        <translation>Usage</translation>
    </message>
    <message id="settings.tab_behavior">
        <source>Behaviour</source>
        <translation>Behaviour</translation>
    </message>
    <message id="settings.tab_updates">
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message id="settings.tab_setup">
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message id="onb.identity_name_placeholder">
        <source>Your name</source>
        <translation>Your name</translation>
    </message>
    <message id="onb.identity_email_placeholder">
        <source>Your e-mail address</source>
        <translation>Your e-mail address</translation>
    </message>
    <message id="onb.identity_body">
        <source>Quorvane uses your name and address to sign drafts and to tell your own messages from others'. They stay on this computer.</source>
        <translation>Quorvane uses your name and address to sign drafts and to tell your own messages from others'. They stay on this computer.</translation>
    </message>
    <message id="settings.not_built.my_style">
        <source>Your writing style will be shown and tuned here. This is not built yet.</source>
        <translation>Your writing style will be shown and tuned here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.privacy">
        <source>Personal-detail masking, data wipes and backups will be here. This is not built yet.</source>
        <translation>Personal-detail masking, data wipes and backups will be here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.usage">
        <source>Token use and spending will be shown here. This is not built yet.</source>
        <translation>Token use and spending will be shown here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.behavior">
        <source>Launch at login, the global hotkey and the panel's behaviour will be set here. This is not built yet.</source>
        <translation>Launch at login, the global hotkey and the panel's behaviour will be set here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.updates">
        <source>Software updates will be managed here. This is not built yet.</source>
        <translation>Software updates will be managed here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.setup">
        <source>Permissions, style learning and diagnostics will be here. This is not built yet.</source>
        <translation>Permissions, style learning and diagnostics will be here. This is not built yet.</translation>
    </message>
</context>
</TS>
