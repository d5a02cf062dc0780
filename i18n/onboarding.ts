<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- Software updates: the check window and the background notifications. -->
    <message id="updates.window_title">
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message id="updates.checking_title">
        <source>Checking for updates…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message id="updates.checking_message">
        <source>Quorvane is reading the signed update feed.</source>
        <translation>Quorvane is reading the signed update feed.</translation>
    </message>
    <message id="updates.up_to_date_title">
        <source>You’re up to date</source>
        <translation>You’re up to date</translation>
    </message>
    <message id="updates.up_to_date_message">
        <source>You are running the newest build of Quorvane.</source>
        <translation>You are running the newest build of Quorvane.</translation>
    </message>
    <message id="updates.available_title">
        <source>Quorvane %1 is available</source>
        <translation>Quorvane %1 is available</translation>
    </message>
    <message id="updates.available_message">
        <source>Version %1 (build %2) can be downloaded. It is checked against the maker’s signature and kept in your Downloads folder; nothing is installed.</source>
        <translation>Version %1 (build %2) can be downloaded. It is checked against the maker’s signature and kept in your Downloads folder; nothing is installed.</translation>
    </message>
    <message id="updates.release_notes">
        <source>Release notes</source>
        <translation>Release notes</translation>
    </message>
    <message id="updates.download">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="updates.later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="updates.downloading_title">
        <source>Downloading Quorvane %1…</source>
        <translation>Downloading Quorvane %1…</translation>
    </message>
    <message id="updates.downloading_message">
        <source>The archive is checked against its signature when it is complete.</source>
        <translation>The archive is checked against its signature when it is complete.</translation>
    </message>
    <message id="updates.progress">
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message id="updates.verified_title">
        <source>Update downloaded and verified</source>
        <translation>Update downloaded and verified</translation>
    </message>
    <message id="updates.verified_message">
        <source>The signed archive is at %1.</source>
        <translation>The signed archive is at %1.</translation>
    </message>
    <message id="updates.show_in_folder">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="updates.not_offered_title">
        <source>This build does not offer updates</source>
        <translation>This build does not offer updates</translation>
    </message>
    <message id="updates.not_offered_message">
        <source>This copy of Quorvane was built without an update source. Updates come from wherever you installed it.</source>
        <translation>This copy of Quorvane was built without an update source. Updates come from wherever you installed it.</translation>
    </message>
    <message id="updates.failed_title">
        <source>The update check failed</source>
        <translation>The update check failed</translation>
    </message>
    <message id="updates.check_again">
        <source>Check Again</source>
        <translation>Check Again</translation>
    </message>
    <message id="updates.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="updates.notify_available_title">
        <source>Quorvane %1 is available</source>
        <translation>Quorvane %1 is available</translation>
    </message>
    <message id="updates.notify_available_body">
        <source>Version %1 (build %2) can be downloaded from the Check for Updates window.</source>
        <translation>Version %1 (build %2) can be downloaded from the Check for Updates window.</translation>
    </message>
    <message id="updates.notify_ready_title">
        <source>Quorvane %1 is downloaded</source>
        <translation>Quorvane %1 is downloaded</translation>
    </message>
    <message id="updates.notify_ready_body">
        <source>The verified archive is at %1.</source>
        <translation>The verified archive is at %1.</translation>
    </message>
    <!-- Help window: topics, their texts and the permission rows. -->
    <message id="help.topic_getting_started">
        <source>Getting started</source>
        <translation>Getting started</translation>
    </message>
    <message id="help.body_getting_started">
        <source>Quorvane lives in the **system tray**. Click its icon, or press **Ctrl+Shift+M** anywhere, to open the floating panel over the message you are reading in the mail host.

Ask for a reply, a summary or a translation in your own words. Quorvane drafts in your voice and puts the draft into the mail host's compose window; nothing is sent until you send it.

The tray menu also opens Settings, My Actions, this help and the About window.</source>
        <translation>Quorvane lives in the **system tray**. Click its icon, or press **Ctrl+Shift+M** anywhere, to open the floating panel over the message you are reading in the mail host.

Ask for a reply, a summary or a translation in your own words. Quorvane drafts in your voice and puts the draft into the mail host's compose window; nothing is sent until you send it.

The tray menu also opens Settings, My Actions, this help and the About window.</translation>
    </message>
    <message id="help.topic_workspace">
        <source>Workspace</source>
        <translation>Workspace</translation>
    </message>
    <message id="help.body_workspace">
        <source>The workspace gathers what needs you today: messages waiting on a reply, action items found in your mail, your saved My Actions, memory and the scratchpad.

Open it from the tray menu.</source>
        <translation>The workspace gathers what needs you today: messages waiting on a reply, action items found in your mail, your saved My Actions, memory and the scratchpad.

Open it from the tray menu.</translation>
    </message>
    <message id="help.workspace_trust">
        <source>The workspace reads the mail host's index on this computer. Nothing in it leaves your machine unless you ask a cloud provider for a draft.</source>
        <translation>The workspace reads the mail host's index on this computer. Nothing in it leaves your machine unless you ask a cloud provider for a draft.</translation>
    </message>
    <message id="help.topic_waiting_on">
        <source>Waiting on</source>
        <translation>Waiting on</translation>
    </message>
    <message id="help.body_waiting_on">
        <source>**Waiting on** lists messages you sent that have had no answer yet. Quorvane watches the mail host's Sent folder and reminds you when a thread has gone quiet for longer than you chose.

Mark a thread as done to stop the reminders, or ask for a gentle follow-up draft.</source>
        <translation>**Waiting on** lists messages you sent that have had no answer yet. Quorvane watches the mail host's Sent folder and reminds you when a thread has gone quiet for longer than you chose.

Mark a thread as done to stop the reminders, or ask for a gentle follow-up draft.</translation>
    </message>
    <message id="help.topic_apple_intelligence">
        <source>On-device model</source>
        <translation>On-device model</translation>
    </message>
    <message id="help.body_apple_intelligence">
        <source>Quorvane can use a model that runs on this computer instead of a cloud service. On Linux the built-in on-device kind is not available; choose **Local (Ollama)** or **Local (OpenAI-compatible)** in Settings to keep every request on your machine.

Local models need no API key. Quorvane only talks to them on loopback addresses such as `http://127.0.0.1:11434`.</source>
        <translation>Quorvane can use a model that runs on this computer instead of a cloud service. On Linux the built-in on-device kind is not available; choose **Local (Ollama)** or **Local (OpenAI-compatible)** in Settings to keep every request on your machine.

Local models need no API key. Quorvane only talks to them on loopback addresses such as `http://127.0.0.1:11434`.</translation>
    </message>
    <message id="help.topic_providers">
        <source>Providers</source>
        <translation>Providers</translation>
    </message>
    <message id="help.body_providers_current">
        <source>Pick the active provider in **Settings → AI**. Cloud providers (Groq, Claude, ChatGPT, Gemini, Grok and DeepSeek) need an API key; Quorvane keeps each key in the desktop keyring, never in a file.

Use **Test** after saving a key to check that the provider answers. Groq and Gemini have free tiers that are enough to try Quorvane.</source>
        <translation>Pick the active provider in **Settings → AI**. Cloud providers (Groq, Claude, ChatGPT, Gemini, Grok and DeepSeek) need an API key; Quorvane keeps each key in the desktop keyring, never in a file.

Use **Test** after saving a key to check that the provider answers. Groq and Gemini have free tiers that are enough to try Quorvane.</translation>
    </message>
    <message id="help.topic_permissions">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="help.topic_extension">
        <source>Compose extension</source>
        <translation>Compose extension</translation>
    </message>
    <message id="help.body_compose_extension">
        <source>The compose extension adds Quorvane's actions to the mail host's compose window: improve a draft, change its tone or expand a few notes into a full message.

The actions work on the draft in front of you and show the result before anything is replaced.</source>
        <translation>The compose extension adds Quorvane's actions to the mail host's compose window: improve a draft, change its tone or expand a few notes into a full message.

The actions work on the draft in front of you and show the result before anything is replaced.</translation>
    </message>
    <message id="help.compose_trust">
        <source>The extension only reads the draft you are writing, and only when you use one of its actions.</source>
        <translation>The extension only reads the draft you are writing, and only when you use one of its actions.</translation>
    </message>
    <message id="help.topic_inbox_cleanup">
        <source>Inbox Reset</source>
        <translation>Inbox Reset</translation>
    </message>
    <message id="help.body_inbox_cleanup">
        <source>**Inbox Reset** scans your inbox for old newsletters, notifications and threads you no longer need, and files them away in one step.</source>
        <translation>**Inbox Reset** scans your inbox for old newsletters, notifications and threads you no longer need, and files them away in one step.</translation>
    </message>
    <message id="help.cleanup_recovery_trust">
        <source>Every Inbox Reset can be undone: Quorvane keeps a record of what it moved, and **Undo** puts each message back where it was, even after a restart.</source>
        <translation>Every Inbox Reset can be undone: Quorvane keeps a record of what it moved, and **Undo** puts each message back where it was, even after a restart.</translation>
    </message>
    <message id="help.inbox_cleanup.mark_read">
        <source>Messages that Inbox Reset files away are marked as read, so they no longer count as unread in the mail host.</source>
        <translation>Messages that Inbox Reset files away are marked as read, so they no longer count as unread in the mail host.</translation>
    </message>
    <message id="help.inbox_cleanup.junk">
        <source>Messages the mail host already treats as junk are left where they are; Inbox Reset never deletes mail.</source>
        <translation>Messages the mail host already treats as junk are left where they are; Inbox Reset never deletes mail.</translation>
    </message>
    <message id="help.topic_scratchpad">
        <source>Scratchpad</source>
        <translation>Scratchpad</translation>
    </message>
    <message id="help.body_scratchpad">
        <source>The scratchpad is a place to write a message from scratch with Quorvane's help, without a compose window open. Copy the result into any message when you are happy with it.</source>
        <translation>The scratchpad is a place to write a message from scratch with Quorvane's help, without a compose window open. Copy the result into any message when you are happy with it.</translation>
    </message>
    <message id="help.topic_style">
        <source>Your writing style</source>
        <translation>Your writing style</translation>
    </message>
    <message id="help.body_style">
        <source>Quorvane learns how you write from the messages in the mail host's **Sent** folder: your greetings, sign-offs, sentence length and tone with different people.

The learned profile stays on this computer. Settings → AI → My Style shows it and lets you learn again from scratch.</source>
        <translation>Quorvane learns how you write from the messages in the mail host's **Sent** folder: your greetings, sign-offs, sentence length and tone with different people.

The learned profile stays on this computer. Settings → AI → My Style shows it and lets you learn again from scratch.</translation>
    </message>
    <message id="help.topic_voice_studio">
        <source>Voice studio</source>
        <translation>Voice studio</translation>
    </message>
    <message id="help.body_voice_studio">
        <source>The voice studio shows one-sentence previews of how Quorvane would write for you. Adjust formality and length until the previews sound like you.</source>
        <translation>The voice studio shows one-sentence previews of how Quorvane would write for you. Adjust formality and length until the previews sound like you.</translation>
    </message>
    <message id="help.topic_memory_actions">
        <source>Memory and My Actions</source>
        <translation>Memory and My Actions</translation>
    </message>
    <message id="help.body_memory_actions">
        <source>**My Actions** are your own saved requests, such as "Decline politely". Run them from the tray menu or with **Ctrl+Alt+1** to **Ctrl+Alt+9**.

Memory keeps short facts about the people you write to, so drafts remember how you address them.</source>
        <translation>**My Actions** are your own saved requests, such as "Decline politely". Run them from the tray menu or with **Ctrl+Alt+1** to **Ctrl+Alt+9**.

Memory keeps short facts about the people you write to, so drafts remember how you address them.</translation>
    </message>
    <message id="help.topic_privacy">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="help.body_privacy">
        <source>Your mail, your style profile and your settings stay in your home folder. API keys live in the desktop keyring.

When you use a cloud provider, only the text needed for the request is sent, with personal details masked when masking is on. Local providers keep everything on this computer.</source>
        <translation>Your mail, your style profile and your settings stay in your home folder. API keys live in the desktop keyring.

When you use a cloud provider, only the text needed for the request is sent, with personal details masked when masking is on. Local providers keep everything on this computer.</translation>
    </message>
    <message id="help.topic_shortcuts">
        <source>Shortcuts</source>
        <translation>Shortcuts</translation>
    </message>
    <message id="help.body_shortcuts">
        <source>**Ctrl+Shift+M**: open or close the floating panel.
**Ctrl+Alt+1** to **Ctrl+Alt+9**: run one of My Actions.
**Ctrl+,**: open Settings.
**Ctrl+Q**: quit Quorvane.</source>
        <translation>**Ctrl+Shift+M**: open or close the floating panel.
**Ctrl+Alt+1** to **Ctrl+Alt+9**: run one of My Actions.
**Ctrl+,**: open Settings.
**Ctrl+Q**: quit Quorvane.</translation>
    </message>
    <message id="help.body_shortcuts_workspace">
        <source>In any Quorvane window, **Ctrl+W** closes the window, **Ctrl+M** minimises it and **Ctrl+?** opens this help.</source>
        <translation>In any Quorvane window, **Ctrl+W** closes the window, **Ctrl+M** minimises it and **Ctrl+?** opens this help.</translation>
    </message>
    <message id="help.topic_faq">
        <source>Questions and answers</source>
        <translation>Questions and answers</translation>
    </message>
    <message id="help.faq.hotkey.question">
        <source>The panel shortcut does nothing. Why?</source>
        <translation>The panel shortcut does nothing. Why?</translation>
    </message>
    <message id="help.faq.hotkey.answer">
        <source>Some desktops keep global shortcuts for themselves. Check that no other program uses Ctrl+Shift+M, or open the panel from the tray icon instead.</source>
        <translation>Some desktops keep global shortcuts for themselves. Check that no other program uses Ctrl+Shift+M, or open the panel from the tray icon instead.</translation>
    </message>
    <message id="help.faq.keychain.question">
        <source>Where are my API keys stored?</source>
        <translation>Where are my API keys stored?</translation>
    </message>
    <message id="help.faq.keychain.answer">
        <source>In the desktop keyring (Secret Service), under Quorvane's name. They are never written to a file.</source>
        <translation>In the desktop keyring (Secret Service), under Quorvane's name. They are never written to a file.</translation>
    </message>
    <message id="help.faq.indexing.question">
        <source>Why does learning my style take a while?</source>
        <translation>Why does learning my style take a while?</translation>
    </message>
    <message id="help.faq.indexing.answer">
        <source>Quorvane reads your sent messages once, in the background, and keeps only what it needs. Later it reads only new ones.</source>
        <translation>Quorvane reads your sent messages once, in the background, and keeps only what it needs. Later it reads only new ones.</translation>
    </message>
    <message id="help.faq.signature.question">
        <source>My signature appears twice in drafts. What can I do?</source>
        <translation>My signature appears twice in drafts. What can I do?</translation>
    </message>
    <message id="help.faq.signature.answer">
        <source>Enter your signature in Settings → AI → My Style, or let Quorvane detect it from your sent mail; drafts then leave it out.</source>
        <translation>Enter your signature in Settings → AI → My Style, or let Quorvane detect it from your sent mail; drafts then leave it out.</translation>
    </message>
    <message id="help.faq.reindex.question">
        <source>How do I start learning my style again?</source>
        <translation>How do I start learning my style again?</translation>
    </message>
    <message id="help.faq.reindex.answer">
        <source>Use Re-index in the tray menu or in Settings. The old profile is replaced once the new one is ready.</source>
        <translation>Use Re-index in the tray menu or in Settings. The old profile is replaced once the new one is ready.</translation>
    </message>
    <message id="help.faq.family.question">
        <source>Can someone else on this computer use my Quorvane?</source>
        <translation>Can someone else on this computer use my Quorvane?</translation>
    </message>
    <message id="help.faq.family.answer">
        <source>Each user account has its own settings, style profile and keyring. Nothing is shared between accounts.</source>
        <translation>Each user account has its own settings, style profile and keyring. Nothing is shared between accounts.</translation>
    </message>
    <message id="help.body_permissions_intro">
        <source>Quorvane needs two permissions from the mail host. Grant them in the mail host's Privacy Settings window; the rows below follow what the mail host reports.</source>
        <translation>Quorvane needs two permissions from the mail host. Grant them in the mail host's Privacy Settings window; the rows below follow what the mail host reports.</translation>
    </message>
    <message id="help.body_permissions_outro">
        <source>A change shows here within a few seconds. If a row stays orange after you allowed Quorvane, quit and start Quorvane again.</source>
        <translation>A change shows here within a few seconds. If a row stays orange after you allowed Quorvane, quit and start Quorvane again.</translation>
    </message>
    <message id="help.perm_automation_title">
        <source>Mail automation</source>
        <translation>Mail automation</translation>
    </message>
    <message id="help.perm_automation_body">
        <source>Lets Quorvane read the selected message and put drafts into the mail host.</source>
        <translation>Lets Quorvane read the selected message and put drafts into the mail host.</translation>
    </message>
    <message id="help.perm_accessibility_title">
        <source>Accessibility</source>
        <translation>Accessibility</translation>
    </message>
    <message id="help.perm_accessibility_body">
        <source>Lets Quorvane read and write the text of the mail host's compose windows.</source>
        <translation>Lets Quorvane read and write the text of the mail host's compose windows.</translation>
    </message>
    <message id="help.perm_microphone_title">
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message id="help.perm_microphone_body">
        <source>Only needed for dictating requests. Quorvane does not check it here.</source>
        <translation>Only needed for dictating requests. Quorvane does not check it here.</translation>
    </message>
    <message id="help.perm_status_check">
        <source>Not checked</source>
        <translation>Not checked</translation>
    </message>
    <message id="help.perm_status_granted">
        <source>Allowed</source>
        <translation>Allowed</translation>
    </message>
    <message id="help.perm_status_missing">
        <source>Not allowed</source>
        <translation>Not allowed</translation>
    </message>
    <message id="help.perm_open_settings">
        <source>Open Settings</source>
        <translation>Open Settings</translation>
    </message>
    <message id="help.perm_microphone_unavailable">
        <source>This desktop has no microphone privacy setting to open.</source>
        <translation>This desktop has no microphone privacy setting to open.</translation>
    </message>
    <!-- About window. -->
    <message id="panel.title">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="about.version_format">
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message id="about.powered_by">
        <source>Powered by %1</source>
        <translation>Powered by %1</translation>
    </message>
    <message id="about.tagline">
        <source>Replies in your own voice, from the tray.</source>
        <translation>Replies in your own voice, from the tray.</translation>
    </message>
    <message id="about.description">
        <source>Quorvane drafts, rewrites and sorts mail in the mail host with the language model you choose, and keeps what it learns on this computer.</source>
        <translation>Quorvane drafts, rewrites and sorts mail in the mail host with the language model you choose, and keeps what it learns on this computer.</translation>
    </message>
    <message id="about.copyright">
        <source>© 2026 The Quorvane developers</source>
        <translation>© 2026 The Quorvane developers</translation>
    </message>
    <!-- What's new window. -->
    <message id="whatsnew.window_title">
        <source>What’s New in Quorvane</source>
        <translation>What’s New in Quorvane</translation>
    </message>
    <message id="whatsnew.release100.eyebrow">
        <source>Version %1 · build %2</source>
        <translation>Version %1 · build %2</translation>
    </message>
    <message id="whatsnew.release100.hero_title">
        <source>What’s new in this release</source>
        <translation>What’s new in this release</translation>
    </message>
    <message id="whatsnew.release100.hero_subtitle">
        <source>Safer drafts and clearer tools, with everything still on your computer.</source>
        <translation>Safer drafts and clearer tools, with everything still on your computer.</translation>
    </message>
    <message id="whatsnew.release100.build_transition">
        <source>Updated from build %1 to %2</source>
        <translation>Updated from build %1 to %2</translation>
    </message>
    <message id="whatsnew.release100.mask.title">
        <source>Names masked for cloud models</source>
        <translation>Names masked for cloud models</translation>
    </message>
    <message id="whatsnew.release100.mask.body">
        <source>Before a request goes to a cloud provider, Quorvane replaces names, addresses and numbers with placeholders and puts them back in the draft.</source>
        <translation>Before a request goes to a cloud provider, Quorvane replaces names, addresses and numbers with placeholders and puts them back in the draft.</translation>
    </message>
    <message id="whatsnew.release100.clear.title">
        <source>Clearer tools</source>
        <translation>Clearer tools</translation>
    </message>
    <message id="whatsnew.release100.clear.body">
        <source>Every action says what it will do before it does it, and each result shows what changed.</source>
        <translation>Every action says what it will do before it does it, and each result shows what changed.</translation>
    </message>
    <message id="whatsnew.release100.polish_title">
        <source>And a little polish</source>
        <translation>And a little polish</translation>
    </message>
    <message id="whatsnew.release100.polish.local">
        <source>Local models through Ollama or an OpenAI-compatible server keep every request on this computer.</source>
        <translation>Local models through Ollama or an OpenAI-compatible server keep every request on this computer.</translation>
    </message>
    <message id="whatsnew.release100.polish.privacy">
        <source>API keys stay in the desktop keyring.</source>
        <translation>API keys stay in the desktop keyring.</translation>
    </message>
    <message id="whatsnew.release100.polish.providers">
        <source>Nine providers to choose from, with free tiers to start.</source>
        <translation>Nine providers to choose from, with free tiers to start.</translation>
    </message>
    <message id="whatsnew.release100.full_notes">
        <source>Full release notes</source>
        <translation>Full release notes</translation>
    </message>
    <message id="whatsnew.release100.open_workspace">
        <source>Open Workspace</source>
        <translation>Open Workspace</translation>
    </message>
    <message id="whatsnew.release100.try_panel">
        <source>Try the Panel</source>
        <translation>Try the Panel</translation>
    </message>
    <!-- Onboarding: the window, its steps and their texts. -->
    <message id="onboarding.welcome_title">
        <source>Welcome to Quorvane</source>
        <translation>Welcome to Quorvane</translation>
    </message>
    <message id="onboarding.back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="onboarding.skip">
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message id="onboarding.continue">
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message id="onb.welcome_hero">
        <source>Replies in your own voice</source>
        <translation>Replies in your own voice</translation>
    </message>
    <message id="onb.welcome_subtitle">
        <source>Quorvane sits in your tray and turns a few words into a finished reply, written the way you write.</source>
        <translation>Quorvane sits in your tray and turns a few words into a finished reply, written the way you write.</translation>
    </message>
    <message id="onb.welcome_bullet1_title">
        <source>Type keywords, get a reply</source>
        <translation>Type keywords, get a reply</translation>
    </message>
    <message id="onb.welcome_bullet1_body">
        <source>Pick a message in the mail program, type what you want to say in a few words, and Quorvane writes the whole reply.</source>
        <translation>Pick a message in the mail program, type what you want to say in a few words, and Quorvane writes the whole reply.</translation>
    </message>
    <message id="onb.welcome_bullet2_title">
        <source>Your mail stays yours</source>
        <translation>Your mail stays yours</translation>
    </message>
    <message id="onb.welcome_bullet2_body">
        <source>What Quorvane learns about your style stays on this computer. Messages go only to the model you choose.</source>
        <translation>What Quorvane learns about your style stays on this computer. Messages go only to the model you choose.</translation>
    </message>
    <message id="onb.welcome_provider_title">
        <source>Choose your model</source>
        <translation>Choose your model</translation>
    </message>
    <message id="onb.welcome_provider_body">
        <source>Use a cloud service with your own key, or a model running on this machine with Ollama or an OpenAI-compatible server.</source>
        <translation>Use a cloud service with your own key, or a model running on this machine with Ollama or an OpenAI-compatible server.</translation>
    </message>
    <message id="onb.quarantine_reassurance">
        <source>Nothing to unblock: Quorvane runs as it is installed. The next steps ask the mail program for the two permissions it needs.</source>
        <translation>Nothing to unblock: Quorvane runs as it is installed. The next steps ask the mail program for the two permissions it needs.</translation>
    </message>
    <message id="onb.demo_title">
        <source>See what it does</source>
        <translation>See what it does</translation>
    </message>
    <message id="onb.demo_body">
        <source>A few terse words are enough. Here is what Quorvane writes from them.</source>
        <translation>A few terse words are enough. Here is what Quorvane writes from them.</translation>
    </message>
    <message id="onb.demo_preview_label">
        <source>Preview: fixed examples</source>
        <translation>Preview: fixed examples</translation>
    </message>
    <message id="onb.demo_keywords_label">
        <source>YOU TYPE</source>
        <translation>YOU TYPE</translation>
    </message>
    <message id="onb.demo_reply_label">
        <source>QUORVANE WRITES</source>
        <translation>QUORVANE WRITES</translation>
    </message>
    <message id="onb.demo_preview_caption">
        <source>These examples are fixed; your replies follow the message you answer and your own style.</source>
        <translation>These examples are fixed; your replies follow the message you answer and your own style.</translation>
    </message>
    <message id="onb.demo_language_note">
        <source>Replies come in the language of the message you answer.</source>
        <translation>Replies come in the language of the message you answer.</translation>
    </message>
    <message id="onb.demo_signature_note">
        <source>Your signature is added by the mail program, not by Quorvane.</source>
        <translation>Your signature is added by the mail program, not by Quorvane.</translation>
    </message>
    <message id="onb.connect_title">
        <source>Connect a model</source>
        <translation>Connect a model</translation>
    </message>
    <message id="onb.connect_groq_badge">
        <source>Free</source>
        <translation>Free</translation>
    </message>
    <message id="onb.connect_body">
        <source>Quorvane needs a language model to write replies. Groq runs fast open models and has a free tier that is plenty for everyday mail.</source>
        <translation>Quorvane needs a language model to write replies. Groq runs fast open models and has a free tier that is plenty for everyday mail.</translation>
    </message>
    <message id="onb.groq_p1_title">
        <source>Why Groq</source>
        <translation>Why Groq</translation>
    </message>
    <message id="onb.groq_p1_why">
        <source>A free Groq key takes about a minute to make, and you can change provider at any time in Settings → AI.</source>
        <translation>A free Groq key takes about a minute to make, and you can change provider at any time in Settings → AI.</translation>
    </message>
    <message id="onb.connect_groq_open">
        <source>Open the Groq key page</source>
        <translation>Open the Groq key page</translation>
    </message>
    <message id="onb.groq_p1_what_happens">
        <source>Your browser opens the Groq console. Sign in, create a key and copy it: Quorvane notices it here.</source>
        <translation>Your browser opens the Groq console. Sign in, create a key and copy it: Quorvane notices it here.</translation>
    </message>
    <message id="onb.groq_p1_already_have">
        <source>I already have a key</source>
        <translation>I already have a key</translation>
    </message>
    <message id="onb.groq_p2_title">
        <source>Make a key</source>
        <translation>Make a key</translation>
    </message>
    <message id="onb.groq_p2_body">
        <source>On the API Keys page, press Create API Key, give it any name, then press Copy.</source>
        <translation>On the API Keys page, press Create API Key, give it any name, then press Copy.</translation>
    </message>
    <message id="onb.groq_p2_illustration_note">
        <source>A drawing of the page; the real one may look a little different.</source>
        <translation>A drawing of the page; the real one may look a little different.</translation>
    </message>
    <message id="onb.groq_p2_copied">
        <source>I copied it</source>
        <translation>I copied it</translation>
    </message>
    <message id="onb.groq_p2_reopen">
        <source>Open the key page again</source>
        <translation>Open the key page again</translation>
    </message>
    <message id="onb.groq_p3_title">
        <source>Hand over the key</source>
        <translation>Hand over the key</translation>
    </message>
    <message id="onb.groq_p3_clipboard_disclosure">
        <source>While this panel is open, Quorvane looks at the clipboard for a Groq key. Nothing else you copy is kept or sent anywhere.</source>
        <translation>While this panel is open, Quorvane looks at the clipboard for a Groq key. Nothing else you copy is kept or sent anywhere.</translation>
    </message>
    <message id="onb.groq_p3_waiting">
        <source>Waiting for a copied key…</source>
        <translation>Waiting for a copied key…</translation>
    </message>
    <message id="onb.groq_p3_got_it">
        <source>Got a key</source>
        <translation>Got a key</translation>
    </message>
    <message id="onb.connect_groq_checking">
        <source>Checking it with Groq…</source>
        <translation>Checking it with Groq…</translation>
    </message>
    <message id="onb.connect_groq_ok">
        <source>Connected: Groq is your provider</source>
        <translation>Connected: Groq is your provider</translation>
    </message>
    <message id="onb.groq_p3_manual_label">
        <source>Or paste the key here:</source>
        <translation>Or paste the key here:</translation>
    </message>
    <message id="onb.connect_groq_paste">
        <source>gsk_…</source>
        <translation>gsk_…</translation>
    </message>
    <message id="onb.connect_groq_connect">
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message id="onb.groq_fail_shape">
        <source>That does not look like a Groq key. It starts with gsk_ and has no spaces or punctuation.</source>
        <translation>That does not look like a Groq key. It starts with gsk_ and has no spaces or punctuation.</translation>
    </message>
    <message id="onb.groq_fail_rejected">
        <source>Groq did not accept this key. Copy the key again, or make a new one.</source>
        <translation>Groq did not accept this key. Copy the key again, or make a new one.</translation>
    </message>
    <message id="onb.groq_fail_offline">
        <source>You seem to be offline. Connect to the internet and try again.</source>
        <translation>You seem to be offline. Connect to the internet and try again.</translation>
    </message>
    <message id="onb.connect_apple_title">
        <source>On-device model</source>
        <translation>On-device model</translation>
    </message>
    <message id="onb.connect_apple_body">
        <source>Runs on this computer; nothing leaves it.</source>
        <translation>Runs on this computer; nothing leaves it.</translation>
    </message>
    <message id="onb.groq_skip_use_apple">
        <source>Use the on-device model</source>
        <translation>Use the on-device model</translation>
    </message>
    <message id="onb.connect_apple_selected">
        <source>Selected</source>
        <translation>Selected</translation>
    </message>
    <message id="onb.connect_skip_note">
        <source>You can skip this step and set up a provider later in Settings → AI.</source>
        <translation>You can skip this step and set up a provider later in Settings → AI.</translation>
    </message>
    <message id="onb.tryit_title">
        <source>Try it</source>
        <translation>Try it</translation>
    </message>
    <message id="onb.ready">
        <source>You're all set</source>
        <translation>You're all set</translation>
    </message>
    <message id="onb.ready_subtitle">
        <source>Your model is ready. Quorvane lives in the tray whenever you need it.</source>
        <translation>Your model is ready. Quorvane lives in the tray whenever you need it.</translation>
    </message>
    <message id="onb.tryit_body">
        <source>Open a message in your mail program, then let Quorvane turn this short note into a full reply.</source>
        <translation>Open a message in your mail program, then let Quorvane turn this short note into a full reply.</translation>
    </message>
    <message id="onb.tryit_cta">
        <source>Try it now</source>
        <translation>Try it now</translation>
    </message>
    <message id="onb.tryit_return_hint">
        <source>The panel opens with the note in place: pick a message and press Return to write the reply.</source>
        <translation>The panel opens with the note in place: pick a message and press Return to write the reply.</translation>
    </message>
    <message id="onb.ready_tip1_title">
        <source>Open Quorvane from anywhere</source>
        <translation>Open Quorvane from anywhere</translation>
    </message>
    <message id="onb.ready_tip1_body">
        <source>Press Ctrl+Shift+M to bring up the panel, or click the tray icon.</source>
        <translation>Press Ctrl+Shift+M to bring up the panel, or click the tray icon.</translation>
    </message>
    <message id="onb.ai_selected_provider">
        <source>Selected provider: %1</source>
        <translation>Selected provider: %1</translation>
    </message>
    <message id="onb.ai_setup_footer">
        <source>Finish setting up the provider in Settings → AI; onboarding stays open meanwhile.</source>
        <translation>Finish setting up the provider in Settings → AI; onboarding stays open meanwhile.</translation>
    </message>
    <message id="onb.launch_login">
        <source>Open Quorvane at login</source>
        <translation>Open Quorvane at login</translation>
    </message>
    <message id="onb.launch_login.caption">
        <source>It waits quietly in the tray.</source>
        <translation>It waits quietly in the tray.</translation>
    </message>
    <message id="onb.ready_footer">
        <source>You can change any of this later in Settings.</source>
        <translation>You can change any of this later in Settings.</translation>
    </message>
    <message id="onb.ready_cta">
        <source>Start using Quorvane</source>
        <translation>Start using Quorvane</translation>
    </message>
    <message id="onb.perm_mail_title">
        <source>Let Quorvane work with your mail</source>
        <translation>Let Quorvane work with your mail</translation>
    </message>
    <message id="onb.perm_mail_benefit">
        <source>Quorvane reads the message you select and files drafts through the mail program. The mail program asks you once.</source>
        <translation>Quorvane reads the message you select and files drafts through the mail program. The mail program asks you once.</translation>
    </message>
    <message id="onb.perm_access_title">
        <source>Let Quorvane reach compose windows</source>
        <translation>Let Quorvane reach compose windows</translation>
    </message>
    <message id="onb.perm_access_benefit">
        <source>Quorvane writes into the mail program's compose windows and presses its keys for you. The mail program keeps this switch.</source>
        <translation>Quorvane writes into the mail program's compose windows and presses its keys for you. The mail program keeps this switch.</translation>
    </message>
    <message id="onb.settings_window_caption">
        <source>Mail Host Privacy Settings</source>
        <translation>Mail Host Privacy Settings</translation>
    </message>
    <message id="onb.perm_find_quorvane">
        <source>Find Quorvane in the list and switch it on.</source>
        <translation>Find Quorvane in the list and switch it on.</translation>
    </message>
    <message id="onb.perm_open_settings">
        <source>Ask the Mail Program</source>
        <translation>Ask the Mail Program</translation>
    </message>
    <message id="onb.perm_no_continue_needed">
        <source>No need to press Continue: this step moves on by itself once it works.</source>
        <translation>No need to press Continue: this step moves on by itself once it works.</translation>
    </message>
    <message id="onb.perm_mail_fallback">
        <source>No question appeared? Open the mail program's privacy settings and switch Quorvane on under Automation.</source>
        <translation>No question appeared? Open the mail program's privacy settings and switch Quorvane on under Automation.</translation>
    </message>
    <message id="onb.perm_access_fallback">
        <source>Still nothing? Open the mail program's privacy settings and switch Quorvane on under Accessibility.</source>
        <translation>Still nothing? Open the mail program's privacy settings and switch Quorvane on under Accessibility.</translation>
    </message>
    <message id="onb.perm_show_me_again">
        <source>Show Me Again</source>
        <translation>Show Me Again</translation>
    </message>
    <message id="onb.perms_footer">
        <source>You can change both permissions later in the mail program's Privacy Settings.</source>
        <translation>You can change both permissions later in the mail program's Privacy Settings.</translation>
    </message>
    <message id="onb.perm_nice">
        <source>Nice, that worked</source>
        <translation>Nice, that worked</translation>
    </message>
    <message id="onb.perm_moving_on">
        <source>Moving on…</source>
        <translation>Moving on…</translation>
    </message>
    <message id="onb.access_relaunch_hint">
        <source>Switched on, but Quorvane still is not trusted? Relaunching it usually helps; if not, reset its record and switch it on again.</source>
        <translation>Switched on, but Quorvane still is not trusted? Relaunching it usually helps; if not, reset its record and switch it on again.</translation>
    </message>
    <message id="onb.access_relaunch_button">
        <source>Relaunch Quorvane</source>
        <translation>Relaunch Quorvane</translation>
    </message>
    <message id="onb.access_reset_button">
        <source>Reset and Relaunch</source>
        <translation>Reset and Relaunch</translation>
    </message>
    <message id="onb.access_reset_help">
        <source>Removes Quorvane's accessibility record in the mail program, so that you can switch it on afresh.</source>
        <translation>Removes Quorvane's accessibility record in the mail program, so that you can switch it on afresh.</translation>
    </message>
    <message id="onb.access_reset_alert_title">
        <source>Switch Quorvane on again</source>
        <translation>Switch Quorvane on again</translation>
    </message>
    <message id="onb.access_reset_alert_body">
        <source>The record is reset. Switch Quorvane on in the privacy settings, then relaunch Quorvane.</source>
        <translation>The record is reset. Switch Quorvane on in the privacy settings, then relaunch Quorvane.</translation>
    </message>
    <message id="onb.access_reset_alert_relaunch">
        <source>Relaunch Now</source>
        <translation>Relaunch Now</translation>
    </message>
    <message id="onb.access_reset_alert_cancel">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="onb.ext_title">
        <source>Turn on the compose sidebar</source>
        <translation>Turn on the compose sidebar</translation>
    </message>
    <message id="onb.ext_benefit">
        <source>Quorvane's sidebar in each compose window expands keywords, improves drafts and writes in your style, right where you write.</source>
        <translation>Quorvane's sidebar in each compose window expands keywords, improves drafts and writes in your style, right where you write.</translation>
    </message>
    <message id="onb.ext_mail_not_running">
        <source>The mail program is not running, so the sidebar cannot be checked.</source>
        <translation>The mail program is not running, so the sidebar cannot be checked.</translation>
    </message>
    <message id="onb.ext_open_mail_for_me">
        <source>Open the Mail Program for Me</source>
        <translation>Open the Mail Program for Me</translation>
    </message>
    <message id="onb.ext_window_caption">
        <source>Compose window — plug-ins</source>
        <translation>Compose window — plug-ins</translation>
    </message>
    <message id="onb.ext_instruction">
        <source>The mail program loads Quorvane's sidebar from its plug-in folder when it starts. Open a compose window to see it; if the mail program was already running, quit it and open it again.</source>
        <translation>The mail program loads Quorvane's sidebar from its plug-in folder when it starts. Open a compose window to see it; if the mail program was already running, quit it and open it again.</translation>
    </message>
    <message id="onb.ext_open_settings">
        <source>Open the Mail Program</source>
        <translation>Open the Mail Program</translation>
    </message>
    <message id="onb.ext_fallback">
        <source>Still not seen? Check that the Quorvane plug-in is in the mail program's plug-in folder, then quit and restart the mail program.</source>
        <translation>Still not seen? Check that the Quorvane plug-in is in the mail program's plug-in folder, then quit and restart the mail program.</translation>
    </message>
    <message id="onb.ext_optional_note">
        <source>Optional: Quorvane also works from its floating panel without the sidebar.</source>
        <translation>Optional: Quorvane also works from its floating panel without the sidebar.</translation>
    </message>
    <message id="onb.voice_title">
        <source>Teach it your voice</source>
        <translation>Teach it your voice</translation>
    </message>
    <message id="onb.voice_benefit">
        <source>Quorvane reads your sent mail once to learn how you greet, sign off and phrase things.</source>
        <translation>Quorvane reads your sent mail once to learn how you greet, sign off and phrase things.</translation>
    </message>
    <message id="onb.voice_per_account">
        <source>It learns from every account's sent mail; each account's style is kept apart.</source>
        <translation>It learns from every account's sent mail; each account's style is kept apart.</translation>
    </message>
    <message id="onb.voice_start">
        <source>Learn My Style</source>
        <translation>Learn My Style</translation>
    </message>
    <message id="onb.voice_retry">
        <source>Try Again</source>
        <translation>Try Again</translation>
    </message>
    <message id="onb.voice_done">
        <source>Your style is learned</source>
        <translation>Your style is learned</translation>
    </message>
    <message id="onb.voice_done_detail">
        <source>Replies now sound like you. Quorvane keeps learning as you send mail.</source>
        <translation>Replies now sound like you. Quorvane keeps learning as you send mail.</translation>
    </message>
    <message id="onb.voice_privacy">
        <source>Everything it learns stays on this computer.</source>
        <translation>Everything it learns stays on this computer.</translation>
    </message>
    <message id="onb.voice_later">
        <source>You can also do this later in Settings → AI → My Style.</source>
        <translation>You can also do this later in Settings → AI → My Style.</translation>
    </message>
    <message id="panel.my_style_learning_now">
        <source>Learning your style from sent mail…</source>
        <translation>Learning your style from sent mail…</translation>
    </message>
    <message id="panel.my_style_learning_progress">
        <source>%1 of %2 messages read</source>
        <translation>%1 of %2 messages read</translation>
    </message>
    <message id="onb.groq_fail_unreachable">
        <source>Could not reach Groq. Your key was not checked; try again in a moment.</source>
        <translation>Could not reach Groq. Your key was not checked; try again in a moment.</translation>
    </message>
    <message id="onb.local_found">
        <source>Found %1 running at %2. Quorvane will use its model %3.</source>
        <translation>Found %1 running at %2. Quorvane will use its model %3.</translation>
    </message>
    <message id="onb.choose_model_title">
        <source>Choose a model</source>
        <translation>Choose a model</translation>
    </message>
    <message id="onb.choose_model_detail">
        <source>No model is set up yet. Connect a model on this computer or a cloud provider on the Connect step, or in Settings → AI.</source>
        <translation>No model is set up yet. Connect a model on this computer or a cloud provider on the Connect step, or in Settings → AI.</translation>
    </message>
    <message id="onb.no_model_chosen">
        <source>No model chosen yet</source>
        <translation>No model chosen yet</translation>
    </message>
    <message id="onb.local_title">
        <source>A model on this computer</source>
        <translation>A model on this computer</translation>
    </message>
    <message id="onb.local_body">
        <source>Use Ollama or an OpenAI-compatible server that runs here. Nothing you write leaves this computer.</source>
        <translation>Use Ollama or an OpenAI-compatible server that runs here. Nothing you write leaves this computer.</translation>
    </message>
    <message id="onb.local_address">
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message id="onb.local_use">
        <source>Use this server</source>
        <translation>Use this server</translation>
    </message>
    <message id="onb.local_in_use">
        <source>In use</source>
        <translation>In use</translation>
    </message>
    <message id="onb.groq_fail_not_kept">
        <source>Groq accepted the key, but the keyring did not keep it. Unlock the keyring and try again.</source>
        <translation>Groq accepted the key, but the keyring did not keep it. Unlock the keyring and try again.</translation>
    </message>
</context>
</TS>
