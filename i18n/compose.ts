<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="action.improve_failed">
        <source>Could not improve the draft: %1</source>
        <translation>Could not improve the draft: %1</translation>
    </message>
    <message id="action.restyle_failed">
        <source>Could not rewrite the draft in your style: %1</source>
        <translation>Could not rewrite the draft in your style: %1</translation>
    </message>
    <message id="action.draft_only_signature">
        <source>There is no text of yours to work on: the draft holds only a signature or quoted text.</source>
        <translation>There is no text of yours to work on: the draft holds only a signature or quoted text.</translation>
    </message>
    <message id="veskcompose.no_keywords">
        <source>Type a few keywords above the quoted message first, then expand them.</source>
        <translation>Type a few keywords above the quoted message first, then expand them.</translation>
    </message>
    <message id="veskcompose.failed">
        <source>Could not expand the keywords: %1</source>
        <translation>Could not expand the keywords: %1</translation>
    </message>
    <message id="activity.keywords_expanded">
        <source>Keywords expanded into a reply</source>
        <translation>Keywords expanded into a reply</translation>
    </message>
    <message id="activity.keywords_expand_failed">
        <source>Keyword expansion failed</source>
        <translation>Keyword expansion failed</translation>
    </message>
    <message id="action.confirm_spam_title">
        <source>Mark this message as junk?</source>
        <translation>Mark this message as junk?</translation>
    </message>
    <message id="action.confirm_spam_body">
        <source>The message from %1 with the subject “%2” will be marked as junk and moved to the Junk mailbox.</source>
        <translation>The message from %1 with the subject “%2” will be marked as junk and moved to the Junk mailbox.</translation>
    </message>
    <message id="action.confirm_spam_action">
        <source>Mark as Junk</source>
        <translation>Mark as Junk</translation>
    </message>
    <message id="action.marked_spam">
        <source>“%1” was marked as junk.</source>
        <translation>“%1” was marked as junk.</translation>
    </message>
    <message id="action.mark_spam_failed">
        <source>Could not mark the message as junk: %1</source>
        <translation>Could not mark the message as junk: %1</translation>
    </message>
    <message id="action.confirm_rule_title">
        <source>Send all mail from this sender to junk?</source>
        <translation>Send all mail from this sender to junk?</translation>
    </message>
    <message id="action.confirm_rule_body">
        <source>A rule will move every new message from %1 to the Junk mailbox and mark it as read. The selected message is “%2”.</source>
        <translation>A rule will move every new message from %1 to the Junk mailbox and mark it as read. The selected message is “%2”.</translation>
    </message>
    <message id="action.confirm_rule_action">
        <source>Create Rule</source>
        <translation>Create Rule</translation>
    </message>
    <message id="action.spam_rule_name">
        <source>Quorvane: junk from %1</source>
        <translation>Quorvane: junk from %1</translation>
    </message>
    <message id="action.created_spam_rule">
        <source>Mail from %1 now goes to the Junk mailbox.</source>
        <translation>Mail from %1 now goes to the Junk mailbox.</translation>
    </message>
    <message id="action.create_rule_failed">
        <source>Could not create the junk rule: %1</source>
        <translation>Could not create the junk rule: %1</translation>
    </message>
    <message id="action.summary_title">
        <source>Summary</source>
        <translation>Summary</translation>
    </message>
    <message id="action.action_items_title">
        <source>Action Items</source>
        <translation>Action Items</translation>
    </message>
    <message id="action.translation_title">
        <source>Translation</source>
        <translation>Translation</translation>
    </message>
    <message id="services.improve_title">
        <source>Improved Text</source>
        <translation>Improved Text</translation>
    </message>
    <message id="services.error_no_text">
        <source>Select some text first.</source>
        <translation>Select some text first.</translation>
    </message>
    <message id="services.error_too_long">
        <source>The selected text is too long to send (at most 256 KB).</source>
        <translation>The selected text is too long to send (at most 256 KB).</translation>
    </message>
    <message id="services.error_failed">
        <source>The text could not be processed: %1</source>
        <translation>The text could not be processed: %1</translation>
    </message>
</context>
</TS>
