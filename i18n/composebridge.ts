<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ext.compose.error_rewrite_rejected">
        <source>The suggested rewrite changed more than it should, so your draft was left as it was.</source>
        <translation>The suggested rewrite changed more than it should, so your draft was left as it was.</translation>
    </message>
    <message id="style.error.voice_not_learned">
        <source>Quorvane has not learned your writing voice for %1 yet. Let it read more of your sent mail from this account and try again.</source>
        <translation>Quorvane has not learned your writing voice for %1 yet. Let it read more of your sent mail from this account and try again.</translation>
    </message>
    <message id="style.error.account_voice_unavailable">
        <source>Quorvane could not tell which account this draft is sent from, so it cannot use your writing voice.</source>
        <translation>Quorvane could not tell which account this draft is sent from, so it cannot use your writing voice.</translation>
    </message>
</context>
</TS>
