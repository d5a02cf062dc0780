<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="settings.keychain.error_not_found">
        <source>The key could not be found in the keyring.</source>
        <translation>The key could not be found in the keyring.</translation>
    </message>
    <message id="settings.keychain.error_duplicate">
        <source>The key already exists in the keyring.</source>
        <translation>The key already exists in the keyring.</translation>
    </message>
    <message id="settings.keychain.error_not_available">
        <source>No keyring is available. Start a Secret Service such as GNOME Keyring or KWallet and try again.</source>
        <translation>No keyring is available. Start a Secret Service such as GNOME Keyring or KWallet and try again.</translation>
    </message>
    <message id="settings.keychain.error_denied">
        <source>The keyring refused access. Unlock it and try again.</source>
        <translation>The keyring refused access. Unlock it and try again.</translation>
    </message>
    <message id="settings.keychain.error_cancelled">
        <source>The keyring request was cancelled.</source>
        <translation>The keyring request was cancelled.</translation>
    </message>
    <message id="settings.keychain.error_unsupported">
        <source>The keyring does not support this operation.</source>
        <translation>The keyring does not support this operation.</translation>
    </message>
    <message id="settings.keychain.error_other">
        <source>The keyring could not complete the operation (error %1).</source>
        <translation>The keyring could not complete the operation (error %1).</translation>
    </message>
    <message id="settings.calendar.title">
        <source>Calendar export</source>
        <translation>Calendar export</translation>
    </message>
    <message id="settings.calendar.intro">
        <source>Exported action items become iCalendar files in these folders, where khal, vdirsyncer and other calendar programs find them.</source>
        <translation>Exported action items become iCalendar files in these folders, where khal, vdirsyncer and other calendar programs find them.</translation>
    </message>
    <message id="settings.calendar.events">
        <source>Calendar events</source>
        <translation>Calendar events</translation>
    </message>
    <message id="settings.calendar.reminders">
        <source>Reminders</source>
        <translation>Reminders</translation>
    </message>
    <message id="settings.calendar.default_folder">
        <source>%1 (default)</source>
        <translation>%1 (default)</translation>
    </message>
    <message id="settings.calendar.choose">
        <source>Choose…</source>
        <translation>Choose…</translation>
    </message>
    <message id="settings.calendar.use_default">
        <source>Use Default</source>
        <translation>Use Default</translation>
    </message>
    <message id="settings.calendar.answer_allowed">
        <source>Access allowed</source>
        <translation>Access allowed</translation>
    </message>
    <message id="settings.calendar.answer_denied">
        <source>Access not allowed</source>
        <translation>Access not allowed</translation>
    </message>
    <message id="settings.calendar.answer_none">
        <source>Asks before the first export</source>
        <translation>Asks before the first export</translation>
    </message>
    <message id="settings.calendar.ask_again">
        <source>Ask Again</source>
        <translation>Ask Again</translation>
    </message>
    <message id="settings.calendar.choose_events">
        <source>Choose the folder for calendar events</source>
        <translation>Choose the folder for calendar events</translation>
    </message>
    <message id="settings.calendar.choose_reminders">
        <source>Choose the folder for reminders</source>
        <translation>Choose the folder for reminders</translation>
    </message>
</context>
</TS>
