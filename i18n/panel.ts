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
    <message id="panel.placeholder_reply">
        <source>What should the reply say? (optional)</source>
        <translation>What should the reply say? (optional)</translation>
    </message>
    <message id="panel.placeholder_summarize">
        <source>Anything to focus on? (optional)</source>
        <translation>Anything to focus on? (optional)</translation>
    </message>
    <message id="panel.placeholder_actions">
        <source>Anything to look out for? (optional)</source>
        <translation>Anything to look out for? (optional)</translation>
    </message>
    <message id="panel.placeholder_translate">
        <source>Translate into which language?</source>
        <translation>Translate into which language?</translation>
    </message>
    <message id="panel.placeholder_improve">
        <source>How should the draft change? (optional)</source>
        <translation>How should the draft change? (optional)</translation>
    </message>
    <message id="panel.placeholder_freeform">
        <source>Ask anything about this message</source>
        <translation>Ask anything about this message</translation>
    </message>
    <message id="panel.placeholder_simple_reply">
        <source>Say what the reply should say, then press Return</source>
        <translation>Say what the reply should say, then press Return</translation>
    </message>
    <message id="panel.dictate_help">
        <source>Dictate the request</source>
        <translation>Dictate the request</translation>
    </message>
    <message id="panel.dictate_english_only">
        <source>Dictation understands English only</source>
        <extracomment>The microphone button's hover text, and its answer when pressed, where the locale is not English</extracomment>
        <translation>Dictation understands English only</translation>
    </message>
    <message id="panel.placeholder_recent">
        <source>Recent requests</source>
        <translation>Recent requests</translation>
    </message>
    <message id="panel.contextual_unsubscribe">
        <source>Unsubscribe</source>
        <translation>Unsubscribe</translation>
    </message>
    <message id="panel.contextual_unsubscribe_help">
        <source>Opens the sender's unsubscribe page in your browser</source>
        <translation>Opens the sender's unsubscribe page in your browser</translation>
    </message>
    <message id="panel.selection_recheck_help">
        <source>Runs on the message selected in the mail program</source>
        <translation>Runs on the message selected in the mail program</translation>
    </message>
    <message id="a11y.panel_pill_action">
        <source>%1 action</source>
        <translation>%1 action</translation>
    </message>
    <message id="a11y.panel_action_shortcut_hint">
        <source>Shortcut Ctrl+%1</source>
        <translation>Shortcut Ctrl+%1</translation>
    </message>
    <message id="panel.modifier_tone">
        <source>Tone</source>
        <translation>Tone</translation>
    </message>
    <message id="panel.modifier_length">
        <source>Length</source>
        <translation>Length</translation>
    </message>
    <message id="panel.modifier_translate_to">
        <source>Translate to</source>
        <translation>Translate to</translation>
    </message>
    <message id="panel.why_reply_styled_learned">
        <source>Written in your voice, learned from your sent mail.</source>
        <translation>Written in your voice, learned from your sent mail.</translation>
    </message>
    <message id="panel.why_reply_styled_learned_named">
        <source>Written in your voice for %1, learned from %2 sent messages.</source>
        <translation>Written in your voice for %1, learned from %2 sent messages.</translation>
    </message>
    <message id="panel.my_style_needs_voice">
        <source>Your voice has not been learned for this account yet.</source>
        <translation>Your voice has not been learned for this account yet.</translation>
    </message>
    <message id="panel.my_style_needs_voice_named">
        <source>Your voice has not been learned for %1 yet.</source>
        <translation>Your voice has not been learned for %1 yet.</translation>
    </message>
    <message id="panel.message_shortened">
        <source>This message is long, so its earlier parts were left out of the request.</source>
        <translation>This message is long, so its earlier parts were left out of the request.</translation>
    </message>
    <message id="panel.my_style_too_few">
        <source>Too few of your sent messages from this account were found to learn your voice. Let Quorvane read more of your sent mail, or use a plain reply.</source>
        <translation>Too few of your sent messages from this account were found to learn your voice. Let Quorvane read more of your sent mail, or use a plain reply.</translation>
    </message>
    <message id="panel.my_style_too_few_named">
        <source>Too few of your sent messages from %1 were found to learn your voice. Let Quorvane read more of your sent mail, or use a plain reply.</source>
        <translation>Too few of your sent messages from %1 were found to learn your voice. Let Quorvane read more of your sent mail, or use a plain reply.</translation>
    </message>
    <message id="panel.my_style_use_plain_reply">
        <source>Use plain reply</source>
        <translation>Use plain reply</translation>
    </message>
    <message id="panel.my_style_default_note_title">
        <source>Replies now use your style</source>
        <translation>Replies now use your style</translation>
    </message>
    <message id="panel.my_style_default_note_body">
        <source>Replies to this account are written in your voice by default. Pick Reply for a neutral answer.</source>
        <translation>Replies to this account are written in your voice by default. Pick Reply for a neutral answer.</translation>
    </message>
    <message id="panel.my_style_default_note_got_it">
        <source>Got it</source>
        <translation>Got it</translation>
    </message>
    <message id="panel.freeform_context_excluded">
        <source>The message is not sent with this request.</source>
        <translation>The message is not sent with this request.</translation>
    </message>
    <message id="voice.error.permissionDenied">
        <source>Microphone or speech recognition permission was denied.</source>
        <extracomment>Shown when the user has not granted mic or speech permissions</extracomment>
        <translation>Microphone or speech recognition permission was denied.</translation>
    </message>
    <message id="voice.error.recognizerUnavailable">
        <source>Speech recognition is not available for the requested locale.</source>
        <extracomment>Shown when no offline recogniser exists for the language or it cannot be used</extracomment>
        <translation>Speech recognition is not available for the requested locale.</translation>
    </message>
    <message id="voice.error.audioEngineFailed">
        <source>The audio engine could not be started.</source>
        <extracomment>Shown when the audio input is missing or will not start</extracomment>
        <translation>The audio engine could not be started.</translation>
    </message>
    <message id="voice.error.noMicrophone">
        <source>No microphone was found.</source>
        <extracomment>Shown when the computer has no audio input device at all</extracomment>
        <translation>No microphone was found.</translation>
    </message>
    <message id="voice.error.cancelled">
        <source>Voice capture was cancelled.</source>
        <extracomment>Shown when the caller cancels an in-flight transcription</extracomment>
        <translation>Voice capture was cancelled.</translation>
    </message>
    <message id="voice.alert_denied_title">
        <source>Quorvane cannot use the microphone</source>
        <translation>Quorvane cannot use the microphone</translation>
    </message>
    <message id="voice.alert_denied_body">
        <source>Dictation needs the microphone and speech recognition. Recognition runs on this computer; no audio leaves it.</source>
        <translation>Dictation needs the microphone and speech recognition. Recognition runs on this computer; no audio leaves it.</translation>
    </message>
    <message id="voice.alert_open_mic">
        <source>Open Microphone Settings</source>
        <translation>Open Microphone Settings</translation>
    </message>
    <message id="voice.alert_open_speech">
        <source>Open Speech Recognition Settings</source>
        <translation>Open Speech Recognition Settings</translation>
    </message>
    <message id="panel.subtitle_streaming">
        <source>Writing…</source>
        <translation>Writing…</translation>
    </message>
    <message id="panel.status_generating_local_help">
        <source>The model on this computer is writing the answer.</source>
        <translation>The model on this computer is writing the answer.</translation>
    </message>
    <message id="panel.status_generating_cloud_help">
        <source>Your AI provider is writing the answer.</source>
        <translation>Your AI provider is writing the answer.</translation>
    </message>
    <message id="panel.status_updating_mail">
        <source>Updating Mail…</source>
        <translation>Updating Mail…</translation>
    </message>
    <message id="panel.status_updating_mail_help">
        <source>Quorvane is writing into the mail program.</source>
        <translation>Quorvane is writing into the mail program.</translation>
    </message>
    <message id="panel.subtitle_waiting_selection">
        <source>Waiting for a message</source>
        <translation>Waiting for a message</translation>
    </message>
    <message id="panel.subtitle_blocked">
        <source>Not ready</source>
        <translation>Not ready</translation>
    </message>
    <message id="panel.subtitle_ready">
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message id="panel.footer_free_suffix">
        <source> · free</source>
        <translation> · free</translation>
    </message>
    <message id="panel.footer_awaiting">
        <source>%1 awaiting reply</source>
        <translation>%1 awaiting reply</translation>
    </message>
    <message id="panel.workspace_help">
        <source>Open the workspace</source>
        <translation>Open the workspace</translation>
    </message>
    <message id="panel.provider_chip_help">
        <source>Choose the AI provider</source>
        <translation>Choose the AI provider</translation>
    </message>
    <message id="panel.commands_help">
        <source>Commands</source>
        <translation>Commands</translation>
    </message>
    <message id="panel.refresh_help">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="panel.cheatsheet_help">
        <source>Keyboard Shortcuts</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message id="panel.show_tour_help">
        <source>Show the Tour</source>
        <translation>Show the Tour</translation>
    </message>
    <message id="mail_extension.restart_menu">
        <source>Restart Mail to Load the New Sidebar…</source>
        <translation>Restart Mail to Load the New Sidebar…</translation>
    </message>
    <message id="menu.open_panel">
        <source>Open Quorvane</source>
        <translation>Open Quorvane</translation>
    </message>
    <message id="menu.workspace">
        <source>Workspace</source>
        <translation>Workspace</translation>
    </message>
    <message id="menu.mark_spam">
        <source>Mark Selected Message as Spam</source>
        <translation>Mark Selected Message as Spam</translation>
    </message>
    <message id="menu.create_spam_rule">
        <source>Always Move This Sender to Junk</source>
        <translation>Always Move This Sender to Junk</translation>
    </message>
    <message id="menu.settings">
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message id="menu.diagnose">
        <source>Diagnose Mail Connection</source>
        <translation>Diagnose Mail Connection</translation>
    </message>
    <message id="menu.check_for_updates">
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message id="menu.whats_new">
        <source>What&apos;s New</source>
        <translation>What&apos;s New</translation>
    </message>
    <message id="menu.help">
        <source>Quorvane Help</source>
        <translation>Quorvane Help</translation>
    </message>
    <message id="menu.about">
        <source>About Quorvane</source>
        <translation>About Quorvane</translation>
    </message>
    <message id="menu.quit_full">
        <source>Quit Quorvane</source>
        <translation>Quit Quorvane</translation>
    </message>
    <message id="settings.providers">
        <source>AI providers</source>
        <translation>AI providers</translation>
    </message>
    <message id="panel.killswitch_banner_title">
        <source>This provider is switched off for now</source>
        <translation>This provider is switched off for now</translation>
    </message>
    <message id="panel.killswitch_switch_provider">
        <source>Choose Another</source>
        <translation>Choose Another</translation>
    </message>
    <message id="panel.switch_provider_title">
        <source>%1 failed %2 times in the last few minutes</source>
        <translation>%1 failed %2 times in the last few minutes</translation>
    </message>
    <message id="panel.switch_provider_body">
        <source>Another provider may answer while this one recovers.</source>
        <translation>Another provider may answer while this one recovers.</translation>
    </message>
    <message id="panel.switch_provider_action">
        <source>Switch to %1</source>
        <translation>Switch to %1</translation>
    </message>
    <message id="panel.banner.mail_title">
        <source>Quorvane cannot read Mail yet</source>
        <translation>Quorvane cannot read Mail yet</translation>
    </message>
    <message id="panel.banner.mail_detail">
        <source>Allow Quorvane to control the mail program, so it can read the selected message and write your reply.</source>
        <translation>Allow Quorvane to control the mail program, so it can read the selected message and write your reply.</translation>
    </message>
    <message id="panel.banner.restart">
        <source>Restart</source>
        <translation>Restart</translation>
    </message>
    <message id="panel.banner.grant">
        <source>Grant</source>
        <translation>Grant</translation>
    </message>
    <message id="panel.banner.access_title">
        <source>Accessibility access is missing</source>
        <translation>Accessibility access is missing</translation>
    </message>
    <message id="panel.banner.access_detail">
        <source>Quorvane needs it to write into the mail program&apos;s compose windows.</source>
        <translation>Quorvane needs it to write into the mail program&apos;s compose windows.</translation>
    </message>
    <message id="panel.banner.access_reset">
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message id="panel.banner.access_after_title">
        <source>Restart Quorvane to finish</source>
        <translation>Restart Quorvane to finish</translation>
    </message>
    <message id="panel.banner.access_after_detail">
        <source>Once you have switched Quorvane on, restart it so the new access takes effect.</source>
        <translation>Once you have switched Quorvane on, restart it so the new access takes effect.</translation>
    </message>
    <message id="panel.banner.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="panel.banner.restart_failed">
        <source>Quorvane could not start again. It keeps running; quit and open it yourself.</source>
        <translation>Quorvane could not start again. It keeps running; quit and open it yourself.</translation>
    </message>
    <message id="panel.claude_upgrade_title">
        <source>Try Claude for better replies</source>
        <translation>Try Claude for better replies</translation>
    </message>
    <message id="panel.claude_upgrade_body">
        <source>Claude writes longer, more natural replies in your voice. You can switch back at any time.</source>
        <translation>Claude writes longer, more natural replies in your voice. You can switch back at any time.</translation>
    </message>
    <message id="panel.claude_upgrade_action">
        <source>Switch to Claude</source>
        <translation>Switch to Claude</translation>
    </message>
    <message id="panel.claude_upgrade_dismiss">
        <source>Not Now</source>
        <translation>Not Now</translation>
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
    <message id="menu.request_access">
        <source>Allow Access to Mail…</source>
        <translation>Allow Access to Mail…</translation>
    </message>
    <message id="panel.sender_chip_past">
        <source>%1 past</source>
        <translation>%1 past</translation>
    </message>
    <message id="panel.contextual_sender">
        <source>About this sender</source>
        <translation>About this sender</translation>
    </message>
    <message id="panel.context_mail_shows">
        <source>Mail now shows a message from %1</source>
        <translation>Mail now shows a message from %1</translation>
    </message>
    <message id="panel.context_pin_help">
        <source>Pin this message</source>
        <translation>Pin this message</translation>
    </message>
    <message id="panel.context_unpin_help">
        <source>Unpin and follow Mail's selection</source>
        <translation>Unpin and follow Mail's selection</translation>
    </message>
    <message id="panel.context_pinned_drift">
        <source>Pinned message differs from Mail's selection</source>
        <translation>Pinned message differs from Mail's selection</translation>
    </message>
    <message id="panel.context_improving_draft">
        <source>Improving your open draft</source>
        <translation>Improving your open draft</translation>
    </message>
    <message id="panel.context_mail_error">
        <source>Can't read Mail's selection</source>
        <translation>Can't read Mail's selection</translation>
    </message>
    <message id="panel.context_grant_now">
        <source>Grant Access</source>
        <translation>Grant Access</translation>
    </message>
    <message id="panel.context_no_email">
        <source>No email selected</source>
        <translation>No email selected</translation>
    </message>
    <message id="panel.context_no_email_hint">
        <source>Select a message in Mail to work on it</source>
        <translation>Select a message in Mail to work on it</translation>
    </message>
    <message id="panel.context_no_email_grant">
        <source>Allow Quorvane to read Mail to see your selection</source>
        <translation>Allow Quorvane to read Mail to see your selection</translation>
    </message>
    <message id="panel.context_open_mail_help">
        <source>Open Mail</source>
        <translation>Open Mail</translation>
    </message>
    <message id="panel.reply_all">
        <source>Reply All</source>
        <translation>Reply All</translation>
    </message>
    <message id="panel.reply_all_help">
        <source>Reply to the sender only, or to everyone on the message</source>
        <translation>Reply to the sender only, or to everyone on the message</translation>
    </message>
    <message id="panel.sender_info_title">
        <source>You and %1</source>
        <translation>You and %1</translation>
    </message>
    <message id="panel.sender_info_total">
        <source>Messages you sent: %1</source>
        <translation>Messages you sent: %1</translation>
    </message>
    <message id="panel.sender_info_first">
        <source>First: %1</source>
        <translation>First: %1</translation>
    </message>
    <message id="panel.sender_info_last">
        <source>Latest: %1</source>
        <translation>Latest: %1</translation>
    </message>
    <message id="panel.sender_info_topics">
        <source>Topics: %1</source>
        <translation>Topics: %1</translation>
    </message>
    <message id="panel.sender_info_avg_words">
        <source>Your replies average %1 words</source>
        <translation>Your replies average %1 words</translation>
    </message>
    <message id="panel.inbox_reset_review_pending">
        <source>Review cleanup</source>
        <translation>Review cleanup</translation>
    </message>
    <message id="panel.inbox_reset_review_pending_help">
        <source>Your last inbox cleanup is waiting for your review</source>
        <translation>Your last inbox cleanup is waiting for your review</translation>
    </message>
    <message id="panel.inbox_reset_verification_pending">
        <source>Check cleanup</source>
        <translation>Check cleanup</translation>
    </message>
    <message id="panel.inbox_reset_verification_pending_help">
        <source>Your last inbox cleanup could not be verified; open Inbox Reset to check it</source>
        <translation>Your last inbox cleanup could not be verified; open Inbox Reset to check it</translation>
    </message>
    <message id="panel.inbox_cleanup_teaser_title">
        <source>Clean up your inbox</source>
        <translation>Clean up your inbox</translation>
    </message>
    <message id="panel.inbox_cleanup_teaser_dismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="panel.inbox_cleanup_teaser_body">
        <source>Inbox Reset sorts old mail in bulk, and every step can be undone.</source>
        <translation>Inbox Reset sorts old mail in bulk, and every step can be undone.</translation>
    </message>
    <message id="panel.inbox_cleanup_teaser_action">
        <source>Open Inbox Reset</source>
        <translation>Open Inbox Reset</translation>
    </message>
    <message id="panel.empty_no_selection_title">
        <source>Nothing selected</source>
        <translation>Nothing selected</translation>
    </message>
    <message id="panel.empty_no_selection_body">
        <source>Select a message in Mail, and Quorvane will work on it here.</source>
        <translation>Select a message in Mail, and Quorvane will work on it here.</translation>
    </message>
    <message id="panel.toast_copied">
        <source>Copied</source>
        <translation>Copied</translation>
    </message>
    <message id="panel.graduation_offer">
        <source>You're getting the hang of it. The full panel adds more actions, tone and length.</source>
        <translation>You're getting the hang of it. The full panel adds more actions, tone and length.</translation>
    </message>
    <message id="panel.graduation_open_full">
        <source>Open Full Panel</source>
        <translation>Open Full Panel</translation>
    </message>
    <message id="common.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="panel.attribution_warning">
        <source>This answer was written for %1's message “%2”, not the one selected now.</source>
        <translation>This answer was written for %1's message “%2”, not the one selected now.</translation>
    </message>
    <message id="panel.output_edited">
        <source>Edited</source>
        <translation>Edited</translation>
    </message>
    <message id="panel.empty_output">
        <source>Your answer will appear here.</source>
        <translation>Your answer will appear here.</translation>
    </message>
    <message id="panel.stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="a11y.panel_stop">
        <source>Stop generating the answer</source>
        <translation>Stop generating the answer</translation>
    </message>
    <message id="panel.review_changes">
        <source>Review changes</source>
        <translation>Review changes</translation>
    </message>
    <message id="panel.review_changes_title">
        <source>Changes to your draft</source>
        <translation>Changes to your draft</translation>
    </message>
    <message id="panel.review_removed">
        <source>Removed</source>
        <translation>Removed</translation>
    </message>
    <message id="panel.review_added">
        <source>Added</source>
        <translation>Added</translation>
    </message>
    <message id="panel.simple_more">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="panel.simple_more_help">
        <source>Show every action and option of the panel</source>
        <translation>Show every action and option of the panel</translation>
    </message>
    <message id="panel.output_editor">
        <source>Answer</source>
        <translation>Answer</translation>
    </message>
    <message id="panel.toast_inserted">
        <source>Inserted into the reply.</source>
        <translation>Inserted into the reply.</translation>
    </message>
    <message id="panel.toast.send_hint">
        <source>Read it over, then send it from the mail program.</source>
        <translation>Read it over, then send it from the mail program.</translation>
    </message>
    <message id="panel.toast_archive_failed">
        <source>Inserted, but the message could not be archived.</source>
        <translation>Inserted, but the message could not be archived.</translation>
    </message>
    <message id="panel.toast_draft_replaced">
        <source>Draft replaced</source>
        <translation>Draft replaced</translation>
    </message>
    <message id="panel.toast_inserted_archived">
        <source>Inserted and archived</source>
        <translation>Inserted and archived</translation>
    </message>
    <message id="panel.toast_unarchived">
        <source>Moved back to %1</source>
        <translation>Moved back to %1</translation>
    </message>
    <message id="panel.insert_reply">
        <source>Insert Reply</source>
        <translation>Insert Reply</translation>
    </message>
    <message id="panel.inserting_reply">
        <source>Inserting…</source>
        <translation>Inserting…</translation>
    </message>
    <message id="panel.replace_draft">
        <source>Replace Draft</source>
        <translation>Replace Draft</translation>
    </message>
    <message id="panel.replacing_draft">
        <source>Replacing…</source>
        <translation>Replacing…</translation>
    </message>
    <message id="panel.copy_label">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="panel.copying">
        <source>Copying…</source>
        <translation>Copying…</translation>
    </message>
    <message id="panel.insert_archive">
        <source>Insert and Archive</source>
        <translation>Insert and Archive</translation>
    </message>
    <message id="actions.review_button">
        <source>Review</source>
        <translation>Review</translation>
    </message>
    <message id="actions.review_button_help">
        <source>Review the action items and add them to your reminders or calendar</source>
        <translation>Review the action items and add them to your reminders or calendar</translation>
    </message>
    <message id="panel.followup_schedule">
        <source>Follow Up</source>
        <translation>Follow Up</translation>
    </message>
    <message id="panel.followup_schedule_help">
        <source>Remind me if nobody replies</source>
        <translation>Remind me if nobody replies</translation>
    </message>
    <message id="panel.followup_3days">
        <source>In 3 Days</source>
        <translation>In 3 Days</translation>
    </message>
    <message id="panel.followup_1week">
        <source>In 1 Week</source>
        <translation>In 1 Week</translation>
    </message>
    <message id="panel.followup_2weeks">
        <source>In 2 Weeks</source>
        <translation>In 2 Weeks</translation>
    </message>
    <message id="a11y.panel_regenerate">
        <source>Regenerate the answer</source>
        <translation>Regenerate the answer</translation>
    </message>
    <message id="a11y.panel_copy">
        <source>Copy the answer</source>
        <translation>Copy the answer</translation>
    </message>
    <message id="panel.view_request_log_help">
        <source>Show the request log: what was sent to the AI provider</source>
        <translation>Show the request log: what was sent to the AI provider</translation>
    </message>
    <message id="actions.none_found">
        <source>No action items were found in this answer.</source>
        <translation>No action items were found in this answer.</translation>
    </message>
    <message id="actions.export_done">
        <source>Action items exported: %1</source>
        <translation>Action items exported: %1</translation>
    </message>
    <message id="actions.title_with_owner">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="actions.owner_note">
        <source>Owner: %1</source>
        <translation>Owner: %1</translation>
    </message>
    <message id="actions.export_result">
        <source>%1 saved, %2 saved without confirmation, %3 not saved</source>
        <translation>%1 saved, %2 saved without confirmation, %3 not saved</translation>
    </message>
    <message id="actions.export_attention">
        <source>Some action items need attention: %1 saved, %2 saved without confirmation, %3 not saved. Items with the calendar as destination need a date.</source>
        <translation>Some action items need attention: %1 saved, %2 saved without confirmation, %3 not saved. Items with the calendar as destination need a date.</translation>
    </message>
    <message id="activity.action_items_export">
        <source>Exported action items</source>
        <translation>Exported action items</translation>
    </message>
    <message id="actions.review_title">
        <source>Review Action Items</source>
        <translation>Review Action Items</translation>
    </message>
    <message id="actions.export_selected">
        <source>Export Selected</source>
        <translation>Export Selected</translation>
    </message>
    <message id="actions.exporting">
        <source>Exporting…</source>
        <translation>Exporting…</translation>
    </message>
    <message id="actions.include_item">
        <source>Include this item</source>
        <translation>Include this item</translation>
    </message>
    <message id="actions.title_placeholder">
        <source>Action item</source>
        <translation>Action item</translation>
    </message>
    <message id="actions.destination_label">
        <source>Destination</source>
        <translation>Destination</translation>
    </message>
    <message id="actions.destination_reminders">
        <source>Reminders</source>
        <translation>Reminders</translation>
    </message>
    <message id="actions.destination_calendar">
        <source>Calendar</source>
        <translation>Calendar</translation>
    </message>
    <message id="actions.review_subtitle">
        <source>Choose what to export, fix the wording, and set owners and due dates.</source>
        <translation>Choose what to export, fix the wording, and set owners and due dates.</translation>
    </message>
    <message id="actions.owner_placeholder">
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message id="actions.has_due_date">
        <source>Due</source>
        <translation>Due</translation>
    </message>
    <message id="actions.selected_count">
        <source>%1 selected</source>
        <translation>%1 selected</translation>
    </message>
    <message id="actions.due_date_choose">
        <source>Choose the due date</source>
        <translation>Choose the due date</translation>
    </message>
    <message id="actions.due_hour">
        <source>Hour</source>
        <translation>Hour</translation>
    </message>
    <message id="actions.due_minute">
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message id="actions.previous_month">
        <source>Previous month</source>
        <translation>Previous month</translation>
    </message>
    <message id="actions.next_month">
        <source>Next month</source>
        <translation>Next month</translation>
    </message>
    <message id="panel.status_choose_model">
        <source>Choose a model</source>
        <translation>Choose a model</translation>
    </message>
    <message id="panel.status_choose_model_help">
        <source>No model is set up yet. Connect a model on this computer or a cloud provider in Settings → AI.</source>
        <translation>No model is set up yet. Connect a model on this computer or a cloud provider in Settings → AI.</translation>
    </message>
</context>
</TS>
