<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="error.provider_http">
        <source>The AI provider answered with HTTP %1: %2</source>
        <translation>The AI provider answered with HTTP %1: %2</translation>
    </message>
    <message id="error.ai_missing_key">
        <source>No API key is set for this AI provider. Add one in Settings.</source>
        <translation>No API key is set for this AI provider. Add one in Settings.</translation>
    </message>
    <message id="error.provider_decode">
        <source>The AI provider's answer could not be read.</source>
        <translation>The AI provider's answer could not be read.</translation>
    </message>
    <message id="error.offline">
        <source>You're offline. Check your network connection and try again.</source>
        <translation>You're offline. Check your network connection and try again.</translation>
    </message>
    <message id="error.provider_stream">
        <source>The AI provider stopped with an error: %1</source>
        <translation>The AI provider stopped with an error: %1</translation>
    </message>
</context>
</TS>
