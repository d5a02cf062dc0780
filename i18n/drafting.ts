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
    <message id="panel.disabled.running">
        <source>A draft is being written. Stop it first or wait until it is done.</source>
        <translation>A draft is being written. Stop it first or wait until it is done.</translation>
    </message>
    <message id="panel.disabled.delivering">
        <source>Inserting into Mail Host. One moment.</source>
        <translation>Inserting into Mail Host. One moment.</translation>
    </message>
    <message id="panel.disabled.grant_accessibility">
        <source>Allow Quorvane to read the compose window in Settings first.</source>
        <translation>Allow Quorvane to read the compose window in Settings first.</translation>
    </message>
    <message id="panel.disabled.grant_mail">
        <source>Allow Quorvane to control Mail in Settings first.</source>
        <translation>Allow Quorvane to control Mail in Settings first.</translation>
    </message>
    <message id="panel.disabled.enter_request">
        <source>Type what you want first.</source>
        <translation>Type what you want first.</translation>
    </message>
    <message id="panel.disabled.select_email">
        <source>Select an email in Mail first.</source>
        <translation>Select an email in Mail first.</translation>
    </message>
    <message id="panel.error.daily_cap">
        <source>Today's spending cap is reached. Raise it in Settings to keep going.</source>
        <translation>Today's spending cap is reached. Raise it in Settings to keep going.</translation>
    </message>
    <message id="panel.error.copy_failed">
        <source>Couldn't copy to the clipboard.</source>
        <translation>Couldn't copy to the clipboard.</translation>
    </message>
    <message id="panel.error.selection_unreadable">
        <source>Couldn't read the selected message in Mail.</source>
        <translation>Couldn't read the selected message in Mail.</translation>
    </message>
    <message id="panel.error.undo_archive_failed">
        <source>Couldn't move the message back.</source>
        <translation>Couldn't move the message back.</translation>
    </message>
    <message id="activity.generation">
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message id="activity.generation_complete">
        <source>Finished with %1.</source>
        <translation>Finished with %1.</translation>
    </message>
    <message id="activity.reply_inserted">
        <source>Reply inserted into Mail Host</source>
        <translation>Reply inserted into Mail Host</translation>
    </message>
    <message id="activity.reply_insert_failed">
        <source>Couldn't insert the reply into Mail Host</source>
        <translation>Couldn't insert the reply into Mail Host</translation>
    </message>
    <message id="activity.archive_after_insert">
        <source>Archived after replying</source>
        <translation>Archived after replying</translation>
    </message>
    <message id="activity.archive_failed">
        <source>Couldn't archive the message</source>
        <translation>Couldn't archive the message</translation>
    </message>
    <message id="activity.archive_from">
        <source>Moved from %1.</source>
        <translation>Moved from %1.</translation>
    </message>
    <message id="activity.edited_by_user">
        <source>Edited before inserting.</source>
        <translation>Edited before inserting.</translation>
    </message>
    <message id="panel.error.access_clipboard">
        <source>Quorvane needs Accessibility access to write into Mail Host. The reply is on your clipboard: paste it into the reply window.</source>
        <translation>Quorvane needs Accessibility access to write into Mail Host. The reply is on your clipboard: paste it into the reply window.</translation>
    </message>
    <message id="panel.error.insert_failed">
        <source>Couldn't insert the reply: %1</source>
        <translation>Couldn't insert the reply: %1</translation>
    </message>
    <message id="panel.error.replace_failed">
        <source>Couldn't replace the draft: %1</source>
        <translation>Couldn't replace the draft: %1</translation>
    </message>
    <message id="activity.generation_stopped">
        <source>Stopped before it finished.</source>
        <translation>Stopped before it finished.</translation>
    </message>
    <message id="activity.prewarm_opened">
        <source>Reply window opened ahead</source>
        <translation>Reply window opened ahead</translation>
    </message>
    <message id="activity.prewarm_closed">
        <source>Unused reply window closed</source>
        <translation>Unused reply window closed</translation>
    </message>
    <message id="activity.prewarm_left_open">
        <source>Reply window left open</source>
        <translation>Reply window left open</translation>
    </message>
    <message id="activity.prewarm_left_open_detail">
        <source>An unused reply window may still be open in Mail. Close it there if you don't need it.</source>
        <translation>An unused reply window may still be open in Mail. Close it there if you don't need it.</translation>
    </message>
    <message id="activity.waiting_on_added">
        <source>Waiting for a reply</source>
        <translation>Waiting for a reply</translation>
    </message>
    <message id="activity.waiting_on_save_failed">
        <source>Follow-up not saved</source>
        <translation>Follow-up not saved</translation>
    </message>
    <message id="activity.waiting_on_reply_aware">
        <source>Quorvane will notice when they answer.</source>
        <translation>Quorvane will notice when they answer.</translation>
    </message>
    <message id="activity.waiting_on_reminder_only">
        <source>You'll get a reminder; replies are not tracked for this message.</source>
        <translation>You'll get a reminder; replies are not tracked for this message.</translation>
    </message>
    <message id="panel.followup_notifications_denied">
        <source>Notifications are off, so no reminder will appear on %1.</source>
        <translation>Notifications are off, so no reminder will appear on %1.</translation>
    </message>
    <message id="panel.followup_notification_failed">
        <source>The reminder for %1 couldn't be scheduled.</source>
        <translation>The reminder for %1 couldn't be scheduled.</translation>
    </message>
    <message id="panel.followup_save_failed">
        <source>The follow-up couldn't be saved.</source>
        <translation>The follow-up couldn't be saved.</translation>
    </message>
    <message id="activity.archive_undone">
        <source>Archive undone</source>
        <translation>Archive undone</translation>
    </message>
    <message id="activity.archive_undone_detail">
        <source>Moved back to %1.</source>
        <translation>Moved back to %1.</translation>
    </message>
    <message id="activity.archive_undo_failed">
        <source>Couldn't undo the archive</source>
        <translation>Couldn't undo the archive</translation>
    </message>
    <message id="panel.disabled.choose_model">
        <source>Choose a model: no model is set up yet. Connect one in Settings → AI.</source>
        <translation>Choose a model: no model is set up yet. Connect one in Settings → AI.</translation>
    </message>
</context>
</TS>
