<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="error.applescript">
        <source>Mail Host scripting failed: %1</source>
        <translation>Mail Host scripting failed: %1</translation>
    </message>
    <message id="error.applescript_compile">
        <source>The request for Mail Host could not be prepared.</source>
        <translation>The request for Mail Host could not be prepared.</translation>
    </message>
    <message id="error.mail_timeout">
        <source>Mail Host did not answer within %1 seconds.</source>
        <translation>Mail Host did not answer within %1 seconds.</translation>
    </message>
    <message id="error.no_mail_selection">
        <source>Select a message in Mail Host first.</source>
        <translation>Select a message in Mail Host first.</translation>
    </message>
    <message id="error.no_open_draft">
        <source>No open draft was found in Mail Host.</source>
        <translation>No open draft was found in Mail Host.</translation>
    </message>
    <message id="error.mail_not_running">
        <source>Mail Host is not running.</source>
        <translation>Mail Host is not running.</translation>
    </message>
    <message id="error.draft_changed">
        <source>The draft changed in the meantime, so nothing was written.</source>
        <translation>The draft changed in the meantime, so nothing was written.</translation>
    </message>
    <message id="ext.compose.error_action_failed">
        <source>The change to the draft could not be confirmed.</source>
        <translation>The change to the draft could not be confirmed.</translation>
    </message>
    <message id="error.mail_not_installed">
        <source>Mail Host is not installed.</source>
        <translation>Mail Host is not installed.</translation>
    </message>
    <message id="error.mail_launch_failed">
        <source>Mail Host could not be started: %1</source>
        <translation>Mail Host could not be started: %1</translation>
    </message>
    <message id="error.mail_launch_timeout">
        <source>Mail Host did not start in time.</source>
        <translation>Mail Host did not start in time.</translation>
    </message>
    <message id="ext.compose.error_expansion_range">
        <source>The text to replace could not be selected safely, so the draft was left as it was.</source>
        <translation>The text to replace could not be selected safely, so the draft was left as it was.</translation>
    </message>
    <message id="veskcompose.selection_diagnostic">
        <source>Diagnostic: %1</source>
        <translation>Diagnostic: %1</translation>
    </message>
</context>
</TS>
