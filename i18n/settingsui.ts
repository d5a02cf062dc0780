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
    <message id="settings.not_built.privacy">
        <source>Personal-detail masking, data wipes and backups will be here. This is not built yet.</source>
        <translation>Personal-detail masking, data wipes and backups will be here. This is not built yet.</translation>
    </message>
    <message id="settings.not_built.usage">
        <source>Token use and spending will be shown here. This is not built yet.</source>
        <translation>Token use and spending will be shown here. This is not built yet.</translation>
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
    <!-- The App tab: behaviour, updates and the setup group. -->
    <message id="settings.launch_login">
        <source>Launch at login</source>
        <translation>Launch at login</translation>
    </message>
    <message id="settings.launch_login.caption">
        <source>Start Quorvane in the system tray when you log in to your desktop.</source>
        <translation>Start Quorvane in the system tray when you log in to your desktop.</translation>
    </message>
    <message id="behavior.hotkey_title">
        <source>Global hotkey (Ctrl+Shift+M)</source>
        <translation>Global hotkey (Ctrl+Shift+M)</translation>
    </message>
    <message id="behavior.hotkey_body">
        <source>Open the floating panel from any application. Turn this off if another program uses the same keys.</source>
        <translation>Open the floating panel from any application. Turn this off if another program uses the same keys.</translation>
    </message>
    <message id="settings.prewarm_reply">
        <source>Prepare the reply window</source>
        <translation>Prepare the reply window</translation>
    </message>
    <message id="settings.prewarm_reply.caption">
        <source>Open the mail program’s reply window while a draft is written, so the answer can be inserted at once.</source>
        <translation>Open the mail program’s reply window while a draft is written, so the answer can be inserted at once.</translation>
    </message>
    <message id="settings.simple_panel">
        <source>Simple panel</source>
        <translation>Simple panel</translation>
    </message>
    <message id="settings.simple_panel.caption">
        <source>Show the floating panel with fewer controls: one request field and the reply actions.</source>
        <translation>Show the floating panel with fewer controls: one request field and the reply actions.</translation>
    </message>
    <message id="updates.section_status">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="updates.current_version">
        <source>Current version</source>
        <translation>Current version</translation>
    </message>
    <message id="updates.check_now">
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message id="updates.section_automatic">
        <source>Automatic updates</source>
        <translation>Automatic updates</translation>
    </message>
    <message id="updates.auto_check">
        <source>Check for updates automatically</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message id="updates.auto_install">
        <source>Download updates automatically</source>
        <translation>Download updates automatically</translation>
    </message>
    <message id="updates.auto_help">
        <source>Quorvane checks the maker’s signed feed once a day. A downloaded update is verified and left in your Downloads folder; nothing is ever installed for you.</source>
        <translation>Quorvane checks the maker’s signed feed once a day. A downloaded update is verified and left in your Downloads folder; nothing is ever installed for you.</translation>
    </message>
    <message id="updates.section_channel">
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message id="updates.beta_toggle">
        <source>Get beta updates</source>
        <translation>Get beta updates</translation>
    </message>
    <message id="updates.beta_help">
        <source>Beta builds arrive earlier and may have rough edges. Takes effect from the next check.</source>
        <translation>Beta builds arrive earlier and may have rough edges. Takes effect from the next check.</translation>
    </message>
    <message id="setup.title">
        <source>Setup and repair</source>
        <translation>Setup and repair</translation>
    </message>
    <message id="setup.intro">
        <source>Check what Quorvane needs from your desktop and from the mail program, and put it right when something is missing.</source>
        <translation>Check what Quorvane needs from your desktop and from the mail program, and put it right when something is missing.</translation>
    </message>
    <message id="setup.duplicate_install_title">
        <source>Other copies of Quorvane are installed</source>
        <translation>Other copies of Quorvane are installed</translation>
    </message>
    <message id="setup.duplicate_install_body">
        <source>Your desktop knows more than one copy. The mail program may talk to the wrong one; remove the copies you do not use.</source>
        <translation>Your desktop knows more than one copy. The mail program may talk to the wrong one; remove the copies you do not use.</translation>
    </message>
    <message id="setup.duplicate_install_show">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="setup.mail_extension_title">
        <source>Compose plug-in</source>
        <translation>Compose plug-in</translation>
    </message>
    <message id="setup.mail_extension_body">
        <source>The mail program loads Quorvane’s plug-in from its plug-in folder into every compose window. If the sidebar is missing, quit the mail program and open it again.</source>
        <translation>The mail program loads Quorvane’s plug-in from its plug-in folder into every compose window. If the sidebar is missing, quit the mail program and open it again.</translation>
    </message>
    <message id="setup.mail_extension_path">
        <source>Mail program › compose window › Quorvane sidebar</source>
        <translation>Mail program › compose window › Quorvane sidebar</translation>
    </message>
    <message id="setup.mail_extension_open_mail">
        <source>Open Mail Program</source>
        <translation>Open Mail Program</translation>
    </message>
    <message id="setup.perm_mail_title">
        <source>Mail automation</source>
        <translation>Mail automation</translation>
    </message>
    <message id="setup.perm_mail_body">
        <source>Lets Quorvane read the selected message and open reply windows. The mail program asks you once; you can change your answer in its Privacy Settings window.</source>
        <translation>Lets Quorvane read the selected message and open reply windows. The mail program asks you once; you can change your answer in its Privacy Settings window.</translation>
    </message>
    <message id="setup.open_automation_settings">
        <source>Allow and Open Privacy Settings</source>
        <translation>Allow and Open Privacy Settings</translation>
    </message>
    <message id="setup.perm_access_title">
        <source>Accessibility</source>
        <translation>Accessibility</translation>
    </message>
    <message id="setup.perm_access_body">
        <source>Lets Quorvane read and write the text of compose windows. The mail program asks you once; you can change your answer in its Privacy Settings window.</source>
        <translation>Lets Quorvane read and write the text of compose windows. The mail program asks you once; you can change your answer in its Privacy Settings window.</translation>
    </message>
    <message id="setup.open_accessibility_settings">
        <source>Allow and Open Privacy Settings</source>
        <translation>Allow and Open Privacy Settings</translation>
    </message>
    <message id="setup.granted">
        <source>Granted</source>
        <translation>Granted</translation>
    </message>
    <message id="setup.not_granted">
        <source>Not granted</source>
        <translation>Not granted</translation>
    </message>
    <message id="panel.banner.restart">
        <source>Restart Quorvane</source>
        <translation>Restart Quorvane</translation>
    </message>
    <message id="panel.banner.reset_and_regrant">
        <source>Reset and Grant Again</source>
        <translation>Reset and Grant Again</translation>
    </message>
    <message id="panel.banner.reset_explain">
        <source>Forgets both permission answers in the mail program, so that it asks you again.</source>
        <translation>Forgets both permission answers in the mail program, so that it asks you again.</translation>
    </message>
    <message id="setup.reindex_title">
        <source>Style learning</source>
        <translation>Style learning</translation>
    </message>
    <message id="setup.reindex_body">
        <source>Quorvane learns how you write from your sent mail. Everything it learns stays on this computer.</source>
        <translation>Quorvane learns how you write from your sent mail. Everything it learns stays on this computer.</translation>
    </message>
    <message id="setup.advanced">
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message id="setup.limit_account">
        <source>Learn only from this account (all accounts when empty)</source>
        <translation>Learn only from this account (all accounts when empty)</translation>
    </message>
    <message id="setup.max_messages_label">
        <source>Messages per account: %1</source>
        <translation>Messages per account: %1</translation>
    </message>
    <message id="setup.diagnose_title">
        <source>Mail diagnostics</source>
        <translation>Mail diagnostics</translation>
    </message>
    <message id="setup.diagnose_body">
        <source>See what Quorvane sees of the mail program, or make a report for a support request. Reports hold no message text, prompts, answers or keys.</source>
        <translation>See what Quorvane sees of the mail program, or make a report for a support request. Reports hold no message text, prompts, answers or keys.</translation>
    </message>
    <message id="setup.run_diagnostic">
        <source>Run Diagnostic</source>
        <translation>Run Diagnostic</translation>
    </message>
    <message id="setup.diagnose_sent_button">
        <source>Count Sent Mail</source>
        <translation>Count Sent Mail</translation>
    </message>
    <message id="setup.diagnose_sent_help">
        <source>Counts the messages in each account’s sent mailbox, where style learning reads.</source>
        <translation>Counts the messages in each account’s sent mailbox, where style learning reads.</translation>
    </message>
    <message id="setup.diagnose_sent_header">
        <source>Sent mail per account:</source>
        <translation>Sent mail per account:</translation>
    </message>
    <message id="setup.diagnose_sent_row">
        <source>%1: %2 messages in “%3”</source>
        <translation>%1: %2 messages in “%3”</translation>
    </message>
    <message id="setup.diagnose_sent_empty">
        <source>No sent mailboxes were found.</source>
        <translation>No sent mailboxes were found.</translation>
    </message>
    <message id="setup.send_diagnostics">
        <source>Copy Diagnostics Report</source>
        <translation>Copy Diagnostics Report</translation>
    </message>
    <message id="setup.send_diagnostics_help">
        <source>Builds a report, puts it on the clipboard and shows it here, ready to paste into a support request.</source>
        <translation>Builds a report, puts it on the clipboard and shows it here, ready to paste into a support request.</translation>
    </message>
    <message id="setup.recovery_title">
        <source>Recovery</source>
        <translation>Recovery</translation>
    </message>
    <message id="setup.recovery_body">
        <source>When nothing else helps: run the first-start guide again, or make the mail program ask for both permissions again.</source>
        <translation>When nothing else helps: run the first-start guide again, or make the mail program ask for both permissions again.</translation>
    </message>
    <message id="setup.reset_onboarding">
        <source>Run Onboarding Again</source>
        <translation>Run Onboarding Again</translation>
    </message>
    <message id="setup.reset_onboarding_help">
        <source>Marks the first-start guide as not done and opens it now.</source>
        <translation>Marks the first-start guide as not done and opens it now.</translation>
    </message>
    <message id="alert.diagnose_failed">
        <source>The diagnostics could not run: Mail did not answer.</source>
        <translation>The diagnostics could not run: Mail did not answer.</translation>
    </message>
    <message id="mystyle.signature_title">
        <source>Signature</source>
        <translation>Signature</translation>
    </message>
    <message id="mystyle.signature_body">
        <source>Drafts keep this signature intact. Type it as you sign your mail, or let Quorvane find it in your sent mail.</source>
        <translation>Drafts keep this signature intact. Type it as you sign your mail, or let Quorvane find it in your sent mail.</translation>
    </message>
    <message id="mystyle.clear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="mystyle.autodetect">
        <source>Detect from Sent Mail</source>
        <translation>Detect from Sent Mail</translation>
    </message>
    <message id="mystyle.signature_stats">
        <source>%1 lines, %2 characters</source>
        <translation>%1 lines, %2 characters</translation>
    </message>
    <message id="mystyle.no_signature">
        <source>No signature</source>
        <translation>No signature</translation>
    </message>
    <message id="mystyle.indexing_section_title">
        <source>Learning your style</source>
        <translation>Learning your style</translation>
    </message>
    <message id="mystyle.indexing_more_options">
        <source>More indexing options…</source>
        <translation>More indexing options…</translation>
    </message>
    <message id="mystyle.learned_title">
        <source>What Quorvane has learned</source>
        <translation>What Quorvane has learned</translation>
    </message>
    <message id="mystyle.per_account_title">
        <source>Sent messages learned per account</source>
        <translation>Sent messages learned per account</translation>
    </message>
    <message id="mystyle.per_account_count">
        <source>%1 messages</source>
        <translation>%1 messages</translation>
    </message>
    <message id="mystyle.learned_empty_v2">
        <source>Nothing learned yet. Re-index your sent mail and your style shows here as drafts receive it.</source>
        <translation>Nothing learned yet. Re-index your sent mail and your style shows here as drafts receive it.</translation>
    </message>
    <message id="mystyle.preview_title">
        <source>Hear your voice</source>
        <translation>Hear your voice</translation>
    </message>
    <message id="mystyle.preview_body">
        <source>Ask the active model for one sentence written the way you write.</source>
        <translation>Ask the active model for one sentence written the way you write.</translation>
    </message>
    <message id="mystyle.preview_button">
        <source>Preview My Voice</source>
        <translation>Preview My Voice</translation>
    </message>
    <message id="mystyle.preview_loading">
        <source>Writing a sentence in your voice…</source>
        <translation>Writing a sentence in your voice…</translation>
    </message>
    <message id="mystyle.preview_global">
        <source>All accounts</source>
        <translation>All accounts</translation>
    </message>
    <!-- Settings export and import, and erasing everything (the factory reset). -->
    <message id="privacy.wipe">
        <source>Erase All Data</source>
        <translation>Erase All Data</translation>
    </message>
    <message id="recovery.factory_reset_confirm">
        <source>This erases everything Quorvane learned and stored on this computer: your settings, learned writing style, templates, follow-ups, activity history and usage records. It keeps your API keys in the keyring, the logs and the Inbox Reset journal, so an interrupted cleanup can still be undone. Quorvane then starts again as on its first launch.</source>
        <translation>This erases everything Quorvane learned and stored on this computer: your settings, learned writing style, templates, follow-ups, activity history and usage records. It keeps your API keys in the keyring, the logs and the Inbox Reset journal, so an interrupted cleanup can still be undone. Quorvane then starts again as on its first launch.</translation>
    </message>
    <message id="recovery.reset_progress_title">
        <source>Erasing Quorvane's data…</source>
        <translation>Erasing Quorvane's data…</translation>
    </message>
    <message id="recovery.reset_step_stores">
        <source>Clearing the learned style and the stores…</source>
        <translation>Clearing the learned style and the stores…</translation>
    </message>
    <message id="recovery.reset_step_counting">
        <source>Counting items in the data folder: %1</source>
        <translation>Counting items in the data folder: %1</translation>
    </message>
    <message id="recovery.reset_step_deleting">
        <source>Deleted %1 of %2 items</source>
        <translation>Deleted %1 of %2 items</translation>
    </message>
    <message id="recovery.factory_reset_done_title">
        <source>Quorvane was reset</source>
        <translation>Quorvane was reset</translation>
    </message>
    <message id="recovery.factory_reset_done_body">
        <source>Everything was erased. Quorvane now starts again as on its first launch.</source>
        <translation>Everything was erased. Quorvane now starts again as on its first launch.</translation>
    </message>
    <message id="recovery.factory_reset_failed_title">
        <source>Quorvane could not erase everything</source>
        <translation>Quorvane could not erase everything</translation>
    </message>
    <message id="recovery.factory_reset_failed_body">
        <source>Some data could not be removed. Quorvane starts again now; you can try once more from the Privacy tab.</source>
        <translation>Some data could not be removed. Quorvane starts again now; you can try once more from the Privacy tab.</translation>
    </message>
    <message id="recovery.relaunch">
        <source>Relaunch</source>
        <translation>Relaunch</translation>
    </message>
    <message id="recovery.export_done_title">
        <source>Settings exported</source>
        <translation>Settings exported</translation>
    </message>
    <message id="recovery.export_done_body">
        <source>Your settings were saved to %1. API keys are never included.</source>
        <translation>Your settings were saved to %1. API keys are never included.</translation>
    </message>
    <message id="recovery.export_failed_title">
        <source>The settings could not be exported</source>
        <translation>The settings could not be exported</translation>
    </message>
    <message id="recovery.export_failed_body">
        <source>Nothing was saved: %1</source>
        <translation>Nothing was saved: %1</translation>
    </message>
    <message id="recovery.export_reason_encode">
        <source>The settings could not be written as a file.</source>
        <translation>The settings could not be written as a file.</translation>
    </message>
    <message id="recovery.import_done_title">
        <source>Settings imported</source>
        <translation>Settings imported</translation>
    </message>
    <message id="recovery.import_done_body">
        <source>Your settings were restored from the file.</source>
        <translation>Your settings were restored from the file.</translation>
    </message>
    <message id="recovery.import_failed_title">
        <source>The settings could not be imported</source>
        <translation>The settings could not be imported</translation>
    </message>
    <message id="recovery.import_failed_reason">
        <source>Nothing was changed. %1</source>
        <translation>Nothing was changed. %1</translation>
    </message>
    <message id="recovery.reason_unreadable">
        <source>The file could not be read.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message id="recovery.reason_too_large">
        <source>The file is larger than 1 MB, too large for a settings file.</source>
        <translation>The file is larger than 1 MB, too large for a settings file.</translation>
    </message>
    <message id="recovery.reason_not_json">
        <source>The file is not a settings file (it is not valid JSON text).</source>
        <translation>The file is not a settings file (it is not valid JSON text).</translation>
    </message>
    <message id="recovery.reason_too_deep">
        <source>The file is nested too deeply to be a settings file.</source>
        <translation>The file is nested too deeply to be a settings file.</translation>
    </message>
    <message id="recovery.reason_duplicate">
        <source>The file names a setting twice.</source>
        <translation>The file names a setting twice.</translation>
    </message>
    <message id="recovery.reason_missing">
        <source>The setting “%1” is missing.</source>
        <translation>The setting “%1” is missing.</translation>
    </message>
    <message id="recovery.reason_wrong_type">
        <source>The setting “%1” has the wrong kind of value.</source>
        <translation>The setting “%1” has the wrong kind of value.</translation>
    </message>
    <message id="recovery.reason_too_long">
        <source>The setting “%1” is too long.</source>
        <translation>The setting “%1” is too long.</translation>
    </message>
    <message id="recovery.reason_number_range">
        <source>A number in the file is out of range.</source>
        <translation>A number in the file is out of range.</translation>
    </message>
    <message id="recovery.reason_schema">
        <source>The file was written by a version of Quorvane that this one cannot read.</source>
        <translation>The file was written by a version of Quorvane that this one cannot read.</translation>
    </message>
    <message id="recovery.reason_address">
        <source>The server address “%1” is not on this computer.</source>
        <translation>The server address “%1” is not on this computer.</translation>
    </message>
    <message id="recovery.reason_date">
        <source>The export date is not in the expected form.</source>
        <translation>The export date is not in the expected form.</translation>
    </message>
    <message id="recovery.reason_cap">
        <source>The spending cap “%1” must be an amount of zero or more.</source>
        <translation>The spending cap “%1” must be an amount of zero or more.</translation>
    </message>
    <!-- The privacy group: the spend strip, caps, data folder and wipes. -->
    <message id="privacy.title">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="privacy.intro">
        <source>Quorvane keeps what it learns on this computer. Only the text of a request goes to the AI provider you chose, and only when you ask for it.</source>
        <translation>Quorvane keeps what it learns on this computer. Only the text of a request goes to the AI provider you chose, and only when you ask for it.</translation>
    </message>
    <message id="privacy.today_label">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="privacy.month_label">
        <source>This month</source>
        <translation>This month</translation>
    </message>
    <message id="privacy.cap_of">
        <source>/ %1</source>
        <translation>/ %1</translation>
    </message>
    <message id="privacy.local_only">
        <source>Stays on this computer</source>
        <translation>Stays on this computer</translation>
    </message>
    <message id="privacy.local_keys">
        <source>Your API keys, kept in the system keyring</source>
        <translation>Your API keys, kept in the system keyring</translation>
    </message>
    <message id="privacy.local_style">
        <source>Your learned writing style and the sent mail samples it came from</source>
        <translation>Your learned writing style and the sent mail samples it came from</translation>
    </message>
    <message id="privacy.local_workspace">
        <source>Templates, follow-ups, the scratchpad and the activity history</source>
        <translation>Templates, follow-ups, the scratchpad and the activity history</translation>
    </message>
    <message id="privacy.local_settings">
        <source>Your settings, usage records and the request log</source>
        <translation>Your settings, usage records and the request log</translation>
    </message>
    <message id="privacy.network">
        <source>Goes over the network</source>
        <translation>Goes over the network</translation>
    </message>
    <message id="privacy.network_what">
        <source>The prompt of each request you make (the message you reply to and your instructions) goes to the AI provider you chose. With a local model nothing leaves the computer.</source>
        <translation>The prompt of each request you make (the message you reply to and your instructions) goes to the AI provider you chose. With a local model nothing leaves the computer.</translation>
    </message>
    <message id="privacy.mask_toggle">
        <source>Mask personal details</source>
        <translation>Mask personal details</translation>
    </message>
    <message id="privacy.mask_detail">
        <source>Replaces e-mail addresses, phone numbers and similar details with placeholders before a prompt leaves this computer.</source>
        <translation>Replaces e-mail addresses, phone numbers and similar details with placeholders before a prompt leaves this computer.</translation>
    </message>
    <message id="privacy.caps_title">
        <source>Spending caps</source>
        <translation>Spending caps</translation>
    </message>
    <message id="privacy.caps_body">
        <source>Quorvane warns you once a cap is reached, and stops starting replies while today's cap is reached. A cap of 0 is no cap.</source>
        <translation>Quorvane warns you once a cap is reached, and stops starting replies while today's cap is reached. A cap of 0 is no cap.</translation>
    </message>
    <message id="privacy.daily_cap">
        <source>Daily cap</source>
        <translation>Daily cap</translation>
    </message>
    <message id="privacy.monthly_cap">
        <source>Monthly cap</source>
        <translation>Monthly cap</translation>
    </message>
    <message id="privacy.today_spent">
        <source>Spent today: %1</source>
        <translation>Spent today: %1</translation>
    </message>
    <message id="privacy.month_spent">
        <source>Spent this month: %1</source>
        <translation>Spent this month: %1</translation>
    </message>
    <message id="privacy.requests_count">
        <source>Recent requests (%1)</source>
        <translation>Recent requests (%1)</translation>
    </message>
    <message id="privacy.requests_body">
        <source>The last calls sent to AI providers, with shortened previews. E-mail addresses are hidden in the previews; nothing here leaves this computer.</source>
        <translation>The last calls sent to AI providers, with shortened previews. E-mail addresses are hidden in the previews; nothing here leaves this computer.</translation>
    </message>
    <message id="privacy.requests_empty">
        <source>No requests yet.</source>
        <translation>No requests yet.</translation>
    </message>
    <message id="privacy.show_last_n">
        <source>Show Last %1</source>
        <translation>Show Last %1</translation>
    </message>
    <message id="privacy.show_fewer">
        <source>Show Fewer</source>
        <translation>Show Fewer</translation>
    </message>
    <message id="privacy.request_detail_title">
        <source>Request</source>
        <translation>Request</translation>
    </message>
    <message id="privacy.request_prompt">
        <source>Prompt</source>
        <translation>Prompt</translation>
    </message>
    <message id="privacy.request_answer">
        <source>Answer</source>
        <translation>Answer</translation>
    </message>
    <message id="privacy.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="privacy.local_data_label">
        <source>Local data: %1</source>
        <translation>Local data: %1</translation>
    </message>
    <message id="privacy.open_data_folder">
        <source>Open Folder</source>
        <translation>Open Folder</translation>
    </message>
    <message id="privacy.backup_menu">
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message id="recovery.export_settings">
        <source>Export Settings…</source>
        <translation>Export Settings…</translation>
    </message>
    <message id="recovery.import_settings">
        <source>Import Settings…</source>
        <translation>Import Settings…</translation>
    </message>
    <message id="privacy.wipe_menu">
        <source>Wipe</source>
        <translation>Wipe</translation>
    </message>
    <message id="privacy.wipe_index">
        <source>Wipe Learned Style</source>
        <translation>Wipe Learned Style</translation>
    </message>
    <message id="privacy.wipe_usage">
        <source>Wipe Usage Records</source>
        <translation>Wipe Usage Records</translation>
    </message>
    <message id="privacy.wipe_log">
        <source>Wipe Request Log</source>
        <translation>Wipe Request Log</translation>
    </message>
    <message id="privacy.wipe_everything">
        <source>Erase All Data…</source>
        <translation>Erase All Data…</translation>
    </message>
    <message id="privacy.wipe_index_confirm">
        <source>This erases the learned writing style and the sent mail samples it came from, and forgets the recent requests of the reply panel. Your settings stay.</source>
        <translation>This erases the learned writing style and the sent mail samples it came from, and forgets the recent requests of the reply panel. Your settings stay.</translation>
    </message>
    <message id="privacy.wipe_usage_confirm">
        <source>This erases every usage record. Today's and this month's spending start again from zero.</source>
        <translation>This erases every usage record. Today's and this month's spending start again from zero.</translation>
    </message>
    <message id="privacy.wipe_log_confirm">
        <source>This erases the list of recent requests sent to AI providers.</source>
        <translation>This erases the list of recent requests sent to AI providers.</translation>
    </message>
    <message id="privacy.wipe_index_busy_title">
        <source>Sent mail is being learned</source>
        <translation>Sent mail is being learned</translation>
    </message>
    <message id="privacy.wipe_index_busy_body">
        <source>Wait until learning from your sent mail has finished, or stop it, then wipe again. Nothing was erased.</source>
        <translation>Wait until learning from your sent mail has finished, or stop it, then wipe again. Nothing was erased.</translation>
    </message>
    <message id="privacy.wipe_index_failed_title">
        <source>The learned style could not be wiped completely</source>
        <translation>The learned style could not be wiped completely</translation>
    </message>
    <message id="privacy.wipe_index_failed_body">
        <source>Some files could not be removed. Your recent requests were kept. Try again, or use Erase All Data.</source>
        <translation>Some files could not be removed. Your recent requests were kept. Try again, or use Erase All Data.</translation>
    </message>
    <message id="privacy.wipe_failed_title">
        <source>The file could not be emptied</source>
        <translation>The file could not be emptied</translation>
    </message>
    <message id="privacy.wipe_failed_body">
        <source>The list shows empty, but its file on disk could not be written, so the old records may still be there. Check the data folder's permissions and try again.</source>
        <translation>The list shows empty, but its file on disk could not be written, so the old records may still be there. Check the data folder's permissions and try again.</translation>
    </message>
    <!-- The usage group. -->
    <message id="cost.title">
        <source>Usage</source>
        <translation>Usage</translation>
    </message>
    <message id="cost.today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="cost.this_month">
        <source>This month</source>
        <translation>This month</translation>
    </message>
    <message id="cost.tokens_in">
        <source>Tokens in</source>
        <translation>Tokens in</translation>
    </message>
    <message id="cost.tokens_out">
        <source>Tokens out</source>
        <translation>Tokens out</translation>
    </message>
    <message id="cost.estimated">
        <source>Estimated cost</source>
        <translation>Estimated cost</translation>
    </message>
    <message id="usage.disclaimer">
        <source>Token counts and costs are estimates made on this computer from the length of each request and the providers' list prices. Your provider's bill is what counts.</source>
        <translation>Token counts and costs are estimates made on this computer from the length of each request and the providers' list prices. Your provider's bill is what counts.</translation>
    </message>
    <message id="usage.reset">
        <source>Reset Usage</source>
        <translation>Reset Usage</translation>
    </message>
    <!-- The telemetry section and its audit sheet. -->
    <message id="telemetry.toggle">
        <source>Share anonymous usage statistics</source>
        <translation>Share anonymous usage statistics</translation>
    </message>
    <message id="telemetry.help">
        <source>When on, Quorvane sends counts of features used and errors met, with a random install id. Never the content of your mail, prompts or answers. You can see every event below before and after it is sent.</source>
        <translation>When on, Quorvane sends counts of features used and errors met, with a random install id. Never the content of your mail, prompts or answers. You can see every event below before and after it is sent.</translation>
    </message>
    <message id="telemetry.show_audit">
        <source>Show What Is Sent…</source>
        <translation>Show What Is Sent…</translation>
    </message>
    <message id="telemetry.audit_title">
        <source>Telemetry events</source>
        <translation>Telemetry events</translation>
    </message>
    <message id="telemetry.audit_status_off">
        <source>Telemetry is off. Nothing is recorded or sent.</source>
        <translation>Telemetry is off. Nothing is recorded or sent.</translation>
    </message>
    <message id="telemetry.audit_never_flushed">
        <source>Not sent yet</source>
        <translation>Not sent yet</translation>
    </message>
    <message id="telemetry.audit_status_on">
        <source>Telemetry is on. Last sent: %1</source>
        <translation>Telemetry is on. Last sent: %1</translation>
    </message>
    <message id="telemetry.audit_clear">
        <source>Clear History</source>
        <translation>Clear History</translation>
    </message>
    <message id="providers.save_not_kept">
        <source>The keyring did not keep the key. Unlock the keyring and save again.</source>
        <translation>The keyring did not keep the key. Unlock the keyring and save again.</translation>
    </message>
    <message id="providers.saved_no_key">
        <source>Saved. This server is used without a key.</source>
        <translation>Saved. This server is used without a key.</translation>
    </message>
    <message id="providers.key_stored">
        <source>Key stored, not tested</source>
        <translation>Key stored, not tested</translation>
    </message>
    <message id="providers.key_test_failed">
        <source>Test failed</source>
        <translation>Test failed</translation>
    </message>
</context>
</TS>
