<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="panel.pill_reply">
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message id="panel.pill_reply_styled">
        <source>Reply in my style</source>
        <translation>Reply in my style</translation>
    </message>
    <message id="panel.pill_summarize">
        <source>Summarize</source>
        <translation>Summarize</translation>
    </message>
    <message id="panel.pill_actions">
        <source>Action items</source>
        <translation>Action items</translation>
    </message>
    <message id="panel.pill_translate">
        <source>Translate</source>
        <translation>Translate</translation>
    </message>
    <message id="panel.pill_improve">
        <source>Improve draft</source>
        <translation>Improve draft</translation>
    </message>
    <message id="panel.pill_freeform">
        <source>Ask</source>
        <translation>Ask</translation>
    </message>
    <message id="panel.why_reply">
        <source>Drafts a reply to the selected message from the whole thread.</source>
        <translation>Drafts a reply to the selected message from the whole thread.</translation>
    </message>
    <message id="panel.why_reply_styled">
        <source>Drafts a reply in the voice learned from your sent mail.</source>
        <translation>Drafts a reply in the voice learned from your sent mail.</translation>
    </message>
    <message id="panel.tone_auto">
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message id="panel.tone_direct">
        <source>Direct</source>
        <translation>Direct</translation>
    </message>
    <message id="panel.tone_warm">
        <source>Warm</source>
        <translation>Warm</translation>
    </message>
    <message id="panel.tone_apologetic">
        <source>Apologetic</source>
        <translation>Apologetic</translation>
    </message>
    <message id="panel.tone_pushback">
        <source>Push back</source>
        <translation>Push back</translation>
    </message>
    <message id="panel.tone_decline">
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message id="panel.length_auto">
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message id="panel.length_short">
        <source>Short</source>
        <translation>Short</translation>
    </message>
    <message id="panel.length_medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="panel.length_long">
        <source>Long</source>
        <translation>Long</translation>
    </message>
    <message id="action.copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="onb.ai_setup_cta">
        <source>Set up AI provider</source>
        <translation>Set up AI provider</translation>
    </message>
    <message id="panel.my_style_teach_button">
        <source>Teach my voice</source>
        <translation>Teach my voice</translation>
    </message>
    <message id="action.alert_access_perm_title">
        <source>Quorvane can’t read the compose window</source>
        <translation>Quorvane can’t read the compose window</translation>
    </message>
    <message id="action.alert_access_perm_body">
        <source>To rewrite drafts in the mail program, allow Quorvane to read and change its windows in the mail program’s privacy settings, then try again.</source>
        <translation>To rewrite drafts in the mail program, allow Quorvane to read and change its windows in the mail program’s privacy settings, then try again.</translation>
    </message>
    <message id="action.alert_mail_perm_title">
        <source>Quorvane can’t control the mail program</source>
        <translation>Quorvane can’t control the mail program</translation>
    </message>
    <message id="action.alert_mail_perm_body">
        <source>To work with your drafts, allow Quorvane to control the mail program in its privacy settings, then try again.</source>
        <translation>To work with your drafts, allow Quorvane to control the mail program in its privacy settings, then try again.</translation>
    </message>
    <message id="setup.open_accessibility_settings">
        <source>Open Accessibility Settings</source>
        <translation>Open Accessibility Settings</translation>
    </message>
    <message id="action.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="action.alert_brand">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="action.alert_open_settings">
        <source>Open Settings</source>
        <translation>Open Settings</translation>
    </message>
    <message id="activity.draft_replaced">
        <source>Draft rewritten</source>
        <translation>Draft rewritten</translation>
    </message>
    <message id="activity.draft_replace_failed">
        <source>Draft rewrite failed</source>
        <translation>Draft rewrite failed</translation>
    </message>
</context>
</TS>
