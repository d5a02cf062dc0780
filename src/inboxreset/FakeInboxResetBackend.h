#pragma once

// A scriptable Inbox Reset backend for tests: per call an answer, a failure or a delay, and
// a record of every call. Thread-safe; the service calls it on its worker.

#include "inboxreset/InboxResetBackend.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

class FakeInboxResetBackend : public std::enable_shared_from_this<FakeInboxResetBackend> {
public:
    // One scripted answer of applyBatch. Without rows and error the batch succeeds: every
    // move lands in a mailbox named after its action, a mark-read stays where it is.
    struct ApplyStep {
        std::optional<QList<InboxResetBackendMutation>> rows;
        std::exception_ptr error;
        std::chrono::milliseconds delay{0};
        // Runs when the call starts (a test cancels or quits here).
        std::function<void()> onCall;
    };
    struct Call {
        QString operation; // "scope", "scan", "applyBatch", "undoBatch", "verifyBatch", "open"
        qint64 limit = 0;
        std::optional<InboxResetMailboxScope> expectedScope;
        QList<InboxResetDecision> decisions;
        QList<InboxResetUndoItem> items;
        std::optional<InboxResetMessage> message; // open
    };

    // The steps of the next applyBatch calls, in order; later calls succeed.
    void queueApply(ApplyStep step);
    // The same for undoBatch (unscripted: each item back at its original message) and
    // verifyBatch (unscripted: each item found where it says it is).
    void queueUndo(ApplyStep step);
    void queueVerify(ApplyStep step);
    // The same for open (rows are ignored; unscripted: the message is shown).
    void queueOpen(ApplyStep step);
    void setScan(std::function<InboxResetSnapshot(qint64, std::optional<InboxResetMailboxScope>)> scan);
    void setScope(std::function<InboxResetMailboxScope()> scope);

    QList<Call> calls() const;
    qsizetype callCount(const QString& operation) const;

    static InboxResetBackendMutation succeeded(const InboxResetDecision& decision);

    InboxResetBackend backend();

private:
    QCoro::Task<QList<InboxResetBackendMutation>> apply(QList<InboxResetDecision> decisions);
    QCoro::Task<void> open(InboxResetMessage message);
    QCoro::Task<QList<InboxResetBackendMutation>> answerItems(QString operation, QList<InboxResetUndoItem> items);
    void record(Call call);
    ApplyStep nextStep(QList<ApplyStep>& queue);
    static QCoro::Task<void> play(ApplyStep step);

    mutable std::mutex m_mutex;
    QList<ApplyStep> m_steps;
    QList<ApplyStep> m_undoSteps;
    QList<ApplyStep> m_verifySteps;
    QList<ApplyStep> m_openSteps;
    std::function<InboxResetSnapshot(qint64, std::optional<InboxResetMailboxScope>)> m_scan;
    std::function<InboxResetMailboxScope()> m_scope;
    QList<Call> m_calls;
};

} // namespace quorvane
