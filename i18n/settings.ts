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
</context>
</TS>
