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
    <message id="inbox_cleanup.mode.cleanNow">
        <source>Clean Now</source>
        <translation>Clean Now</translation>
    </message>
    <message id="inbox_cleanup.mode.keepClean">
        <source>Keep Clean</source>
        <translation>Keep Clean</translation>
    </message>
    <message id="inbox_cleanup.mode.reviewFiltered">
        <source>Review Filtered</source>
        <translation>Review Filtered</translation>
    </message>
    <message id="inbox_cleanup.mode_picker">
        <source>Cleanup mode</source>
        <translation>Cleanup mode</translation>
    </message>
    <message id="inbox_reset.apply.body">
        <source>Quorvane is changing the messages in your plan in Mail Host. Keep Mail Host open.</source>
        <translation>Quorvane is changing the messages in your plan in Mail Host. Keep Mail Host open.</translation>
    </message>
    <message id="inbox_reset.apply.title">
        <source>Applying your plan</source>
        <translation>Applying your plan</translation>
    </message>
    <message id="inbox_reset.badge.metadata_only">
        <source>Metadata only</source>
        <translation>Metadata only</translation>
    </message>
    <message id="inbox_reset.close.keep_open">
        <source>Keep Open</source>
        <translation>Keep Open</translation>
    </message>
    <message id="inbox_reset.close.review_body">
        <source>The last Inbox Reset still needs your decision. It will be shown again when you open Inbox Reset.</source>
        <translation>The last Inbox Reset still needs your decision. It will be shown again when you open Inbox Reset.</translation>
    </message>
    <message id="inbox_reset.close.review_later">
        <source>Review Later</source>
        <translation>Review Later</translation>
    </message>
    <message id="inbox_reset.close.review_title">
        <source>Close before reviewing the changes?</source>
        <translation>Close before reviewing the changes?</translation>
    </message>
    <message id="inbox_reset.close.verification_body">
        <source>Some changes could not be confirmed in Mail Host. Check them before you move on; they will be shown again when you open Inbox Reset.</source>
        <translation>Some changes could not be confirmed in Mail Host. Check them before you move on; they will be shown again when you open Inbox Reset.</translation>
    </message>
    <message id="inbox_reset.close.verification_title">
        <source>Close before checking the changes?</source>
        <translation>Close before checking the changes?</translation>
    </message>
    <message id="inbox_reset.empty.body">
        <source>Nothing in this mailbox needs sorting right now.</source>
        <translation>Nothing in this mailbox needs sorting right now.</translation>
    </message>
    <message id="inbox_reset.empty.rescan">
        <source>Scan Again</source>
        <translation>Scan Again</translation>
    </message>
    <message id="inbox_reset.empty.title">
        <source>Your inbox is already in order</source>
        <translation>Your inbox is already in order</translation>
    </message>
    <message id="inbox_reset.empty.unsafe_body" numerus="yes">
        <source>%1 messages could not be read safely and were left out. Nothing was changed.</source>
        <translation>
            <numerusform>%1 message could not be read safely and was left out. Nothing was changed.</numerusform>
            <numerusform>%1 messages could not be read safely and were left out. Nothing was changed.</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.empty.unsafe_title">
        <source>Some messages were left out</source>
        <translation>Some messages were left out</translation>
    </message>
    <message id="inbox_reset.filter.all">
        <source>All</source>
        <translation>All</translation>
    </message>
    <message id="inbox_reset.filter.kept">
        <source>Kept</source>
        <translation>Kept</translation>
    </message>
    <message id="inbox_reset.filter.staged">
        <source>Staged</source>
        <translation>Staged</translation>
    </message>
    <message id="inbox_reset.filter.unreviewed">
        <source>Unreviewed</source>
        <translation>Unreviewed</translation>
    </message>
    <message id="inbox_reset.header.rescan">
        <source>Rescan</source>
        <translation>Rescan</translation>
    </message>
    <message id="inbox_reset.header.rescan_help">
        <source>Read the mailbox again and start a new plan</source>
        <translation>Read the mailbox again and start a new plan</translation>
    </message>
    <message id="inbox_reset.message_count" numerus="yes">
        <source>%1 messages</source>
        <translation>
            <numerusform>%1 message</numerusform>
            <numerusform>%1 messages</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.operation.progress">
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message id="inbox_reset.operation.stop">
        <source>Stop After This Message</source>
        <translation>Stop After This Message</translation>
    </message>
    <message id="inbox_reset.operation.stop_help">
        <source>Finish the message in hand, then stop</source>
        <translation>Finish the message in hand, then stop</translation>
    </message>
    <message id="inbox_reset.operation.stopping">
        <source>Stopping…</source>
        <translation>Stopping…</translation>
    </message>
    <message id="inbox_reset.plan.breakdown_archive">
        <source>%1 to archive</source>
        <translation>%1 to archive</translation>
    </message>
    <message id="inbox_reset.plan.breakdown_junk">
        <source>%1 to junk</source>
        <translation>%1 to junk</translation>
    </message>
    <message id="inbox_reset.plan.breakdown_mark_read">
        <source>%1 to mark read</source>
        <translation>%1 to mark read</translation>
    </message>
    <message id="inbox_reset.plan.breakdown_trash">
        <source>%1 to trash</source>
        <translation>%1 to trash</translation>
    </message>
    <message id="inbox_reset.plan.discard_action">
        <source>Discard Plan</source>
        <translation>Discard Plan</translation>
    </message>
    <message id="inbox_reset.plan.discard_body" numerus="yes">
        <source>Your plan holds %1 changes that have not been applied. They will be lost.</source>
        <translation>
            <numerusform>Your plan holds %1 change that has not been applied. It will be lost.</numerusform>
            <numerusform>Your plan holds %1 changes that have not been applied. They will be lost.</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.plan.discard_title">
        <source>Discard plan?</source>
        <translation>Discard plan?</translation>
    </message>
    <message id="inbox_reset.plan.keep_reviewing">
        <source>Keep Reviewing</source>
        <translation>Keep Reviewing</translation>
    </message>
    <message id="inbox_reset.plan.staged" numerus="yes">
        <source>%1 changes staged</source>
        <translation>
            <numerusform>%1 change staged</numerusform>
            <numerusform>%1 changes staged</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.receipt.title">
        <source>Inbox Reset receipt</source>
        <translation>Inbox Reset receipt</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.body">
        <source>The record of the last Inbox Reset could not be read safely, so it cannot be undone from here. Look at the file, check your mailbox in Mail Host, then move the file aside to continue.</source>
        <translation>The record of the last Inbox Reset could not be read safely, so it cannot be undone from here. Look at the file, check your mailbox in Mail Host, then move the file aside to continue.</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.checked_mail">
        <source>I Checked Mail Host</source>
        <translation>I Checked Mail Host</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.confirm_action">
        <source>Move Aside</source>
        <translation>Move Aside</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.confirm_body">
        <source>The damaged record is kept beside the journal under a new name. The last Inbox Reset can no longer be undone from Quorvane.</source>
        <translation>The damaged record is kept beside the journal under a new name. The last Inbox Reset can no longer be undone from Quorvane.</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.confirm_title">
        <source>Move the damaged record aside?</source>
        <translation>Move the damaged record aside?</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.reveal">
        <source>Show File</source>
        <translation>Show File</translation>
    </message>
    <message id="inbox_reset.recovery_damaged.title">
        <source>The Inbox Reset record is damaged</source>
        <translation>The Inbox Reset record is damaged</translation>
    </message>
    <message id="inbox_reset.scope.truncated" numerus="yes">
        <source>Only the newest %1 messages were scanned. Scan again after this plan to continue.</source>
        <translation>
            <numerusform>Only the newest %1 message was scanned. Scan again after this plan to continue.</numerusform>
            <numerusform>Only the newest %1 messages were scanned. Scan again after this plan to continue.</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.scope.omitted" numerus="yes">
        <source>%1 messages were left out because they could not be read safely.</source>
        <translation>
            <numerusform>%1 message was left out because it could not be read safely.</numerusform>
            <numerusform>%1 messages were left out because they could not be read safely.</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.action.archive_description">
        <source>Archive moves messages out of the inbox into the account's archive; nothing is deleted.</source>
        <translation>Archive moves messages out of the inbox into the account's archive; nothing is deleted.</translation>
    </message>
    <message id="inbox_reset.automatic.title" numerus="yes">
        <source>%1 actions proposed from your earlier choices</source>
        <translation>
            <numerusform>%1 action proposed from your earlier choices</numerusform>
            <numerusform>%1 actions proposed from your earlier choices</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.automatic.body">
        <source>Proposed because you chose the same for these senders before. Nothing happens until you review and apply.</source>
        <translation>Proposed because you chose the same for these senders before. Nothing happens until you review and apply.</translation>
    </message>
    <message id="inbox_reset.automatic.clear">
        <source>Clear proposals</source>
        <translation>Clear proposals</translation>
    </message>
    <message id="inbox_reset.automatic.badge">
        <source>Suggested</source>
        <translation>Suggested</translation>
    </message>
    <message id="inbox_reset.filter.accessibility">
        <source>Filter the messages</source>
        <translation>Filter the messages</translation>
    </message>
    <message id="inbox_reset.filter.selected">
        <source>Selected</source>
        <translation>Selected</translation>
    </message>
    <message id="inbox_reset.filter.empty">
        <source>No messages match this filter</source>
        <translation>No messages match this filter</translation>
    </message>
    <message id="inbox_reset.sender.from">
        <source>From %1</source>
        <translation>From %1</translation>
    </message>
    <message id="inbox_reset.sender.shown" numerus="yes">
        <source>%1 messages shown</source>
        <translation>
            <numerusform>%1 message shown</numerusform>
            <numerusform>%1 messages shown</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.sender.section_shown" numerus="yes">
        <source>%1 of %2 messages shown here</source>
        <translation>
            <numerusform>%1 of %2 message shown here</numerusform>
            <numerusform>%1 of %2 messages shown here</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.sender.undo_action">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="inbox_reset.sender.undo_action_help">
        <source>Return this sender's shown messages to unreviewed</source>
        <translation>Return this sender's shown messages to unreviewed</translation>
    </message>
    <message id="inbox_reset.sender.keep_all">
        <source>Keep all</source>
        <translation>Keep all</translation>
    </message>
    <message id="inbox_reset.sender.keep_all_help">
        <source>Keep every shown message of this sender as it is</source>
        <translation>Keep every shown message of this sender as it is</translation>
    </message>
    <message id="inbox_reset.sender.archive_shown">
        <source>Archive %1</source>
        <translation>Archive %1</translation>
    </message>
    <message id="inbox_reset.sender.archive_all_help">
        <source>Archive every shown message of this sender</source>
        <translation>Archive every shown message of this sender</translation>
    </message>
    <message id="inbox_reset.sender.more_actions">
        <source>More actions</source>
        <translation>More actions</translation>
    </message>
    <message id="inbox_reset.sender.forget_suggestion">
        <source>Forget suggestion</source>
        <translation>Forget suggestion</translation>
    </message>
    <message id="inbox_reset.sender.forget_suggestion_help">
        <source>Stop proposing an action for this sender; your own choices stay</source>
        <translation>Stop proposing an action for this sender; your own choices stay</translation>
    </message>
    <message id="inbox_reset.sender.trash_shown">
        <source>Move %1 to Trash</source>
        <translation>Move %1 to Trash</translation>
    </message>
    <message id="inbox_reset.sender.trash_section">
        <source>Move %1 shown here to Trash</source>
        <translation>Move %1 shown here to Trash</translation>
    </message>
    <message id="inbox_reset.sender.trash_all_sender">
        <source>Move all %1 from this sender to Trash</source>
        <translation>Move all %1 from this sender to Trash</translation>
    </message>
    <message id="inbox_reset.sender.trash_all_sender_help">
        <source>Also the sender's messages in other lanes or hidden by the filter</source>
        <translation>Also the sender's messages in other lanes or hidden by the filter</translation>
    </message>
    <message id="inbox_reset.action.staged">
        <source>Staged: %1</source>
        <translation>Staged: %1</translation>
    </message>
    <message id="inbox_reset.action.suggested">
        <source>Suggested: %1</source>
        <translation>Suggested: %1</translation>
    </message>
    <message id="inbox_reset.action.count">
        <source>%1 ×%2</source>
        <translation>%1 ×%2</translation>
    </message>
    <message id="inbox_reset.action.choose">
        <source>Choose</source>
        <translation>Choose</translation>
    </message>
    <message id="inbox_reset.action.choose_accessibility">
        <source>Action for %1</source>
        <translation>Action for %1</translation>
    </message>
    <message id="inbox_reset.action.choose_help">
        <source>Choose what happens to this message</source>
        <translation>Choose what happens to this message</translation>
    </message>
    <message id="inbox_reset.staged.badge">
        <source>Staged</source>
        <translation>Staged</translation>
    </message>
    <message id="inbox_reset.reviewed.badge">
        <source>Reviewed</source>
        <translation>Reviewed</translation>
    </message>
    <message id="inbox_reset.reviewed.keep">
        <source>Reviewed and kept</source>
        <translation>Reviewed and kept</translation>
    </message>
    <message id="inbox_reset.reviewed.keep_action">
        <source>Kept</source>
        <translation>Kept</translation>
    </message>
    <message id="inbox_reset.reviewed.keep_count">
        <source>%1 kept</source>
        <translation>%1 kept</translation>
    </message>
    <message id="inbox_reset.message.read">
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message id="inbox_reset.message.unread">
        <source>Unread</source>
        <translation>Unread</translation>
    </message>
    <message id="inbox_reset.message.flagged">
        <source>Flagged</source>
        <translation>Flagged</translation>
    </message>
    <message id="inbox_reset.open_in_mail">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="inbox_reset.open_in_mail_help">
        <source>Show this message in Mail Host</source>
        <translation>Show this message in Mail Host</translation>
    </message>
    <message id="inbox_reset.open_message_accessibility">
        <source>Open %1 in Mail Host</source>
        <translation>Open %1 in Mail Host</translation>
    </message>
    <message id="inbox_reset.scan.body">
        <source>Reading sender, subject and date of the newest messages. Message bodies are not read.</source>
        <translation>Reading sender, subject and date of the newest messages. Message bodies are not read.</translation>
    </message>
    <message id="inbox_reset.scan.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="inbox_reset.scan.cancel_help">
        <source>Stop reading the mailbox</source>
        <translation>Stop reading the mailbox</translation>
    </message>
    <message id="inbox_reset.scan.title">
        <source>Scanning your inbox</source>
        <translation>Scanning your inbox</translation>
    </message>
    <message id="inbox_reset.selection.check_again">
        <source>Check Again</source>
        <translation>Check Again</translation>
    </message>
    <message id="inbox_reset.selection.checking">
        <source>Checking the mailbox in Mail Host…</source>
        <translation>Checking the mailbox in Mail Host…</translation>
    </message>
    <message id="inbox_reset.selection.open_mail">
        <source>Open Mail Host</source>
        <translation>Open Mail Host</translation>
    </message>
    <message id="inbox_reset.selection.ready">
        <source>Ready to scan %1</source>
        <translation>Ready to scan %1</translation>
    </message>
    <message id="inbox_reset.start.body">
        <source>Quorvane reads the newest messages of one mailbox and proposes what to archive, mark read or move. Nothing changes until you apply the plan.</source>
        <translation>Quorvane reads the newest messages of one mailbox and proposes what to archive, mark read or move. Nothing changes until you apply the plan.</translation>
    </message>
    <message id="inbox_reset.start.current_view_body">
        <source>Inbox Reset reads the mailbox selected in Mail Host.</source>
        <translation>Inbox Reset reads the mailbox selected in Mail Host.</translation>
    </message>
    <message id="inbox_reset.start.current_view_title">
        <source>No mailbox can be read</source>
        <translation>No mailbox can be read</translation>
    </message>
    <message id="inbox_reset.start.limit" numerus="yes">
        <source>At most %1 messages per scan</source>
        <translation>
            <numerusform>At most %1 message per scan</numerusform>
            <numerusform>At most %1 messages per scan</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.start.metadata_body">
        <source>Only sender, subject, date and flags are read; message bodies stay in Mail Host.</source>
        <translation>Only sender, subject, date and flags are read; message bodies stay in Mail Host.</translation>
    </message>
    <message id="inbox_reset.start.metadata_title">
        <source>Metadata only</source>
        <translation>Metadata only</translation>
    </message>
    <message id="inbox_reset.start.reversible_body">
        <source>Every applied change is recorded and can be undone from the receipt.</source>
        <translation>Every applied change is recorded and can be undone from the receipt.</translation>
    </message>
    <message id="inbox_reset.start.reversible_title">
        <source>Reversible</source>
        <translation>Reversible</translation>
    </message>
    <message id="inbox_reset.start.scan">
        <source>Scan Inbox</source>
        <translation>Scan Inbox</translation>
    </message>
    <message id="inbox_reset.start.scan_help">
        <source>Read the selected mailbox and propose a plan</source>
        <translation>Read the selected mailbox and propose a plan</translation>
    </message>
    <message id="inbox_reset.start.title">
        <source>Reset your inbox</source>
        <translation>Reset your inbox</translation>
    </message>
    <message id="inbox_reset.subtitle">
        <source>Sort the newest mail in one pass</source>
        <translation>Sort the newest mail in one pass</translation>
    </message>
    <message id="inbox_reset.title">
        <source>Inbox Reset</source>
        <translation>Inbox Reset</translation>
    </message>
    <message id="inbox_reset.undo.body">
        <source>Quorvane is putting the changed messages back in Mail Host.</source>
        <translation>Quorvane is putting the changed messages back in Mail Host.</translation>
    </message>
    <message id="inbox_reset.undo.complete_title">
        <source>Changes undone</source>
        <translation>Changes undone</translation>
    </message>
    <message id="inbox_reset.undo.title">
        <source>Undoing changes</source>
        <translation>Undoing changes</translation>
    </message>
    <message id="inbox_reset.verify.body">
        <source>Quorvane is checking in Mail Host which changes took effect.</source>
        <translation>Quorvane is checking in Mail Host which changes took effect.</translation>
    </message>
    <message id="inbox_reset.verify.title">
        <source>Checking the changes</source>
        <translation>Checking the changes</translation>
    </message>
    <message id="inbox_reset.message.unknown_sender">
        <source>Unknown sender</source>
        <translation>Unknown sender</translation>
    </message>
    <message id="inbox_reset.message.no_subject">
        <source>(No subject)</source>
        <translation>(No subject)</translation>
    </message>
    <message id="inbox_reset.receipt.verify_again">
        <source>Verify Again</source>
        <translation>Verify Again</translation>
    </message>
    <message id="inbox_reset.receipt.verify_again_help">
        <source>Ask Mail Host again where the moved messages are</source>
        <translation>Ask Mail Host again where the moved messages are</translation>
    </message>
    <message id="inbox_reset.receipt.undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="inbox_reset.receipt.undo_help">
        <source>Put the changed messages back where they were</source>
        <translation>Put the changed messages back where they were</translation>
    </message>
    <message id="inbox_reset.receipt.keep_changes">
        <source>Keep Changes</source>
        <translation>Keep Changes</translation>
    </message>
    <message id="inbox_reset.receipt.keep_changes_help">
        <source>Keep the changes as they are and close this receipt</source>
        <translation>Keep the changes as they are and close this receipt</translation>
    </message>
    <message id="inbox_reset.receipt.finish">
        <source>Finish</source>
        <translation>Finish</translation>
    </message>
    <message id="inbox_reset.receipt.finish_help">
        <source>Keep the changes and remember your choices</source>
        <translation>Keep the changes and remember your choices</translation>
    </message>
    <message id="inbox_reset.receipt.rescan">
        <source>Scan Again</source>
        <translation>Scan Again</translation>
    </message>
    <message id="inbox_reset.receipt.saving">
        <source>Saving…</source>
        <translation>Saving…</translation>
    </message>
    <message id="menu.request_access">
        <source>Allow Access to Mail…</source>
        <translation>Allow Access to Mail…</translation>
    </message>
    <message id="inbox_reset.error.dismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="inbox_reset.action.keep">
        <source>Keep</source>
        <translation>Keep</translation>
    </message>
    <message id="inbox_reset.action.archive">
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message id="inbox_reset.action.archive_read">
        <source>Archive and Mark Read</source>
        <translation>Archive and Mark Read</translation>
    </message>
    <message id="inbox_reset.action.mark_read">
        <source>Mark Read</source>
        <translation>Mark Read</translation>
    </message>
    <message id="inbox_reset.action.junk">
        <source>Junk</source>
        <translation>Junk</translation>
    </message>
    <message id="inbox_reset.action.trash">
        <source>Trash</source>
        <translation>Trash</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.title">
        <source>Keep your inbox clean</source>
        <translation>Keep your inbox clean</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.body">
        <source>When you apply a plan, Quorvane remembers what you did with each sender and proposes the same next time. Forget a sender to stop that.</source>
        <translation>When you apply a plan, Quorvane remembers what you did with each sender and proposes the same next time. Forget a sender to stop that.</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.safety">
        <source>Proposals are only staged; nothing changes until you apply</source>
        <translation>Proposals are only staged; nothing changes until you apply</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.empty_title">
        <source>No remembered senders yet</source>
        <translation>No remembered senders yet</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.empty_body">
        <source>Clean your inbox once and the senders you sort are remembered here.</source>
        <translation>Clean your inbox once and the senders you sort are remembered here.</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.start">
        <source>Start Cleaning</source>
        <translation>Start Cleaning</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.count" numerus="yes">
        <source>%1 remembered senders</source>
        <translation>
            <numerusform>%1 remembered sender</numerusform>
            <numerusform>%1 remembered senders</numerusform>
        </translation>
    </message>
    <message id="inbox_cleanup.keep_clean.clear_all">
        <source>Forget All</source>
        <translation>Forget All</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.forget">
        <source>Forget</source>
        <translation>Forget</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.clear_all_confirm_title">
        <source>Forget all remembered senders?</source>
        <translation>Forget all remembered senders?</translation>
    </message>
    <message id="inbox_cleanup.keep_clean.clear_all_confirm_body" numerus="yes">
        <source>The choices for %1 senders will be forgotten. Later scans will not propose them again.</source>
        <translation>
            <numerusform>The choice for %1 sender will be forgotten. Later scans will not propose it again.</numerusform>
            <numerusform>The choices for %1 senders will be forgotten. Later scans will not propose them again.</numerusform>
        </translation>
    </message>
    <message id="inbox_cleanup.review.title">
        <source>Review what was filtered</source>
        <translation>Review what was filtered</translation>
    </message>
    <message id="inbox_cleanup.review.body">
        <source>Every Inbox Reset run is recorded here with what it did, so nothing moves out of sight unnoticed.</source>
        <translation>Every Inbox Reset run is recorded here with what it did, so nothing moves out of sight unnoticed.</translation>
    </message>
    <message id="inbox_cleanup.review.empty_title">
        <source>Nothing filtered yet</source>
        <translation>Nothing filtered yet</translation>
    </message>
    <message id="inbox_cleanup.review.empty_body">
        <source>Runs of Inbox Reset will be listed here.</source>
        <translation>Runs of Inbox Reset will be listed here.</translation>
    </message>
    <message id="inbox_cleanup.review.clean_now">
        <source>Clean Now</source>
        <translation>Clean Now</translation>
    </message>
    <message id="inbox_reset.plan.no_changes">
        <source>No changes staged</source>
        <translation>No changes staged</translation>
    </message>
    <message id="inbox_reset.reviewed.summary">
        <source>%1 reviewed and kept</source>
        <translation>%1 reviewed and kept</translation>
    </message>
    <message id="inbox_reset.plan.review" numerus="yes">
        <source>Review %1 changes</source>
        <translation>
            <numerusform>Review %1 change</numerusform>
            <numerusform>Review %1 changes</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.plan.review_help">
        <source>See every change before anything happens in Mail Host</source>
        <translation>See every change before anything happens in Mail Host</translation>
    </message>
    <message id="inbox_reset.plan.apply" numerus="yes">
        <source>Apply %1 changes</source>
        <translation>
            <numerusform>Apply %1 change</numerusform>
            <numerusform>Apply %1 changes</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.plan.title">
        <source>Review your plan</source>
        <translation>Review your plan</translation>
    </message>
    <message id="inbox_reset.plan.body">
        <source>These changes will be made in Mail Host, one message at a time. Messages you keep are not listed.</source>
        <translation>These changes will be made in Mail Host, one message at a time. Messages you keep are not listed.</translation>
    </message>
    <message id="inbox_reset.plan.list_title">
        <source>Messages that will change</source>
        <translation>Messages that will change</translation>
    </message>
    <message id="inbox_reset.plan.reversible_note">
        <source>You can undo the whole run from the receipt.</source>
        <translation>You can undo the whole run from the receipt.</translation>
    </message>
    <message id="inbox_reset.undo.restored">
        <source>Restored</source>
        <translation>Restored</translation>
    </message>
    <message id="inbox_reset.undo.skipped">
        <source>Skipped</source>
        <translation>Skipped</translation>
    </message>
    <message id="inbox_reset.undo.skipped_title">
        <source>Not restored</source>
        <translation>Not restored</translation>
    </message>
    <message id="inbox_reset.undo.skipped_generic">
        <source>This message could not be put back.</source>
        <translation>This message could not be put back.</translation>
    </message>
    <message id="inbox_reset.undo.summary">
        <source>%1 restored · %2 skipped</source>
        <translation>%1 restored · %2 skipped</translation>
    </message>
    <message id="inbox_reset.receipt.confirmed_title">
        <source>Done and confirmed</source>
        <translation>Done and confirmed</translation>
    </message>
    <message id="inbox_reset.receipt.accepted_title">
        <source>Accepted by Mail Host</source>
        <translation>Accepted by Mail Host</translation>
    </message>
    <message id="inbox_reset.receipt.accepted_action">
        <source>%1 — accepted, new place not confirmed</source>
        <translation>%1 — accepted, new place not confirmed</translation>
    </message>
    <message id="inbox_reset.receipt.unverified_title">
        <source>Could not be confirmed</source>
        <translation>Could not be confirmed</translation>
    </message>
    <message id="inbox_reset.receipt.unverified_generic">
        <source>Mail Host did not confirm this change.</source>
        <translation>Mail Host did not confirm this change.</translation>
    </message>
    <message id="inbox_reset.receipt.skipped_title">
        <source>Skipped</source>
        <translation>Skipped</translation>
    </message>
    <message id="inbox_reset.receipt.skipped_generic">
        <source>This message was left as it was.</source>
        <translation>This message was left as it was.</translation>
    </message>
    <message id="inbox_reset.receipt.verify_title">
        <source>Needs verification</source>
        <translation>Needs verification</translation>
    </message>
    <message id="inbox_reset.receipt.verify_action">
        <source>%1 — not known whether it happened</source>
        <translation>%1 — not known whether it happened</translation>
    </message>
    <message id="inbox_reset.receipt.attention_title">
        <source>Some changes need your attention</source>
        <translation>Some changes need your attention</translation>
    </message>
    <message id="inbox_reset.receipt.nothing_applied">
        <source>Nothing was changed</source>
        <translation>Nothing was changed</translation>
    </message>
    <message id="inbox_reset.receipt.partial_title">
        <source>Some changes were made</source>
        <translation>Some changes were made</translation>
    </message>
    <message id="inbox_reset.receipt.applied">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="inbox_reset.receipt.accepted">
        <source>Accepted</source>
        <translation>Accepted</translation>
    </message>
    <message id="inbox_reset.receipt.unchanged">
        <source>Unchanged</source>
        <translation>Unchanged</translation>
    </message>
    <message id="inbox_reset.receipt.unverified">
        <source>Unconfirmed</source>
        <translation>Unconfirmed</translation>
    </message>
    <message id="inbox_reset.receipt.skipped">
        <source>Skipped</source>
        <translation>Skipped</translation>
    </message>
    <message id="inbox_reset.receipt.inspection_title">
        <source>What was read</source>
        <translation>What was read</translation>
    </message>
    <message id="inbox_reset.receipt.inspected" numerus="yes">
        <source>%1 messages inspected by their headers</source>
        <translation>
            <numerusform>%1 message inspected by its headers</numerusform>
            <numerusform>%1 messages inspected by their headers</numerusform>
        </translation>
    </message>
    <message id="inbox_reset.receipt.bodies_opened">
        <source>No message bodies were opened</source>
        <translation>No message bodies were opened</translation>
    </message>
    <message id="inbox_reset.receipt.accepted_recovery_body">
        <source>Mail Host accepted these changes, but where the messages went is not confirmed yet.</source>
        <translation>Mail Host accepted these changes, but where the messages went is not confirmed yet.</translation>
    </message>
    <message id="inbox_reset.receipt.pending_undo_body">
        <source>A previous run can still be undone or kept.</source>
        <translation>A previous run can still be undone or kept.</translation>
    </message>
</context>
</TS>
