<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- The settings window: tabs, groups, the identity form and the groups still to come. -->
    <message id="window.settings_title">
        <source>Quorvane Settings</source>
        <translation>Quorvane Settings</translation>
    </message>
    <message id="settings.tab_ai">
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message id="settings.tab_account">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="settings.privacy">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="settings.tab_app">
        <source>App</source>
        <translation>App</translation>
    </message>
    <message id="settings.providers">
        <source>AI providers</source>
        <translation>AI providers</translation>
    </message>
    <message id="settings.tab_mystyle">
        <source>My Style</source>
        <translation>My Style</translation>
    </message>
    <message id="settings.identity_section">
        <source>Your identity</source>
        <translation>Your identity</translation>
    </message>
    <message id="settings.usage">
        <source>Usage</source>
        <translation>Usage</translation>
    </message>
    <message id="settings.tab_behavior">
        <source>Behaviour</source>
        <translation>Behaviour</translation>
    </message>
    <message id="settings.tab_updates">
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message id="settings.tab_setup">
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message id="onb.identity_name_placeholder">
        <source>Your name</source>
        <translation>Your name</translation>
    </message>
    <message id="onb.identity_email_placeholder">
        <source>Your e-mail address</source>
        <translation>Your e-mail address</translation>
    </message>
    <message id="onb.identity_body">
        <source>Quorvane uses your name and address to sign drafts and to tell your own messages from others'. They stay on this computer.</source>
        <translation>Quorvane uses your name and address to sign drafts and to tell your own messages from others'. They stay on this computer.</translation>
    </message>
    <message id="settings.not_built.my_style">
        <source>Your writing style will be shown and tuned here. This is not built yet.</source>
        <translation>Your writing style will be shown and tuned here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.privacy">
        <source>Personal-detail masking, data wipes and backups will be here. This is not built yet.</source>
        <translation>Personal-detail masking, data wipes and backups will be here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.usage">
        <source>Token use and spending will be shown here. This is not built yet.</source>
        <translation>Token use and spending will be shown here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.behavior">
        <source>Launch at login, the global hotkey and the panel's behaviour will be set here. This is not built yet.</source>
        <translation>Launch at login, the global hotkey and the panel's behaviour will be set here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.updates">
        <source>Software updates will be managed here. This is not built yet.</source>
        <translation>Software updates will be managed here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.setup">
        <source>Permissions, style learning and diagnostics will be here. This is not built yet.</source>
        <translation>Permissions, style learning and diagnostics will be here. This is not built yet.</translation>
    </message>
    <!-- The providers group -->
    <message id="providers.active_provider">
        <source>Active provider</source>
        <translation>Active provider</translation>
    </message>
    <message id="providers.active_badge">
        <source>Active</source>
        <translation>Active</translation>
    </message>
    <message id="providers.killswitch_banner_title">
        <source>This provider is switched off for now</source>
        <translation>This provider is switched off for now</translation>
    </message>
    <message id="providers.killswitch_banner_hint">
        <source>Choose another provider below until it is back.</source>
        <translation>Choose another provider below until it is back.</translation>
    </message>
    <message id="panel.footer_free_suffix">
        <source> · free</source>
        <translation> · free</translation>
    </message>
    <message id="providers.free_callout_v2">
        <source>**Free options:** run a model on this computer with **Ollama** or any OpenAI-compatible server, or get a free key from **Groq** or **Gemini**.</source>
        <translation>**Free options:** run a model on this computer with **Ollama** or any OpenAI-compatible server, or get a free key from **Groq** or **Gemini**.</translation>
    </message>
    <message id="providers.byok_note">
        <source>Cloud providers use your own API key. It is kept in your desktop keyring, never in a file.</source>
        <translation>Cloud providers use your own API key. It is kept in your desktop keyring, never in a file.</translation>
    </message>
    <message id="providers.connected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="providers.not_connected">
        <source>Not connected</source>
        <translation>Not connected</translation>
    </message>
    <message id="providers.stored_label">
        <source>Stored:</source>
        <translation>Stored:</translation>
    </message>
    <message id="providers.expected_prefix">
        <source>Keys from this provider usually start with “%1”.</source>
        <translation>Keys from this provider usually start with “%1”.</translation>
    </message>
    <message id="providers.advanced">
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message id="providers.model_label">
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message id="providers.model_placeholder">
        <source>Model name</source>
        <translation>Model name</translation>
    </message>
    <message id="providers.default_label">
        <source>Default: %1</source>
        <translation>Default: %1</translation>
    </message>
    <message id="providers.make_active">
        <source>Make active</source>
        <translation>Make active</translation>
    </message>
    <message id="providers.testing">
        <source>Testing…</source>
        <translation>Testing…</translation>
    </message>
    <message id="providers.test_ok">
        <source>%1 answered: %2</source>
        <translation>%1 answered: %2</translation>
    </message>
    <message id="providers.test_failed">
        <source>Test failed: %1</source>
        <translation>Test failed: %1</translation>
    </message>
    <message id="providers.saved_keychain">
        <source>Saved to the keyring (%1 characters).</source>
        <translation>Saved to the keyring (%1 characters).</translation>
    </message>
    <message id="providers.cleared">
        <source>Key cleared.</source>
        <translation>Key cleared.</translation>
    </message>
    <message id="providers.removed_keychain">
        <source>Key removed from the keyring.</source>
        <translation>Key removed from the keyring.</translation>
    </message>
    <message id="providers.save_failed">
        <source>Could not save the key: %1</source>
        <translation>Could not save the key: %1</translation>
    </message>
    <message id="providers.remove_failed">
        <source>Could not remove the key: %1</source>
        <translation>Could not remove the key: %1</translation>
    </message>
    <message id="providers.ollama_url_label">
        <source>Server address</source>
        <translation>Server address</translation>
    </message>
    <message id="providers.ollama_install">
        <source>Get Ollama</source>
        <translation>Get Ollama</translation>
    </message>
    <message id="providers.apple_open_settings">
        <source>Open settings</source>
        <translation>Open settings</translation>
    </message>
    <message id="providers.localopenai_key_label">
        <source>API key (optional)</source>
        <translation>API key (optional)</translation>
    </message>
    <message id="providers.localopenai_model_hint">
        <source>The model name as the server lists it. “auto” uses the first model the server offers.</source>
        <translation>The model name as the server lists it. “auto” uses the first model the server offers.</translation>
    </message>
    <message id="settings.api_key">
        <source>API key</source>
        <translation>API key</translation>
    </message>
    <message id="settings.save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="settings.save_and_test">
        <source>Save and test</source>
        <translation>Save and test</translation>
    </message>
    <message id="settings.remove">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="settings.test">
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message id="settings.signin_create_key">
        <source>Get a key</source>
        <translation>Get a key</translation>
    </message>
    <message id="settings.paste_clipboard">
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message id="onb.ai_check_again">
        <source>Check again</source>
        <translation>Check again</translation>
    </message>
</context>
</TS>
