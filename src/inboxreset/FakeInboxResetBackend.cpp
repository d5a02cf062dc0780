/*
 * Plays scripted answers in place of the mail program and keeps a list of what it was asked. The
 * queue functions add steps; a batch call or an open records itself, takes the next step from its
 * own queue, plays it, and then answers with the step's rows or with a success built from its
 * arguments. Scope and scan have no steps: they answer from a function the test installs. One
 * mutex guards the queues, the functions and the call list, and it is held neither across a wait
 * nor while a test's function runs.
 */
#include "inboxreset/FakeInboxResetBackend.h"

#include "foundation/Cancellation.h"

namespace quorvane {

void FakeInboxResetBackend::queueApply(ApplyStep step)
{
    std::lock_guard lock(m_mutex);
    m_steps << std::move(step);
}

void FakeInboxResetBackend::queueUndo(ApplyStep step)
{
    std::lock_guard lock(m_mutex);
    m_undoSteps << std::move(step);
}

void FakeInboxResetBackend::queueVerify(ApplyStep step)
{
    std::lock_guard lock(m_mutex);
    m_verifySteps << std::move(step);
}

void FakeInboxResetBackend::queueOpen(ApplyStep step)
{
    std::lock_guard lock(m_mutex);
    m_openSteps << std::move(step);
}

// An empty queue gives a default step, with no hook, delay, error or rows, so an unscripted call
// goes straight on to its built-in success.
FakeInboxResetBackend::ApplyStep FakeInboxResetBackend::nextStep(QList<ApplyStep>& queue)
{
    std::lock_guard lock(m_mutex);
    return queue.isEmpty() ? ApplyStep{} : queue.takeFirst();
}

// What every scripted call does before it answers: the test's hook, the delay, the failure.
QCoro::Task<void> FakeInboxResetBackend::play(ApplyStep step)
{
    // The hook runs on the caller's side of the delay, so whatever it changes is in place before
    // the wait begins.
    if (step.onCall)
        step.onCall();
    if (step.delay.count() > 0)
        co_await sleepFor(step.delay);
    // The callers wait for this task before they look at the rows, so a step with both an error
    // and rows fails and its rows are never returned.
    if (step.error)
        std::rethrow_exception(step.error);
}

QCoro::Task<void> FakeInboxResetBackend::open(InboxResetMessage message)
{
    // Recorded before the step is played, so a call that then fails still shows up in calls().
    record({QStringLiteral("open"), 0, std::nullopt, {}, {}, message});
    const ApplyStep step = nextStep(m_openSteps);
    QCoro::Task<void> playing = play(step);
    co_await std::move(playing);
}

void FakeInboxResetBackend::setScan(std::function<InboxResetSnapshot(qint64, std::optional<InboxResetMailboxScope>)> scan)
{
    std::lock_guard lock(m_mutex);
    m_scan = std::move(scan);
}

void FakeInboxResetBackend::setScope(std::function<InboxResetMailboxScope()> scope)
{
    std::lock_guard lock(m_mutex);
    m_scope = std::move(scope);
}

QList<FakeInboxResetBackend::Call> FakeInboxResetBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

qsizetype FakeInboxResetBackend::callCount(const QString& operation) const
{
    std::lock_guard lock(m_mutex);
    return std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.operation == operation; });
}

void FakeInboxResetBackend::record(Call call)
{
    std::lock_guard lock(m_mutex);
    m_calls << std::move(call);
}

// Keeps the account and the message ID and changes only the place, as a real move would: library
// ID 42 with the trash action becomes 10042 in "Trash", and a moving action other than junk or
// trash goes to "Archive".
InboxResetBackendMutation FakeInboxResetBackend::succeeded(const InboxResetDecision& d)
{
    InboxResetMessageLocator current = d.message.id();
    if (inboxResetActionMoves(d.action)) {
        current.mailboxName = d.action == InboxResetAction::junk    ? QStringLiteral("Junk")
                              : d.action == InboxResetAction::trash ? QStringLiteral("Trash")
                                                                     : QStringLiteral("Archive");
        current.libraryID += 10000;
    }
    return {d.message.id(), current, std::nullopt, std::nullopt};
}

QCoro::Task<QList<InboxResetBackendMutation>> FakeInboxResetBackend::apply(QList<InboxResetDecision> decisions)
{
    record({QStringLiteral("applyBatch"), 0, std::nullopt, decisions, {}});
    const ApplyStep step = nextStep(m_steps);
    QCoro::Task<void> playing = play(step);
    co_await std::move(playing);
    // Scripted rows go back as they are, unmatched against the decisions. An empty list is an
    // answer too: it returns no rows, while unset rows lead to the built-in success.
    if (step.rows)
        co_return *step.rows;
    QList<InboxResetBackendMutation> rows;
    for (const InboxResetDecision& d : decisions)
        rows << succeeded(d);
    co_return rows;
}

QCoro::Task<QList<InboxResetBackendMutation>> FakeInboxResetBackend::answerItems(QString operation,
                                                                               QList<InboxResetUndoItem> items)
{
    record({operation, 0, std::nullopt, {}, items});
    // The operation's name chooses both the queue and the default answer; any name but "undoBatch"
    // is handled as a verification.
    const bool undo = operation == QLatin1String("undoBatch");
    const ApplyStep step = nextStep(undo ? m_undoSteps : m_verifySteps);
    QCoro::Task<void> playing = play(step);
    co_await std::move(playing);
    if (step.rows)
        co_return *step.rows;
    QList<InboxResetBackendMutation> rows;
    // Each row starts from where the item is now. An undo ends at the original message's locator,
    // a verification at the same place it started from.
    for (const InboxResetUndoItem& item : items)
        rows << InboxResetBackendMutation{item.currentLocator,
                                          undo ? item.originalMessage.id() : item.currentLocator, std::nullopt,
                                          std::nullopt};
    co_return rows;
}

// The fake must already be owned by a shared_ptr, or shared_from_this() throws.
InboxResetBackend FakeInboxResetBackend::backend()
{
    // The backend holds the fake alive for as long as a service uses it.
    std::shared_ptr<FakeInboxResetBackend> self = shared_from_this();
    InboxResetBackend b;
    // A lambda coroutine reads `self` from the closure, not from its own frame. The body has no
    // co_await, so it finishes before the call returns; one added here would first need a local
    // copy of `self`.
    b.scope = [self]() -> QCoro::Task<InboxResetMailboxScope> {
        self->record({QStringLiteral("scope"), 0, std::nullopt, {}, {}});
        std::function<InboxResetMailboxScope()> scope;
        {
            // Copied under the lock and called outside it, so the test's function may itself call
            // the fake without a deadlock.
            std::lock_guard lock(self->m_mutex);
            scope = self->m_scope;
        }
        co_return scope ? scope() : InboxResetMailboxScope{};
    };
    b.scan = [self](qint64 limit, std::optional<InboxResetMailboxScope> expected) -> QCoro::Task<InboxResetSnapshot> {
        self->record({QStringLiteral("scan"), limit, expected, {}, {}});
        std::function<InboxResetSnapshot(qint64, std::optional<InboxResetMailboxScope>)> scan;
        {
            std::lock_guard lock(self->m_mutex);
            scan = self->m_scan;
        }
        co_return scan ? scan(limit, expected) : InboxResetSnapshot{};
    };
    // These member coroutines hold only a plain `this`, so the backend or another owner must keep
    // the fake alive until their tasks end.
    b.applyBatch = [self](QList<InboxResetDecision> d) { return self->apply(std::move(d)); };
    b.undoBatch = [self](QList<InboxResetUndoItem> items) {
        return self->answerItems(QStringLiteral("undoBatch"), std::move(items));
    };
    b.verifyBatch = [self](QList<InboxResetUndoItem> items) {
        return self->answerItems(QStringLiteral("verifyBatch"), std::move(items));
    };
    b.open = [self](InboxResetMessage message) { return self->open(std::move(message)); };
    return b;
}

} // namespace quorvane
