<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="workspace.window_title">
        <source>Quorvane Workspace</source>
        <translation>Quorvane Workspace</translation>
    </message>
    <message id="workspace.product_name">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="workspace.local_private">
        <source>Local and private</source>
        <translation>Local and private</translation>
    </message>
    <message id="workspace.open_assistant">
        <source>Open Assistant</source>
        <translation>Open Assistant</translation>
    </message>
    <message id="workspace.sidebar">
        <source>Workspace sections</source>
        <translation>Workspace sections</translation>
    </message>
    <message id="workspace.not_built_yet">
        <source>This page is not part of this build yet. It comes with a later version.</source>
        <translation>This page is not part of this build yet. It comes with a later version.</translation>
    </message>
    <message id="workspace.nav.today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="workspace.nav.voice">
        <source>Voice Studio</source>
        <translation>Voice Studio</translation>
    </message>
    <message id="workspace.nav.waitingOn">
        <source>Waiting On</source>
        <translation>Waiting On</translation>
    </message>
    <message id="workspace.nav.memory">
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message id="workspace.nav.myActions">
        <source>My Actions</source>
        <translation>My Actions</translation>
    </message>
    <message id="workspace.nav.inboxCleanup">
        <source>Inbox Cleanup</source>
        <translation>Inbox Cleanup</translation>
    </message>
    <message id="workspace.nav.scratchpad">
        <source>Scratchpad</source>
        <translation>Scratchpad</translation>
    </message>
    <message id="workspace.nav.activity">
        <source>Activity</source>
        <translation>Activity</translation>
    </message>
    <message id="today.title">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="today.subtitle">
        <source>What is due, what is still waiting and what the assistant did lately.</source>
        <translation>What is due, what is still waiting and what the assistant did lately.</translation>
    </message>
    <message id="today.due">
        <source>Due</source>
        <translation>Due</translation>
    </message>
    <message id="today.due_detail">
        <source>Follow-ups whose time has come</source>
        <translation>Follow-ups whose time has come</translation>
    </message>
    <message id="today.waiting">
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message id="today.waiting_detail">
        <source>Sent mail still waiting for an answer</source>
        <translation>Sent mail still waiting for an answer</translation>
    </message>
    <message id="today.replied">
        <source>Replied</source>
        <translation>Replied</translation>
    </message>
    <message id="today.replied_detail">
        <source>Answers that arrived in the last 7 days</source>
        <translation>Answers that arrived in the last 7 days</translation>
    </message>
    <message id="today.quick_actions">
        <source>Quick actions</source>
        <translation>Quick actions</translation>
    </message>
    <message id="today.write">
        <source>Write with the assistant</source>
        <translation>Write with the assistant</translation>
    </message>
    <message id="today.clean_inbox">
        <source>Clean up the inbox</source>
        <translation>Clean up the inbox</translation>
    </message>
    <message id="today.my_actions">
        <source>My Actions</source>
        <translation>My Actions</translation>
    </message>
    <message id="today.memory">
        <source>Relationship memory</source>
        <translation>Relationship memory</translation>
    </message>
    <message id="today.tune_voice">
        <source>Tune my voice</source>
        <translation>Tune my voice</translation>
    </message>
    <message id="today.recent_activity">
        <source>Recent activity</source>
        <translation>Recent activity</translation>
    </message>
    <message id="today.view_all">
        <source>View all</source>
        <translation>View all</translation>
    </message>
    <message id="today.no_activity">
        <source>Nothing yet. What the assistant does for you shows up here.</source>
        <translation>Nothing yet. What the assistant does for you shows up here.</translation>
    </message>
    <message id="timesaved.title">
        <source>Time saved</source>
        <translation>Time saved</translation>
    </message>
    <message id="timesaved.headline">
        <source>%1 so far</source>
        <translation>%1 so far</translation>
    </message>
    <message id="timesaved.subtitle">
        <source>Counted over %1 finished requests whose result you used.</source>
        <translation>Counted over %1 finished requests whose result you used.</translation>
    </message>
    <message id="timesaved.method">
        <source>An estimate: the usual time to write each kind of text by hand, minus the time you waited for the assistant.</source>
        <translation>An estimate: the usual time to write each kind of text by hand, minus the time you waited for the assistant.</translation>
    </message>
    <message id="waiting.title">
        <source>Waiting on</source>
        <translation>Waiting on</translation>
    </message>
    <message id="waiting.subtitle">
        <source>Sent mail you asked to be reminded about.</source>
        <translation>Sent mail you asked to be reminded about.</translation>
    </message>
    <message id="waiting.show_completed">
        <source>Show completed</source>
        <translation>Show completed</translation>
    </message>
    <message id="waiting.refresh">
        <source>Check for replies</source>
        <translation>Check for replies</translation>
    </message>
    <message id="waiting.refresh_failed">
        <source>The last check for replies did not work. The mail program may be closed or busy.</source>
        <translation>The last check for replies did not work. The mail program may be closed or busy.</translation>
    </message>
    <message id="waiting.backoff_countdown">
        <source>Next check possible in</source>
        <translation>Next check possible in</translation>
    </message>
    <message id="waiting.persistence_error">
        <source>Your follow-ups cannot be saved right now. Changes last only until Quorvane quits.</source>
        <translation>Your follow-ups cannot be saved right now. Changes last only until Quorvane quits.</translation>
    </message>
    <message id="waiting.empty_title">
        <source>Nothing waiting</source>
        <translation>Nothing waiting</translation>
    </message>
    <message id="waiting.empty_body">
        <source>When you ask to be reminded about a message you sent, it shows up here until someone answers.</source>
        <translation>When you ask to be reminded about a message you sent, it shows up here until someone answers.</translation>
    </message>
    <message id="waiting.dismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="waiting.state.pending">
        <source>Pending</source>
        <translation>Pending</translation>
    </message>
    <message id="waiting.state.waiting">
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message id="waiting.state.replied">
        <source>Replied</source>
        <translation>Replied</translation>
    </message>
    <message id="waiting.state.due">
        <source>Due</source>
        <translation>Due</translation>
    </message>
    <message id="waiting.state.dismissed">
        <source>Dismissed</source>
        <translation>Dismissed</translation>
    </message>
    <message id="waiting.reply_aware">
        <source>Watching for a reply</source>
        <translation>Watching for a reply</translation>
    </message>
    <message id="waiting.reminder_only">
        <source>Reminder only</source>
        <translation>Reminder only</translation>
    </message>
    <message id="waiting.due.now">
        <source>due now</source>
        <translation>due now</translation>
    </message>
    <message id="waiting.due.in_minutes">
        <source>due in %1 min</source>
        <translation>due in %1 min</translation>
    </message>
    <message id="waiting.due.in_hours">
        <source>due in %1 h</source>
        <translation>due in %1 h</translation>
    </message>
    <message id="waiting.due.in_days">
        <source>due in %1 d</source>
        <translation>due in %1 d</translation>
    </message>
    <message id="waiting.due.minutes_ago">
        <source>due %1 min ago</source>
        <translation>due %1 min ago</translation>
    </message>
    <message id="waiting.due.hours_ago">
        <source>due %1 h ago</source>
        <translation>due %1 h ago</translation>
    </message>
    <message id="waiting.due.days_ago">
        <source>due %1 d ago</source>
        <translation>due %1 d ago</translation>
    </message>
    <message id="activity.waiting_on_check">
        <source>Checked Mail for replies</source>
        <translation>Checked Mail for replies</translation>
    </message>
    <message id="activity.waiting_on_check_result" numerus="yes">
        <source>%Ln new reply(s) found.</source>
        <translation>
            <numerusform>%Ln new reply found.</numerusform>
            <numerusform>%Ln new replies found.</numerusform>
        </translation>
    </message>
    <message id="activity.waiting_on_check_failed">
        <source>Mail could not be checked for replies.</source>
        <translation>Mail could not be checked for replies.</translation>
    </message>
    <message id="my_actions.subtitle">
        <source>Your own requests, ready to run from here, the tray menu or a Ctrl+Alt+digit shortcut.</source>
        <translation>Your own requests, ready to run from here, the tray menu or a Ctrl+Alt+digit shortcut.</translation>
    </message>
    <message id="my_actions.load_recovered">
        <source>Your saved My Actions could not be read. The file was set aside and the default My Actions are shown instead.</source>
        <translation>Your saved My Actions could not be read. The file was set aside and the default My Actions are shown instead.</translation>
    </message>
    <message id="my_actions.deleted">
        <source>Deleted “%1”</source>
        <translation>Deleted “%1”</translation>
    </message>
    <message id="my_actions.empty">
        <source>Select a My Action, or press + to create one.</source>
        <translation>Select a My Action, or press + to create one.</translation>
    </message>
    <message id="my_actions.notes_placeholder">
        <source>Notes (only for you)</source>
        <translation>Notes (only for you)</translation>
    </message>
    <message id="my_actions.shortcut">
        <source>Shortcut</source>
        <translation>Shortcut</translation>
    </message>
    <message id="my_actions.shortcut_none">
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="my_actions.shortcut_help">
        <source>Runs this My Action from any application.</source>
        <translation>Runs this My Action from any application.</translation>
    </message>
    <message id="my_actions.shortcut_unavailable">
        <source>This shortcut is in use by another application or unavailable on this desktop.</source>
        <translation>This shortcut is in use by another application or unavailable on this desktop.</translation>
    </message>
    <message id="my_actions.use_explainer">
        <source>Puts the request into the assistant, ready to run.</source>
        <translation>Puts the request into the assistant, ready to run.</translation>
    </message>
    <message id="my_actions.use">
        <source>Use</source>
        <translation>Use</translation>
    </message>
    <message id="my_actions.save_failed">
        <source>Your changes could not be saved: %1</source>
        <translation>Your changes could not be saved: %1</translation>
    </message>
    <message id="my_actions.delete_title">
        <source>Delete this My Action?</source>
        <translation>Delete this My Action?</translation>
    </message>
    <message id="my_actions.delete_body">
        <source>“%1” will be deleted. You can undo this until you leave the page.</source>
        <translation>“%1” will be deleted. You can undo this until you leave the page.</translation>
    </message>
    <message id="my_actions.delete_action">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="templates.new">
        <source>New My Action</source>
        <translation>New My Action</translation>
    </message>
    <message id="templates.new_help">
        <source>Create a new My Action</source>
        <translation>Create a new My Action</translation>
    </message>
    <message id="templates.delete">
        <source>Delete My Action</source>
        <translation>Delete My Action</translation>
    </message>
    <message id="templates.delete_help">
        <source>Delete the selected My Action</source>
        <translation>Delete the selected My Action</translation>
    </message>
    <message id="templates.name_placeholder">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="templates.default_decline_name">
        <source>Politely decline</source>
        <translation>Politely decline</translation>
    </message>
    <message id="templates.default_decline_body">
        <source>Write a short, friendly reply that politely declines the request, thanks the sender and leaves the door open for the future.</source>
        <translation>Write a short, friendly reply that politely declines the request, thanks the sender and leaves the door open for the future.</translation>
    </message>
    <message id="templates.default_decline_notes">
        <source>For invitations and requests you cannot take on.</source>
        <translation>For invitations and requests you cannot take on.</translation>
    </message>
    <message id="templates.default_call_name">
        <source>Suggest a call</source>
        <translation>Suggest a call</translation>
    </message>
    <message id="templates.default_call_body">
        <source>Write a brief reply suggesting we discuss this on a short call, and offer two or three time slots later this week.</source>
        <translation>Write a brief reply suggesting we discuss this on a short call, and offer two or three time slots later this week.</translation>
    </message>
    <message id="templates.default_call_notes">
        <source>When a thread is getting long.</source>
        <translation>When a thread is getting long.</translation>
    </message>
    <message id="templates.default_ack_name">
        <source>Acknowledge and follow up</source>
        <translation>Acknowledge and follow up</translation>
    </message>
    <message id="templates.default_ack_body">
        <source>Write a short reply confirming I received the message and will get back with a full answer by the end of the week.</source>
        <translation>Write a short reply confirming I received the message and will get back with a full answer by the end of the week.</translation>
    </message>
    <message id="templates.default_ack_notes">
        <source>Buys time without leaving the sender waiting.</source>
        <translation>Buys time without leaving the sender waiting.</translation>
    </message>
    <message id="voice_studio.title">
        <source>Voice Studio</source>
        <translation>Voice Studio</translation>
    </message>
    <message id="voice_studio.subtitle">
        <source>See what Quorvane has learned about how you write, and steer it for each account you send from.</source>
        <translation>See what Quorvane has learned about how you write, and steer it for each account you send from.</translation>
    </message>
    <message id="voice_studio.local_only">
        <source>Everything here stays on this computer.</source>
        <translation>Everything here stays on this computer.</translation>
    </message>
    <message id="voice_studio.no_accounts_title">
        <source>No voice learned yet</source>
        <translation>No voice learned yet</translation>
    </message>
    <message id="voice_studio.no_accounts_body">
        <source>Learn from your sent mail above. Each account you send from then gets its own voice to review and adjust here.</source>
        <translation>Learn from your sent mail above. Each account you send from then gets its own voice to review and adjust here.</translation>
    </message>
    <message id="voice_studio.account_label">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="voice_studio.messages_learned" numerus="yes">
        <source>%Ln messages learned</source>
        <translation>
            <numerusform>%Ln message learned</numerusform>
            <numerusform>%Ln messages learned</numerusform>
        </translation>
    </message>
    <message id="voice_studio.controls_title">
        <source>Voice controls</source>
        <translation>Voice controls</translation>
    </message>
    <message id="voice_studio.controls_body">
        <source>Adjust how drafts for this account sound. The middle of each scale keeps what was learned.</source>
        <translation>Adjust how drafts for this account sound. The middle of each scale keeps what was learned.</translation>
    </message>
    <message id="voice_studio.preferred_greeting">
        <source>Preferred greeting</source>
        <translation>Preferred greeting</translation>
    </message>
    <message id="voice_studio.preferred_greeting_placeholder">
        <source>For example: Hi {name},</source>
        <translation>For example: Hi {name},</translation>
    </message>
    <message id="voice_studio.brevity">
        <source>Brevity</source>
        <translation>Brevity</translation>
    </message>
    <message id="voice_studio.more_detailed">
        <source>More detailed</source>
        <translation>More detailed</translation>
    </message>
    <message id="voice_studio.more_concise">
        <source>More concise</source>
        <translation>More concise</translation>
    </message>
    <message id="voice_studio.directness">
        <source>Directness</source>
        <translation>Directness</translation>
    </message>
    <message id="voice_studio.softer">
        <source>Softer</source>
        <translation>Softer</translation>
    </message>
    <message id="voice_studio.more_direct">
        <source>More direct</source>
        <translation>More direct</translation>
    </message>
    <message id="voice_studio.warmth">
        <source>Warmth</source>
        <translation>Warmth</translation>
    </message>
    <message id="voice_studio.more_reserved">
        <source>More reserved</source>
        <translation>More reserved</translation>
    </message>
    <message id="voice_studio.warmer">
        <source>Warmer</source>
        <translation>Warmer</translation>
    </message>
    <message id="voice_studio.learned_default">
        <source>As learned</source>
        <translation>As learned</translation>
    </message>
    <message id="voice_studio.never_use_title">
        <source>Never use</source>
        <translation>Never use</translation>
    </message>
    <message id="voice_studio.never_use_body">
        <source>Phrases the assistant must never write for this account.</source>
        <translation>Phrases the assistant must never write for this account.</translation>
    </message>
    <message id="voice_studio.never_use_placeholder">
        <source>Add a phrase, for example: Per my last email</source>
        <translation>Add a phrase, for example: Per my last email</translation>
    </message>
    <message id="voice_studio.add_phrase">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="voice_studio.samples_title">
        <source>Learned messages</source>
        <translation>Learned messages</translation>
    </message>
    <message id="voice_studio.samples_body">
        <source>Pin a message as an example of your voice, or exclude one that does not sound like you.</source>
        <translation>Pin a message as an example of your voice, or exclude one that does not sound like you.</translation>
    </message>
    <message id="voice_studio.samples_empty">
        <source>No learned messages for this account yet.</source>
        <translation>No learned messages for this account yet.</translation>
    </message>
    <message id="voice_studio.sample_words" numerus="yes">
        <source>%Ln words</source>
        <translation>
            <numerusform>%Ln word</numerusform>
            <numerusform>%Ln words</numerusform>
        </translation>
    </message>
    <message id="voice_studio.exemplar">
        <source>Example</source>
        <translation>Example</translation>
    </message>
    <message id="voice_studio.excluded">
        <source>Excluded</source>
        <translation>Excluded</translation>
    </message>
    <message id="voice_studio.use_as_exemplar">
        <source>Use as example</source>
        <translation>Use as example</translation>
    </message>
    <message id="voice_studio.exclude">
        <source>Exclude</source>
        <translation>Exclude</translation>
    </message>
    <message id="voice_studio.include_again">
        <source>Include again</source>
        <translation>Include again</translation>
    </message>
    <message id="voice_studio.load_recovered">
        <source>Your voice settings could not be read and were set aside; the defaults are in use until you change something.</source>
        <translation>Your voice settings could not be read and were set aside; the defaults are in use until you change something.</translation>
    </message>
    <message id="voice_studio.save_failed">
        <source>Your voice settings could not be saved: %1</source>
        <translation>Your voice settings could not be saved: %1</translation>
    </message>
    <message id="voice_studio.preview_empty">
        <source>The model answered with an empty preview. Try again.</source>
        <translation>The model answered with an empty preview. Try again.</translation>
    </message>
    <message id="voice_studio.preview_failed">
        <source>The preview could not be written: %1</source>
        <translation>The preview could not be written: %1</translation>
    </message>
    <message id="memory.title">
        <source>Relationship Memory</source>
        <translation>Relationship Memory</translation>
    </message>
    <message id="memory.subtitle">
        <source>Find past conversations from your sent mail by a few words.</source>
        <translation>Find past conversations from your sent mail by a few words.</translation>
    </message>
    <message id="memory.search_placeholder">
        <source>Search your sent mail by words, names or topics</source>
        <translation>Search your sent mail by words, names or topics</translation>
    </message>
    <message id="memory.search">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="memory.local_only">
        <source>Indexed and searched on this computer only. Nothing leaves it.</source>
        <translation>Indexed and searched on this computer only. Nothing leaves it.</translation>
    </message>
    <message id="memory.loading_title">
        <source>Loading your memory…</source>
        <translation>Loading your memory…</translation>
    </message>
    <message id="memory.loading_body">
        <source>Reading the sent messages that style learning keeps on this computer.</source>
        <translation>Reading the sent messages that style learning keeps on this computer.</translation>
    </message>
    <message id="memory.legacy_results_help">
        <source>Some results come from an older index and cannot be opened in the mail program. Re-index your sent mail in Settings to open them.</source>
        <translation>Some results come from an older index and cannot be opened in the mail program. Re-index your sent mail in Settings to open them.</translation>
    </message>
    <message id="memory.include_source">
        <source>Include as context</source>
        <translation>Include as context</translation>
    </message>
    <message id="memory.untitled">
        <source>(No subject)</source>
        <translation>(No subject)</translation>
    </message>
    <message id="memory.view_in_mail">
        <source>View in Mail</source>
        <translation>View in Mail</translation>
    </message>
    <message id="memory.reindex_for_view">
        <source>Re-index to open</source>
        <translation>Re-index to open</translation>
    </message>
    <message id="memory.selected_count">
        <source>%1 of %2 selected</source>
        <translation>%1 of %2 selected</translation>
    </message>
    <message id="memory.selection_cap">
        <source>You can add up to 3 conversations at a time.</source>
        <translation>You can add up to 3 conversations at a time.</translation>
    </message>
    <message id="memory.use_selected">
        <source>Use Selected</source>
        <translation>Use Selected</translation>
    </message>
    <message id="memory.use_selected_help">
        <source>Hand the selected conversations to the assistant as context for a new request.</source>
        <translation>Hand the selected conversations to the assistant as context for a new request.</translation>
    </message>
    <message id="memory.empty_title">
        <source>Search your past conversations</source>
        <translation>Search your past conversations</translation>
    </message>
    <message id="memory.empty_body">
        <source>Type a few words you remember from a message you sent: a name, a project, a place. Quorvane finds the conversations and shows where the words appear.</source>
        <translation>Type a few words you remember from a message you sent: a name, a project, a place. Quorvane finds the conversations and shows where the words appear.</translation>
    </message>
    <message id="memory.no_results">
        <source>No remembered messages match these words.</source>
        <translation>No remembered messages match these words.</translation>
    </message>
    <message id="memory.cue_source">
        <source>Source %1: %2
%3</source>
        <translation>Source %1: %2
%3</translation>
    </message>
    <message id="memory.cue_template">
        <source>Use these past messages of mine as context:

%1</source>
        <translation>Use these past messages of mine as context:

%1</translation>
    </message>
    <message id="activity.memory_added">
        <source>Added past conversations to the assistant</source>
        <translation>Added past conversations to the assistant</translation>
    </message>
    <message id="activity.memory_sources">
        <source>%1 remembered message(s) used as context.</source>
        <translation>%1 remembered message(s) used as context.</translation>
    </message>
    <message id="scratchpad.title">
        <source>Scratchpad</source>
        <translation>Scratchpad</translation>
    </message>
    <message id="scratch.subtitle">
        <source>Paste or write an e-mail body, then let your model polish it. Every change is shown before it replaces your text.</source>
        <translation>Paste or write an e-mail body, then let your model polish it. Every change is shown before it replaces your text.</translation>
    </message>
    <message id="action.revert">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="scratch.send_to_compose">
        <source>Send to Mail</source>
        <translation>Send to Mail</translation>
    </message>
    <message id="scratch.send_to_compose_help">
        <source>Opens a new message in the mail program with this text as its body</source>
        <translation>Opens a new message in the mail program with this text as its body</translation>
    </message>
    <message id="scratch.send_to_compose_failed">
        <source>Could not open a new message in the mail program: %1</source>
        <translation>Could not open a new message in the mail program: %1</translation>
    </message>
    <message id="scratchpad.copy_back">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="scratchpad.placeholder">
        <source>Type or paste an e-mail body here…</source>
        <translation>Type or paste an e-mail body here…</translation>
    </message>
    <message id="scratch.editor_name">
        <source>Scratchpad text</source>
        <translation>Scratchpad text</translation>
    </message>
    <message id="scratch.section_rewrite">
        <source>Rewrite</source>
        <translation>Rewrite</translation>
    </message>
    <message id="scratch.section_compose">
        <source>Compose</source>
        <translation>Compose</translation>
    </message>
    <message id="scratch.section_templates">
        <source>Templates</source>
        <translation>Templates</translation>
    </message>
    <message id="scratch.btn_improve">
        <source>Improve</source>
        <translation>Improve</translation>
    </message>
    <message id="scratch.btn_restyle">
        <source>Rewrite in my style</source>
        <translation>Rewrite in my style</translation>
    </message>
    <message id="scratch.btn_concise">
        <source>Make concise</source>
        <translation>Make concise</translation>
    </message>
    <message id="scratch.btn_formal">
        <source>More formal</source>
        <translation>More formal</translation>
    </message>
    <message id="scratch.btn_friendly">
        <source>More friendly</source>
        <translation>More friendly</translation>
    </message>
    <message id="scratch.compose_reply_cues">
        <source>Reply from cues</source>
        <translation>Reply from cues</translation>
    </message>
    <message id="scratch.compose_translate">
        <source>Translate to English</source>
        <translation>Translate to English</translation>
    </message>
    <message id="scratch.busy_generic">
        <source>Working…</source>
        <translation>Working…</translation>
    </message>
    <message id="scratchpad.diff_title">
        <source>Review changes</source>
        <translation>Review changes</translation>
    </message>
    <message id="scratch.diff_removed">
        <source>Removed</source>
        <translation>Removed</translation>
    </message>
    <message id="scratch.diff_added">
        <source>Added</source>
        <translation>Added</translation>
    </message>
    <message id="scratchpad.diff_keep">
        <source>Keep mine</source>
        <translation>Keep mine</translation>
    </message>
    <message id="scratchpad.diff_apply">
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
</TS>
