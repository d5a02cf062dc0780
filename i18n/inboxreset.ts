<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="inbox_reset.error.mail_not_running">
        <source>Mail Host is not running. Open it and try again.</source>
        <translation>Mail Host is not running. Open it and try again.</translation>
    </message>
    <message id="inbox_reset.error.no_message_viewer">
        <source>Mail Host has no message viewer open. Open a mailbox in Mail Host and try again.</source>
        <translation>Mail Host has no message viewer open. Open a mailbox in Mail Host and try again.</translation>
    </message>
    <message id="inbox_reset.error.no_selected_mailbox">
        <source>No mailbox is selected in Mail Host. Select your inbox and try again.</source>
        <translation>No mailbox is selected in Mail Host. Select your inbox and try again.</translation>
    </message>
    <message id="inbox_reset.error.unsupported_selected_mailbox">
        <source>Inbox Reset works on one inbox at a time. Select a single inbox in Mail Host and try again.</source>
        <translation>Inbox Reset works on one inbox at a time. Select a single inbox in Mail Host and try again.</translation>
    </message>
    <message id="inbox_reset.error.scope_changed">
        <source>The mailbox selected in Mail Host changed. Scan again.</source>
        <translation>The mailbox selected in Mail Host changed. Scan again.</translation>
    </message>
    <message id="inbox_reset.error.scan_failed">
        <source>The mailbox could not be read from Mail Host.</source>
        <translation>The mailbox could not be read from Mail Host.</translation>
    </message>
    <message id="inbox_reset.error.open_failed">
        <source>The message could not be shown in Mail Host.</source>
        <translation>The message could not be shown in Mail Host.</translation>
    </message>
    <message id="inbox_reset.error.pending_recovery">
        <source>Changes from an earlier Inbox Reset still need to be kept, verified or undone.</source>
        <translation>Changes from an earlier Inbox Reset still need to be kept, verified or undone.</translation>
    </message>
    <message id="inbox_reset.error.invalid_locator">
        <source>This message cannot be identified safely in Mail Host, so nothing was changed.</source>
        <translation>This message cannot be identified safely in Mail Host, so nothing was changed.</translation>
    </message>
    <message id="inbox_reset.error.duplicate_decision">
        <source>Another choice in this plan already covers this message.</source>
        <translation>Another choice in this plan already covers this message.</translation>
    </message>
    <message id="inbox_reset.error.stopped_by_user">
        <source>Not changed: Inbox Reset was stopped.</source>
        <translation>Not changed: Inbox Reset was stopped.</translation>
    </message>
    <message id="inbox_reset.error.intent_journal_failed">
        <source>Not changed: Quorvane could not record the change safely before making it.</source>
        <translation>Not changed: Quorvane could not record the change safely before making it.</translation>
    </message>
    <message id="inbox_reset.error.mutation_uncertain">
        <source>Mail Host may or may not have made this change. Verify it before continuing.</source>
        <translation>Mail Host may or may not have made this change. Verify it before continuing.</translation>
    </message>
    <message id="inbox_reset.error.post_mutation_journal_failed">
        <source>Mail Host made the change, but Quorvane could not record it. Verify it before continuing.</source>
        <translation>Mail Host made the change, but Quorvane could not record it. Verify it before continuing.</translation>
    </message>
    <message id="inbox_reset.error.stopped_after_uncertain">
        <source>Not changed: Inbox Reset stopped after a change it could not confirm.</source>
        <translation>Not changed: Inbox Reset stopped after a change it could not confirm.</translation>
    </message>
    <message id="inbox_reset.error.junk_unavailable">
        <source>This account has no junk mailbox.</source>
        <translation>This account has no junk mailbox.</translation>
    </message>
    <message id="inbox_reset.error.junk_ambiguous">
        <source>This account has more than one junk mailbox, so the message was not moved.</source>
        <translation>This account has more than one junk mailbox, so the message was not moved.</translation>
    </message>
    <message id="inbox_reset.error.trash_unavailable">
        <source>This account has no trash mailbox.</source>
        <translation>This account has no trash mailbox.</translation>
    </message>
    <message id="inbox_reset.error.state_changed">
        <source>The message changed since the scan, so nothing was done.</source>
        <translation>The message changed since the scan, so nothing was done.</translation>
    </message>
    <message id="menu.inbox_reset">
        <source>Inbox Reset…</source>
        <translation>Inbox Reset…</translation>
    </message>
    <message id="menu.inbox_reset_review_pending">
        <source>Inbox Reset: Changes to Review…</source>
        <translation>Inbox Reset: Changes to Review…</translation>
    </message>
    <message id="menu.inbox_reset_verification_pending">
        <source>Inbox Reset: Changes to Verify…</source>
        <translation>Inbox Reset: Changes to Verify…</translation>
    </message>
    <message id="inbox_reset.lane.act">
        <source>Act on</source>
        <translation>Act on</translation>
    </message>
    <message id="inbox_reset.lane.act_subtitle">
        <source>Flagged, unread and from the people you write to most.</source>
        <translation>Flagged, unread and from the people you write to most.</translation>
    </message>
    <message id="inbox_reset.lane.review">
        <source>Review</source>
        <translation>Review</translation>
    </message>
    <message id="inbox_reset.lane.review_subtitle">
        <source>Recent or unread mail worth a quick look.</source>
        <translation>Recent or unread mail worth a quick look.</translation>
    </message>
    <message id="inbox_reset.lane.clear">
        <source>Clear out</source>
        <translation>Clear out</translation>
    </message>
    <message id="inbox_reset.lane.clear_subtitle">
        <source>Older read mail, bulk senders and junk that can go.</source>
        <translation>Older read mail, bulk senders and junk that can go.</translation>
    </message>
    <message id="inbox_reset.reason.flagged">
        <source>Flagged</source>
        <translation>Flagged</translation>
    </message>
    <message id="inbox_reset.reason.already_junk">
        <source>Already marked as junk</source>
        <translation>Already marked as junk</translation>
    </message>
    <message id="inbox_reset.reason.frequent_correspondent">
        <source>Someone you write to often</source>
        <translation>Someone you write to often</translation>
    </message>
    <message id="inbox_reset.reason.unread_reply">
        <source>Unread reply</source>
        <translation>Unread reply</translation>
    </message>
    <message id="inbox_reset.reason.unread_automated">
        <source>Unread automated mail</source>
        <translation>Unread automated mail</translation>
    </message>
    <message id="inbox_reset.reason.high_volume_sender">
        <source>Many messages from this sender</source>
        <translation>Many messages from this sender</translation>
    </message>
    <message id="inbox_reset.reason.automated_sender">
        <source>Read automated mail, a month old or older</source>
        <translation>Read automated mail, a month old or older</translation>
    </message>
    <message id="inbox_reset.reason.recent_read">
        <source>Read recently</source>
        <translation>Read recently</translation>
    </message>
    <message id="inbox_reset.reason.transactional">
        <source>Old receipt or notice</source>
        <translation>Old receipt or notice</translation>
    </message>
    <message id="inbox_reset.reason.older_read">
        <source>Read a month ago or more</source>
        <translation>Read a month ago or more</translation>
    </message>
    <message id="inbox_reset.reason.older_unread">
        <source>Unread for over two weeks</source>
        <translation>Unread for over two weeks</translation>
    </message>
    <message id="inbox_reset.reason.recent_unread">
        <source>Recent and unread</source>
        <translation>Recent and unread</translation>
    </message>
    <message id="inbox_reset.error.recovery_journal_corrupt">
        <source>The record of unfinished Inbox Reset changes cannot be read safely. Move it aside before scanning again.</source>
        <translation>The record of unfinished Inbox Reset changes cannot be read safely. Move it aside before scanning again.</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.quarantine_failed">
        <source>The damaged record could not be moved aside. Try again, or show it in the file manager.</source>
        <translation>The damaged record could not be moved aside. Try again, or show it in the file manager.</translation>
    </message>
    <message id="activity.cleanup_suggestions">
        <source>Cleanup suggestions</source>
        <translation>Cleanup suggestions</translation>
    </message>
    <message id="activity.cleanup_suggestions_detail">
        <source>%1 messages proposed from your earlier choices</source>
        <translation>%1 messages proposed from your earlier choices</translation>
    </message>
    <message id="activity.cleanup_apply">
        <source>Inbox cleanup</source>
        <translation>Inbox cleanup</translation>
    </message>
    <message id="activity.cleanup_verification">
        <source>Inbox cleanup check</source>
        <translation>Inbox cleanup check</translation>
    </message>
    <message id="activity.cleanup_undo">
        <source>Inbox cleanup undone</source>
        <translation>Inbox cleanup undone</translation>
    </message>
    <message id="activity.cleanup_includes_suggestions">
        <source>Includes messages proposed from your earlier choices</source>
        <translation>Includes messages proposed from your earlier choices</translation>
    </message>
    <message id="activity.cleanup_stopped">
        <source>Stopped before it finished</source>
        <translation>Stopped before it finished</translation>
    </message>
    <message id="activity.cleanup_undo_result">
        <source>%1 restored · %2 skipped</source>
        <translation>%1 restored · %2 skipped</translation>
    </message>
    <message id="inbox_reset.receipt.result_summary">
        <source>%1 done · %2 accepted · %3 unconfirmed · %4 skipped</source>
        <translation>%1 done · %2 accepted · %3 unconfirmed · %4 skipped</translation>
    </message>
    <message id="inbox_reset.receipt.confirmed_summary">
        <source>%1 confirmed · %2 still to verify</source>
        <translation>%1 confirmed · %2 still to verify</translation>
    </message>
    <message id="inbox_reset.verify.still_pending">
        <source>Some changes could not be confirmed yet. Verify again, or undo them.</source>
        <translation>Some changes could not be confirmed yet. Verify again, or undo them.</translation>
    </message>
    <message id="inbox_reset.verify.not_moved">
        <source>Not changed: Mail Host did not move this message, which is still in its mailbox.</source>
        <translation>Not changed: Mail Host did not move this message, which is still in its mailbox.</translation>
    </message>
</context>
</TS>
