#pragma once

// The one object through which Inbox Reset reads and changes the user's mail. Every
// operation runs on the service's own worker thread, one at a time between its suspensions,
// and the intent journal is read and written only there. Callers await from any thread with
// an event loop and resume on their own thread. Menus, the floating panel and the workspace
// read liveRecoveryIndicator(), which never waits for the service.

#include "foundation/Cancellation.h"
#include "foundation/SerialQueue.h"
#include "inboxreset/InboxResetBackend.h"
#include "inboxreset/InboxResetJournal.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Clock;
class FileSystem;
class NotificationCenter;

class InboxResetServiceError : public std::exception {
public:
    enum class Kind {
        mailNotRunning,
        noMessageViewer,
        noSelectedMailbox,
        unsupportedSelectedMailbox,
        scopeChanged,
        scanFailed,
        openFailed,
        messageMissing,
        messageChanged,
        pendingRecovery,
    };
    explicit InboxResetServiceError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // "inbox_reset.error.<case in snake case>".
    const char* key() const noexcept;
    QString localizedDescription() const;
    const char* what() const noexcept override { return key(); }

private:
    Kind m_kind;
};

class InboxResetService {
public:
    // (completed, total), awaited on the service's worker.
    using Progress = std::function<QCoro::Task<void>(qint64 completed, qint64 total)>;

    struct Options {
        std::optional<QString> journalPath = InboxResetJournal::liveIntentJournalURL();
        InboxResetJournalWriter journalWriter = InboxResetJournal::liveJournalWriter();
        std::shared_ptr<Clock> clock;           // the system clock when null
        FileSystem* fileSystem = nullptr;       // the real one when null
        NotificationCenter* notifications = nullptr; // the default centre when null
    };

    static constexpr qint64 scanMaximum = 150;

    // Loads the journal on the worker (first job); writes nothing.
    InboxResetService(InboxResetBackend backend, Options options);
    ~InboxResetService();
    InboxResetService(const InboxResetService&) = delete;
    InboxResetService& operator=(const InboxResetService&) = delete;

    // The application's instance over the live backend and journal; never released. Its worker
    // stops with the other serial queues in the orderly shutdown: an apply then stops before
    // its next message, and whatever it staged stays on disk for recovery.
    static InboxResetService& shared();

    // The journal's location and indicator, read from disk without the service (any thread).
    static std::optional<QString> liveIntentJournalURL() { return InboxResetJournal::liveIntentJournalURL(); }
    static InboxResetRecoveryIndicator liveRecoveryIndicator() { return InboxResetJournal::liveRecoveryIndicator(); }

    const std::optional<QString>& intentJournalURL() const { return m_journalPath; }
    QCoro::Task<bool> journalLoadedSafely();

    // Cancellation first (CancelledError, the mail program not asked); the limit clamped to
    // 1...150; the backend's errors translated to InboxResetServiceError.
    QCoro::Task<InboxResetSnapshot> scanCurrentView(qint64 limit, std::optional<InboxResetMailboxScope> expectedScope,
                                                    CancellationToken cancellation = {});
    QCoro::Task<InboxResetMailboxScope> currentMailboxScope(CancellationToken cancellation = {});

    QCoro::Task<std::optional<InboxResetUndoReceipt>> pendingRecoveryReceipt();
    QCoro::Task<void> acknowledgeAppliedReceipt(InboxResetUndoReceipt receipt);
    QCoro::Task<QString> quarantineUnsafeRecoveryJournal(QDateTime now);

    // One message per mail call, each journalled before its call and settled after it;
    // throws only pendingRecovery (before anything). Cancellation is observed before each
    // message.
    QCoro::Task<InboxResetApplyResult> apply(QList<InboxResetDecision> decisions, Progress progress = {},
                                             CancellationToken cancellation = {});

    // Asks the mail program, one candidate (an open move) at a time, where each message is
    // and settles the journal with the answer. Never throws; cancellation is observed
    // before each candidate.
    QCoro::Task<InboxResetVerificationResult> verifyRecovery(InboxResetUndoReceipt receipt, Progress progress = {},
                                                             CancellationToken cancellation = {});
    // Restores each item of the receipt, one mail call per message, marking its record
    // uncertain before the call and settling it after. Every failure ends as an outcome;
    // cancellation is observed before each message.
    QCoro::Task<InboxResetUndoResult> undo(InboxResetUndoReceipt receipt, Progress progress = {},
                                           CancellationToken cancellation = {});

    // Shows the message in the mail program. A message that cannot be identified safely
    // fails with openFailed before the mail program is asked; the mail program's not
    // running, missing and changed answers keep their names, anything else is openFailed.
    QCoro::Task<void> openInMail(InboxResetMessage message);

private:
    template <typename T>
    QCoro::Task<T> onWorker(std::function<QCoro::Task<T>()> body);
    // Resumes the awaiting coroutine on the worker (at once when already there).
    auto resumeOnWorker();

    QCoro::Task<InboxResetApplyResult> applyHere(QList<InboxResetDecision> decisions, Progress progress,
                                                 CancellationToken cancellation);
    QCoro::Task<InboxResetVerificationResult> verifyHere(InboxResetUndoReceipt receipt, Progress progress,
                                                         CancellationToken cancellation);
    QCoro::Task<InboxResetUndoResult> undoHere(InboxResetUndoReceipt receipt, Progress progress,
                                               CancellationToken cancellation);

    InboxResetBackend m_backend;
    std::optional<QString> m_journalPath;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<InboxResetJournal> m_journal; // made and used on the worker only
    // Last, so that it stops (running what is queued) before the journal goes.
    SerialQueue m_queue;
};

} // namespace quorvane
