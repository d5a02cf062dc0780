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
    <message id="error.mail_record_invalid">
        <source>Mail Host answered with a message record that could not be read.</source>
        <translation>Mail Host answered with a message record that could not be read.</translation>
    </message>
    <message id="panel.error.lost_context">
        <source>The message you were working on is no longer where it was. Select it again in Mail Host.</source>
        <translation>The message you were working on is no longer where it was. Select it again in Mail Host.</translation>
    </message>
    <message id="action.missing_stable_identity">
        <source>This message cannot be identified safely in Mail Host, so nothing was changed.</source>
        <translation>This message cannot be identified safely in Mail Host, so nothing was changed.</translation>
    </message>
    <message id="inbox_reset.error.message_missing">
        <source>The message could not be found in Mail Host any more.</source>
        <translation>The message could not be found in Mail Host any more.</translation>
    </message>
    <message id="inbox_reset.error.message_changed">
        <source>The message changed in Mail Host, so nothing was done.</source>
        <translation>The message changed in Mail Host, so nothing was done.</translation>
    </message>
    <message id="inbox_reset.error.archive_unavailable">
        <source>This account has no archive mailbox.</source>
        <translation>This account has no archive mailbox.</translation>
    </message>
    <message id="inbox_reset.error.archive_ambiguous">
        <source>This account has more than one archive mailbox, so the message was not moved.</source>
        <translation>This account has more than one archive mailbox, so the message was not moved.</translation>
    </message>
    <message id="inbox_reset.error.action_failed">
        <source>The message could not be moved.</source>
        <translation>The message could not be moved.</translation>
    </message>
    <message id="inbox_reset.error.original_mailbox_unavailable">
        <source>The mailbox the message came from no longer exists.</source>
        <translation>The mailbox the message came from no longer exists.</translation>
    </message>
    <message id="inbox_reset.error.undo_failed">
        <source>The message could not be moved back.</source>
        <translation>The message could not be moved back.</translation>
    </message>
    <message id="action.selection_changed">
        <source>The selection in Mail Host changed. Select the message again and retry.</source>
        <translation>The selection in Mail Host changed. Select the message again and retry.</translation>
    </message>
    <message id="action.mark_spam_not_confirmed">
        <source>Mail Host did not confirm that the message was marked as junk.</source>
        <translation>Mail Host did not confirm that the message was marked as junk.</translation>
    </message>
    <message id="action.spam_rule_invalid_address">
        <source>A junk rule needs a complete sender address; this one is empty or has no "@".</source>
        <translation>A junk rule needs a complete sender address; this one is empty or has no "@".</translation>
    </message>
    <message id="memory.source_changed">
        <source>The remembered message has changed in Mail Host.</source>
        <translation>The remembered message has changed in Mail Host.</translation>
    </message>
    <message id="memory.source_unavailable">
        <source>The remembered message can no longer be found in Mail Host.</source>
        <translation>The remembered message can no longer be found in Mail Host.</translation>
        <source>Mail Host answered with a message from another account or mailbox, so nothing was read.</source>
        <translation>Mail Host answered with a message from another account or mailbox, so nothing was read.</translation>
    </message>
    <message id="style.account_ambiguous">
        <source>The account chosen for style learning matches no account, or more than one, in Mail Host.</source>
        <translation>The account chosen for style learning matches no account, or more than one, in Mail Host.</translation>
    </message>
    <message id="inbox_reset.scope.selected_mailbox">
        <source>Selected mailbox</source>
        <translation>Selected mailbox</translation>
    </message>
    <message id="error.reply_not_found">
        <source>The message to reply to could not be found in Mail Host, so no reply was written.</source>
        <translation>The message to reply to could not be found in Mail Host, so no reply was written.</translation>
    </message>
    <message id="error.synthetic_paste_failed">
        <source>The reply could not be pasted into Mail Host. It is on the clipboard; paste it with Ctrl+V.</source>
        <translation>The reply could not be pasted into Mail Host. It is on the clipboard; paste it with Ctrl+V.</translation>
    </message>
    <message id="error.mail_frontmost_paste">
        <source>Mail Host did not come to the front. The reply is on the clipboard; paste it with Ctrl+V.</source>
        <translation>Mail Host did not come to the front. The reply is on the clipboard; paste it with Ctrl+V.</translation>
    </message>
    <message id="veskcompose.rejected.empty">
        <source>The expansion came back empty, so your draft was left as it was.</source>
        <translation>The expansion came back empty, so your draft was left as it was.</translation>
    </message>
    <message id="veskcompose.rejected.signoff">
        <source>The expansion added its own sign-off, so it was not written; your signature is added for you.</source>
        <translation>The expansion added its own sign-off, so it was not written; your signature is added for you.</translation>
    </message>
    <message id="veskcompose.rejected.anchor">
        <source>The expansion mentioned a detail that is neither in your keywords nor in the message, so it was not written.</source>
        <translation>The expansion mentioned a detail that is neither in your keywords nor in the message, so it was not written.</translation>
    </message>
    <message id="veskcompose.rejected.length">
        <source>The expansion ran far longer than your keywords call for, so it was not written.</source>
        <translation>The expansion ran far longer than your keywords call for, so it was not written.</translation>
    </message>
</context>
</TS>
