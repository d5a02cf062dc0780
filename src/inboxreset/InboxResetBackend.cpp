/*
 * Fills the six operations with plain forwarding lambdas that keep no state and hand back the mail
 * bridge's own task, so a failure reaches whoever awaits that task and nothing is caught or
 * retried on the way.
 */
#include "inboxreset/InboxResetBackend.h"

#include "mail/InboxResetApply.h"
#include "mail/InboxResetScan.h"
#include "mail/InboxResetUndo.h"

namespace quorvane {

InboxResetBackend InboxResetBackend::live()
{
    InboxResetBackend b;
    b.scope = [] { return MailBridge::inboxResetMailboxScopeAsync(); };
    b.scan = [](qint64 limit, std::optional<InboxResetMailboxScope> expected) {
        return MailBridge::inboxResetSnapshotAsync(limit, std::move(expected));
    };
    // The lists are taken by value and moved on, so the task never refers to the caller's list.
    b.applyBatch = [](QList<InboxResetDecision> d) { return MailBridge::applyInboxResetBatchAsync(std::move(d)); };
    b.undoBatch = [](QList<InboxResetUndoItem> i) { return MailBridge::undoInboxResetBatchAsync(std::move(i)); };
    b.verifyBatch = [](QList<InboxResetUndoItem> i) { return MailBridge::verifyInboxResetMovesAsync(std::move(i)); };
    b.open = [](InboxResetMessage m) { return MailBridge::openInboxResetMessageAsync(std::move(m)); };
    return b;
}

} // namespace quorvane
