<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ext.compose.title">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="ext.compose.hint">
        <source>Quorvane rewrites the text above the quote; the quote and your signature stay as they are.</source>
        <translation>Quorvane rewrites the text above the quote; the quote and your signature stay as they are.</translation>
    </message>
    <message id="ext.compose.expand">
        <source>Expand keywords</source>
        <translation>Expand keywords</translation>
    </message>
    <message id="ext.compose.expand_hint">
        <source>Turns a few keywords into a full reply.</source>
        <translation>Turns a few keywords into a full reply.</translation>
    </message>
    <message id="ext.compose.improve">
        <source>Improve</source>
        <translation>Improve</translation>
    </message>
    <message id="ext.compose.improve_hint">
        <source>Fixes grammar and makes the draft clearer.</source>
        <translation>Fixes grammar and makes the draft clearer.</translation>
    </message>
    <message id="ext.compose.style">
        <source>Write in my style</source>
        <translation>Write in my style</translation>
    </message>
    <message id="ext.compose.style_hint">
        <source>Rewrites the draft in your own voice.</source>
        <translation>Rewrites the draft in your own voice.</translation>
    </message>
    <message id="ext.compose.opening_host">
        <source>Opening Quorvane…</source>
        <translation>Opening Quorvane…</translation>
    </message>
    <message id="ext.compose.queued">
        <source>Waiting for Quorvane…</source>
        <translation>Waiting for Quorvane…</translation>
    </message>
    <message id="ext.compose.working">
        <source>Quorvane is working on your draft…</source>
        <translation>Quorvane is working on your draft…</translation>
    </message>
    <message id="ext.compose.taking_longer">
        <source>This is taking longer than usual. Quorvane is still working.</source>
        <translation>This is taking longer than usual. Quorvane is still working.</translation>
    </message>
    <message id="ext.compose.success_improve">
        <source>Your draft was improved.</source>
        <translation>Your draft was improved.</translation>
    </message>
    <message id="ext.compose.success_style">
        <source>Your draft now reads in your style.</source>
        <translation>Your draft now reads in your style.</translation>
    </message>
    <message id="ext.compose.success_expand">
        <source>Your keywords were expanded into a reply.</source>
        <translation>Your keywords were expanded into a reply.</translation>
    </message>
    <message id="ext.compose.failed">
        <source>That did not work</source>
        <translation>That did not work</translation>
    </message>
    <message id="ext.compose.failed_body">
        <source>Quorvane could not finish this request. Your draft was left as it was.</source>
        <translation>Quorvane could not finish this request. Your draft was left as it was.</translation>
    </message>
    <message id="ext.compose.host_unavailable">
        <source>Quorvane is not responding</source>
        <translation>Quorvane is not responding</translation>
    </message>
    <message id="ext.compose.host_unavailable_body">
        <source>Quorvane did not pick up the request. Open Quorvane, then try again.</source>
        <translation>Quorvane did not pick up the request. Open Quorvane, then try again.</translation>
    </message>
    <message id="ext.compose.retry">
        <source>Try Again</source>
        <translation>Try Again</translation>
    </message>
    <message id="ext.compose.open_quorvane">
        <source>Open Quorvane</source>
        <translation>Open Quorvane</translation>
    </message>
    <message id="ext.compose.shared_unavailable">
        <source>The plug-in cannot reach the store it shares with Quorvane. Check that your data folder can be written to.</source>
        <translation>The plug-in cannot reach the store it shares with Quorvane. Check that your data folder can be written to.</translation>
    </message>
    <message id="ext.compose.error_request">
        <source>This request could not be understood.</source>
        <translation>This request could not be understood.</translation>
    </message>
    <message id="ext.compose.error_context">
        <source>Quorvane could not find this compose window. Keep it open and try again.</source>
        <translation>Quorvane could not find this compose window. Keep it open and try again.</translation>
    </message>
    <message id="ext.compose.error_request_expired">
        <source>The request waited too long and was dropped. Try again.</source>
        <translation>The request waited too long and was dropped. Try again.</translation>
    </message>
    <message id="ext.compose.error_host_restarted">
        <source>Quorvane restarted while working on this request. Try again.</source>
        <translation>Quorvane restarted while working on this request. Try again.</translation>
    </message>
    <message id="ext.compose.error_mail_permission">
        <source>Quorvane is not allowed to control the mail program. Allow it in the mail program’s privacy settings, then try again.</source>
        <translation>Quorvane is not allowed to control the mail program. Allow it in the mail program’s privacy settings, then try again.</translation>
    </message>
    <message id="action.alert_access_perm_body">
        <source>To rewrite drafts in the mail program, allow Quorvane to read and change its windows in the mail program’s privacy settings, then try again.</source>
        <translation>To rewrite drafts in the mail program, allow Quorvane to read and change its windows in the mail program’s privacy settings, then try again.</translation>
    </message>
    <message id="ext.compose.error_draft_empty">
        <source>The draft is empty. Write a few words first.</source>
        <translation>The draft is empty. Write a few words first.</translation>
    </message>
    <message id="ext.compose.error_draft_changed">
        <source>The draft changed while Quorvane was working, so it was left as it is. Try again.</source>
        <translation>The draft changed while Quorvane was working, so it was left as it is. Try again.</translation>
    </message>
    <message id="ext.compose.error_mail_unavailable">
        <source>The mail program did not answer. Try again in a moment.</source>
        <translation>The mail program did not answer. Try again in a moment.</translation>
    </message>
    <message id="ext.compose.error_provider_configuration">
        <source>No language model is set up yet. Choose one in Quorvane’s settings.</source>
        <translation>No language model is set up yet. Choose one in Quorvane’s settings.</translation>
    </message>
    <message id="ext.compose.error_offline">
        <source>You seem to be offline. Check your connection and try again.</source>
        <translation>You seem to be offline. Check your connection and try again.</translation>
    </message>
    <message id="ext.compose.error_provider_unavailable">
        <source>The language model did not answer. Try again in a moment.</source>
        <translation>The language model did not answer. Try again in a moment.</translation>
    </message>
    <message id="ext.compose.error_voice_unavailable">
        <source>Quorvane has not learned your writing voice for this account yet.</source>
        <translation>Quorvane has not learned your writing voice for this account yet.</translation>
    </message>
    <message id="ext.compose.error_action_failed">
        <source>Something went wrong. Your draft was left as it was.</source>
        <translation>Something went wrong. Your draft was left as it was.</translation>
    </message>
    <message id="ext.compose.open_failed">
        <source>Quorvane could not be started. Check that it is installed, then try again.</source>
        <translation>Quorvane could not be started. Check that it is installed, then try again.</translation>
    </message>
    <message id="ext.compose.error_expansion_empty">
        <source>The model answered with nothing to insert. Try again.</source>
        <translation>The model answered with nothing to insert. Try again.</translation>
    </message>
    <message id="ext.compose.error_expansion_signoff">
        <source>The expansion added a sign-off of its own, so it was not inserted.</source>
        <translation>The expansion added a sign-off of its own, so it was not inserted.</translation>
    </message>
    <message id="ext.compose.error_expansion_anchor">
        <source>The expansion invented facts that are not in your keywords, so it was not inserted.</source>
        <translation>The expansion invented facts that are not in your keywords, so it was not inserted.</translation>
    </message>
    <message id="ext.compose.error_expansion_length">
        <source>The expansion came out too long, so it was not inserted.</source>
        <translation>The expansion came out too long, so it was not inserted.</translation>
    </message>
    <message id="ext.compose.error_expansion_range">
        <source>Quorvane could not find your keywords in the draft any more.</source>
        <translation>Quorvane could not find your keywords in the draft any more.</translation>
    </message>
</context>
</TS>
