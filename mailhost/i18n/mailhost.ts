<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name />
    <message id="mailhost.compose.send">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="mailhost.compose.send_failed">
        <source>The message could not be sent</source>
        <translation>The message could not be sent</translation>
    </message>
    <message id="mailhost.compose.save">
        <source>Save Draft</source>
        <translation>Save Draft</translation>
    </message>
    <message id="mailhost.compose.save_failed">
        <source>The draft could not be saved</source>
        <translation>The draft could not be saved</translation>
    </message>
    <message id="mailhost.compose.from">
        <source>From:</source>
        <translation>From:</translation>
    </message>
    <message id="mailhost.compose.to">
        <source>To:</source>
        <translation>To:</translation>
    </message>
    <message id="mailhost.compose.cc">
        <source>Cc:</source>
        <translation>Cc:</translation>
    </message>
    <message id="mailhost.compose.bcc">
        <source>Bcc:</source>
        <translation>Bcc:</translation>
    </message>
    <message id="mailhost.compose.subject">
        <source>Subject:</source>
        <translation>Subject:</translation>
    </message>
    <message id="mailhost.compose.untitled">
        <source>New Message</source>
        <translation>New Message</translation>
    </message>
    <message id="mailhost.compose.recovered_title">
        <source>Recovered: %1</source>
        <translation>Recovered: %1</translation>
    </message>
    <message id="mailhost.compose.no_account">
        <source>Choose an account to send from.</source>
        <translation>Choose an account to send from.</translation>
    </message>
    <message id="mailhost.compose.no_recipient">
        <source>Add at least one recipient.</source>
        <translation>Add at least one recipient.</translation>
    </message>
    <message id="mailhost.compose.save_question">
        <source>Save this message as a draft?</source>
        <translation>Save this message as a draft?</translation>
    </message>
    <message id="mailhost.consent.accessibility">
        <source>“%1” wants to read and change the Mail Host’s windows and send it keystrokes.</source>
        <translation>“%1” wants to read and change the Mail Host’s windows and send it keystrokes.</translation>
    </message>
    <message id="mailhost.consent.automation">
        <source>“%1” wants access to control the Mail Host.</source>
        <translation>“%1” wants access to control the Mail Host.</translation>
    </message>
    <message id="mailhost.consent.automation_detail">
        <source>Allowing control will provide access to your messages and mailboxes and to the actions carried out within them.</source>
        <translation>Allowing control will provide access to your messages and mailboxes and to the actions carried out within them.</translation>
    </message>
    <message id="mailhost.consent.deny">
        <source>Don’t Allow</source>
        <translation>Don’t Allow</translation>
    </message>
    <message id="mailhost.consent.allow">
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message id="mailhost.privacy.title">
        <source>Mail Host Privacy Settings</source>
        <translation>Mail Host Privacy Settings</translation>
    </message>
    <message id="mailhost.privacy.automation">
        <source>Automation</source>
        <translation>Automation</translation>
    </message>
    <message id="mailhost.privacy.automation_explanation">
        <source>These programs asked to control the Mail Host. A program that is switched on can read your messages and mailboxes and act on them.</source>
        <translation>These programs asked to control the Mail Host. A program that is switched on can read your messages and mailboxes and act on them.</translation>
    </message>
    <message id="mailhost.privacy.accessibility">
        <source>Accessibility</source>
        <translation>Accessibility</translation>
    </message>
    <message id="mailhost.privacy.accessibility_explanation">
        <source>These programs asked to read and change the Mail Host’s windows and send it keystrokes. A program that is switched on can do so.</source>
        <translation>These programs asked to read and change the Mail Host’s windows and send it keystrokes. A program that is switched on can do so.</translation>
    </message>
    <message id="mailhost.list.no_subject">
        <source>(no subject)</source>
        <translation>(no subject)</translation>
    </message>
    <message id="mailhost.list.from">
        <source>From</source>
        <translation>From</translation>
    </message>
    <message id="mailhost.list.subject">
        <source>Subject</source>
        <translation>Subject</translation>
    </message>
    <message id="mailhost.list.date">
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message id="mailhost.window.title">
        <source>Mail Host</source>
        <translation>Mail Host</translation>
    </message>
    <message id="mailhost.menu.host">
        <source>Mail Host</source>
        <translation>Mail Host</translation>
    </message>
    <message id="mailhost.menu.privacy">
        <source>Privacy Settings…</source>
        <translation>Privacy Settings…</translation>
    </message>
    <message id="mailhost.action.rescan">
        <source>Get Mail</source>
        <translation>Get Mail</translation>
    </message>
    <message id="mailhost.action.new">
        <source>New Message</source>
        <translation>New Message</translation>
    </message>
    <message id="mailhost.action.reply">
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message id="mailhost.action.reply_all">
        <source>Reply All</source>
        <translation>Reply All</translation>
    </message>
    <message id="mailhost.action.archive">
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message id="mailhost.action.junk">
        <source>Junk</source>
        <translation>Junk</translation>
    </message>
    <message id="mailhost.action.trash">
        <source>Trash</source>
        <translation>Trash</translation>
    </message>
    <message id="mailhost.status.indexing">
        <source>Indexing %1 of %2 messages…</source>
        <translation>Indexing %1 of %2 messages…</translation>
    </message>
    <message id="mailhost.status.count" numerus="yes">
        <source>%n message(s)</source>
        <translation>
            <numerusform>%n message</numerusform>
            <numerusform>%n messages</numerusform>
        </translation>
    </message>
    <message id="mailhost.view.from">
        <source>From: %1</source>
        <translation>From: %1</translation>
    </message>
    <message id="mailhost.view.to">
        <source>To: %1</source>
        <translation>To: %1</translation>
    </message>
    <message id="mailhost.view.cc">
        <source>Cc: %1</source>
        <translation>Cc: %1</translation>
    </message>
    <message id="mailhost.view.subject">
        <source>Subject: %1</source>
        <translation>Subject: %1</translation>
    </message>
    <message id="mailhost.view.date">
        <source>Date: %1</source>
        <translation>Date: %1</translation>
    </message>
    <message id="mailhost.view.attachments">
        <source>Attachments: %1</source>
        <translation>Attachments: %1</translation>
    </message>
    <message id="mailhost.view.malformed">
        <source>This message is damaged; it is shown as far as it could be read.</source>
        <translation>This message is damaged; it is shown as far as it could be read.</translation>
    </message>
</context>
</TS>
