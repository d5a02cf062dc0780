#pragma once

// The one door from the Inbox Reset service to the mail program: six asynchronous
// operations, each of which may fail. The live backend binds them to the mail bridge; tests
// install the scriptable fake (FakeInboxResetBackend.h).

#include "mail/inboxreset/InboxResetRecords.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvane {

struct InboxResetBackend {
    std::function<QCoro::Task<InboxResetMailboxScope>()> scope;
    std::function<QCoro::Task<InboxResetSnapshot>(qint64 limit, std::optional<InboxResetMailboxScope> expected)> scan;
    // Throws InboxResetBackendError::mailNotRunning only when nothing was sent.
    std::function<QCoro::Task<QList<InboxResetBackendMutation>>(QList<InboxResetDecision>)> applyBatch;
    std::function<QCoro::Task<QList<InboxResetBackendMutation>>(QList<InboxResetUndoItem>)> undoBatch;
    // Never throws.
    std::function<QCoro::Task<QList<InboxResetBackendMutation>>(QList<InboxResetUndoItem>)> verifyBatch;
    std::function<QCoro::Task<void>(InboxResetMessage)> open;

    // Arguments and answers pass through unchanged.
    static InboxResetBackend live();
};

} // namespace quorvane
