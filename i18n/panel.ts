<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="my_actions.title">
        <source>My Actions</source>
        <translation>My Actions</translation>
    </message>
    <message id="panel.cheatsheet_title">
        <source>Keyboard shortcuts</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message id="panel.cheat_reply">
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message id="panel.cheat_reply_styled">
        <source>Reply in my style</source>
        <translation>Reply in my style</translation>
    </message>
    <message id="panel.cheat_summarize">
        <source>Summarize</source>
        <translation>Summarize</translation>
    </message>
    <message id="panel.cheat_actions">
        <source>Extract action items</source>
        <translation>Extract action items</translation>
    </message>
    <message id="panel.cheat_translate">
        <source>Translate</source>
        <translation>Translate</translation>
    </message>
    <message id="panel.cheat_improve">
        <source>Improve my draft</source>
        <translation>Improve my draft</translation>
    </message>
    <message id="panel.regenerate">
        <source>Regenerate</source>
        <translation>Regenerate</translation>
    </message>
    <message id="panel.cheat_panel">
        <source>Show or hide the panel</source>
        <translation>Show or hide the panel</translation>
    </message>
    <message id="panel.cheat_dismiss">
        <source>Hide the panel</source>
        <translation>Hide the panel</translation>
    </message>
    <message id="panel.toast_first_insert_hint">
        <source>Tip: Insert puts the reply into a reply window in your mail program. Nothing is sent.</source>
        <translation>Tip: Insert puts the reply into a reply window in your mail program. Nothing is sent.</translation>
    </message>
    <message id="panel.followup_scheduled">
        <source>Follow-up set for %1.</source>
        <translation>Follow-up set for %1.</translation>
    </message>
    <message id="panel.not_built.request">
        <source>The request field and the action buttons of this panel are not built yet.</source>
        <translation>The request field and the action buttons of this panel are not built yet.</translation>
    </message>
    <message id="panel.not_built.answer">
        <source>The answer area is not built yet: replies are drafted from the compose window's Quorvane sidebar for now.</source>
        <translation>The answer area is not built yet: replies are drafted from the compose window's Quorvane sidebar for now.</translation>
    </message>
    <message id="panel.tour.welcome">
        <source>Welcome to Quorvane</source>
        <translation>Welcome to Quorvane</translation>
    </message>
    <message id="panel.tour.close">
        <source>Close the tour</source>
        <translation>Close the tour</translation>
    </message>
    <message id="panel.tour.got_it">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="panel.tour.b1_title">
        <source>Works on the selected message</source>
        <translation>Works on the selected message</translation>
    </message>
    <message id="panel.tour.b1_body">
        <source>Select a message in your mail program; the panel follows your selection.</source>
        <translation>Select a message in your mail program; the panel follows your selection.</translation>
    </message>
    <message id="panel.tour.b2_title">
        <source>Reply in a click</source>
        <translation>Reply in a click</translation>
    </message>
    <message id="panel.tour.b2_body">
        <source>Reply drafts an answer you can edit, copy or insert into a reply window.</source>
        <translation>Reply drafts an answer you can edit, copy or insert into a reply window.</translation>
    </message>
    <message id="panel.tour.b3_title">
        <source>Ask for anything</source>
        <translation>Ask for anything</translation>
    </message>
    <message id="panel.tour.b3_body">
        <source>Type what you want in the request field, such as “decline politely”.</source>
        <translation>Type what you want in the request field, such as “decline politely”.</translation>
    </message>
    <message id="panel.tour.b4_title">
        <source>More actions</source>
        <translation>More actions</translation>
    </message>
    <message id="panel.tour.b4_body">
        <source>Summarize, extract action items, translate or improve a draft.</source>
        <translation>Summarize, extract action items, translate or improve a draft.</translation>
    </message>
    <message id="panel.tour.b5_title">
        <source>Always at hand</source>
        <translation>Always at hand</translation>
    </message>
    <message id="panel.tour.b5_body">
        <source>Open the panel from the tray icon whenever you need it.</source>
        <translation>Open the panel from the tray icon whenever you need it.</translation>
    </message>
    <message id="panel.tour.b6_title">
        <source>Keyboard first</source>
        <translation>Keyboard first</translation>
    </message>
    <message id="panel.tour.b6_body">
        <source>Ctrl+Shift+M opens the panel from anywhere; Escape hides it.</source>
        <translation>Ctrl+Shift+M opens the panel from anywhere; Escape hides it.</translation>
    </message>
    <message id="panel.claude_nudge.title">
        <source>Try Claude for better drafts</source>
        <translation>Try Claude for better drafts</translation>
    </message>
    <message id="panel.claude_nudge.subtitle">
        <source>You have regenerated this answer several times.</source>
        <translation>You have regenerated this answer several times.</translation>
    </message>
    <message id="panel.claude_nudge.body">
        <source>The on-device model is private but small. Claude writes stronger replies; it needs an API key from Anthropic.</source>
        <translation>The on-device model is private but small. Claude writes stronger replies; it needs an API key from Anthropic.</translation>
    </message>
    <message id="panel.claude_nudge.console_link">
        <source>Get an API key</source>
        <translation>Get an API key</translation>
    </message>
    <message id="panel.claude_nudge.bring_back">
        <source>You can switch back at any time in Settings.</source>
        <translation>You can switch back at any time in Settings.</translation>
    </message>
    <message id="panel.claude_nudge.keep_apple">
        <source>Keep the on-device model</source>
        <translation>Keep the on-device model</translation>
    </message>
    <message id="panel.claude_nudge.switch_now">
        <source>Switch to Claude</source>
        <translation>Switch to Claude</translation>
    </message>
</context>
</TS>
