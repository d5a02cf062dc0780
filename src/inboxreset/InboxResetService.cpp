/*
 * Runs the inbox reset operations against the mail program as coroutines on one worker queue, with
 * a journal that lets an interrupted or unclear change be settled later. Public calls go through
 * onWorker, which queues a body, waits for it and brings its value or exception back in a shared
 * box. The journal is built, read and written on the worker only, so code that has awaited the
 * backend or a progress callback hops back with resumeOnWorker before touching it. apply records
 * an intent before each message is sent and gathers what changed into a receipt, which
 * verifyRecovery and undo take. Intents still in the journal make the next apply refuse to start.
 */
#include "inboxreset/InboxResetService.h"

#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/HandOver.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <QSet>

#include <algorithm>
#include <array>
#include <coroutine>

namespace quorvane {

namespace {

using Status = InboxResetApplyStatus;
using Failure = InboxResetBackendFailure;
using ServiceError = InboxResetServiceError;

// Indexed in key() by the numeric value of the error kind, so the order here must match the order
// of that enum. A new kind needs its text key at the same position.
constexpr std::array<const char*, 10> kErrorKeys{
    "inbox_reset.error.mail_not_running",  "inbox_reset.error.no_message_viewer",
    "inbox_reset.error.no_selected_mailbox", "inbox_reset.error.unsupported_selected_mailbox",
    "inbox_reset.error.scope_changed",     "inbox_reset.error.scan_failed",
    "inbox_reset.error.open_failed",       "inbox_reset.error.message_missing",
    "inbox_reset.error.message_changed",   "inbox_reset.error.pending_recovery"};

// Consecutive slices of at most `maxCount` elements; none for an empty list or a maximum
// below 1.
template <typename T>
QList<QList<T>> chunked(const QList<T>& list, qsizetype maxCount)
{
    QList<QList<T>> chunks;
    // A maximum of 0 would leave i where it is and the loop below would never end.
    if (maxCount < 1)
        return chunks;
    // mid() cuts the last slice short: 5 elements with a maximum of 2 give slices of 2, 2 and 1.
    for (qsizetype i = 0; i < list.size(); i += maxCount)
        chunks << list.mid(i, maxCount);
    return chunks;
}

// The outcome carries the locator the message had when the decision was made, not the place it
// went to; applyHere sorts by that locator at the end.
InboxResetApplyOutcome outcome(const InboxResetDecision& d, Status status, std::optional<QString> detail = {})
{
    return {d.message.id(), d.action, status, std::move(detail)};
}

// The failure's text, then Mail's own when it gave one.
QString failureDetail(std::optional<Failure> failure, const std::optional<QString>& mailText)
{
    QString text = InboxResetJournal::localizedDetail(failure);
    if (mailText && !mailText->isEmpty())
        text += u' ' + *mailText;
    return text;
}

// The two flags are neighbouring bools, so swapping them at a call still compiles: uncertain comes
// first, accepted second. `current` is where the message is believed to be now, and is the
// original place when nothing better is known.
InboxResetUndoItem undoItem(const InboxResetDecision& d, const InboxResetMessageLocator& current, bool uncertain,
                            bool accepted)
{
    return {d.message, current, d.action, uncertain, accepted};
}

// Carries one result from the worker to the waiting caller. The worker side fills value or error
// before it finishes the promise, and the caller reads them only after that, so the two never use
// the box at once.
template <typename T>
struct Box {
    // An optional of void does not exist, so a void operation gets an unused bool. The optional
    // also spares T a default constructor.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    HandBack back;
};

// Ends the caller's wait when the job that would have run the operation is dropped unrun
// (the worker stopped first).
template <typename T>
struct Finisher {
    Finisher(std::shared_ptr<QPromise<void>> promise, std::shared_ptr<Box<T>> box)
        : promise(std::move(promise))
        , box(std::move(box))
    {
    }
    // The destructor finishes the promise, so a copy would finish it a second time.
    Finisher(const Finisher&) = delete;
    Finisher& operator=(const Finisher&) = delete;

    std::shared_ptr<QPromise<void>> promise;
    std::shared_ptr<Box<T>> box;
    // True until the queued job starts; from then on runDetached is the one that ends the wait.
    bool armed = true;
    ~Finisher()
    {
        if (!armed)
            return;
        // The error has to be in the box before finish(), because finishing wakes the waiter,
        // which reads the box at once.
        box->error = std::make_exception_ptr(SerialQueueStopped(QStringLiteral("inbox reset")));
        box->back.done();
        promise->finish();
    }
};

// Nobody awaits the task this returns, so no exception may leave it: each one is stored in the box
// and rethrown by onWorker. The arguments are taken by value so that they live in the coroutine
// frame; body in particular must outlive the coroutine it returns, since that one may still use
// the captures.
template <typename T>
QCoro::Task<void> runDetached(std::shared_ptr<QPromise<void>> promise, std::shared_ptr<Box<T>> box,
                              std::function<QCoro::Task<T>()> body)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body();
        } else {
            T value = co_await body();
            box->value.emplace(std::move(value));
        }
    } catch (...) {
        box->error = std::current_exception();
    }
    // Reached after success and after failure alike, so the caller is woken in both cases. The box
    // must be complete by now.
    box->back.done();
    promise->finish();
}

// Awaiting this continues the coroutine on the worker. If it is already there it goes on without
// suspending, which saves a trip through the queue.
struct WorkerHop {
    SerialQueue* queue;
    bool await_ready() const noexcept { return queue->isCurrent(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Dropped when the worker has stopped: the operation then ends where it stands.
        (void)queue->async(handedOver([handle] { handle.resume(); }));
    }
    void await_resume() const noexcept {}
};

// Says whether a changed scope keeps its own error kind (reported) or is folded into scanFailed
// (plainFailure).
enum class ScopeChange { reported, plainFailure };

// The service's reading of a scan or scope failure; anything it does not name is a failed scan.
ServiceError::Kind translatedBackendError(const InboxResetBackendError& e, ScopeChange scopeChange)
{
    using K = InboxResetBackendError::Kind;
    switch (e.kind()) {
    case K::mailNotRunning: return ServiceError::Kind::mailNotRunning;
    case K::noMessageViewer: return ServiceError::Kind::noMessageViewer;
    case K::noSelectedMailbox: return ServiceError::Kind::noSelectedMailbox;
    case K::unsupportedSelectedMailbox: return ServiceError::Kind::unsupportedSelectedMailbox;
    // The one kind whose reading depends on the caller: a scan reports scopeChanged, a plain scope
    // request gives scanFailed.
    case K::scopeChanged:
        return scopeChange == ScopeChange::reported ? ServiceError::Kind::scopeChanged : ServiceError::Kind::scanFailed;
    default: return ServiceError::Kind::scanFailed;
    }
}

} // namespace

const char* InboxResetServiceError::key() const noexcept
{
    return kErrorKeys[static_cast<std::size_t>(m_kind)];
}

QString InboxResetServiceError::localizedDescription() const
{
    return tr(key());
}

InboxResetService::InboxResetService(InboxResetBackend backend, Options options)
    : m_backend(std::move(backend))
    , m_journalPath(options.journalPath)
    , m_clock(options.clock ? options.clock : std::make_shared<SystemClock>())
    , m_queue(QStringLiteral("inbox reset"))
{
    // The file system and the notification center are captured by reference below, so whatever the
    // options point to must still exist when the job runs. The path and the writer are captured by
    // value because the options end with the constructor.
    FileSystem& fileSystem = options.fileSystem ? *options.fileSystem : FileSystem::real();
    NotificationCenter& center = options.notifications ? *options.notifications : NotificationCenter::defaultCenter();
    (void)m_queue.async([this, path = options.journalPath, writer = std::move(options.journalWriter), &fileSystem,
                         &center] {
        // Made on the worker by the first job put into the queue, before a caller can have queued
        // an operation; every body relies on m_journal being set by then.
        m_journal = std::make_unique<InboxResetJournal>(path, writer, m_clock, fileSystem, center);
    });
}

InboxResetService::~InboxResetService()
{
    // Queued jobs reach the journal, the backend and the clock through `this`, so the queue is
    // stopped before the members are destroyed. The deadline bounds how long destruction waits for
    // it.
    m_queue.shutdown(QDeadlineTimer(SerialQueue::defaultDestructionBound));
}

InboxResetService& InboxResetService::shared()
{
    // Never deleted, so the destructor does not run at program exit and the reference stays valid
    // while other statics are destroyed. The static makes concurrent first calls create just one
    // instance.
    static InboxResetService* const instance = new InboxResetService(InboxResetBackend::live(), Options{});
    return *instance;
}

// The return type is deduced, so this definition must stay above the first co_await that uses it.
auto InboxResetService::resumeOnWorker()
{
    return WorkerHop{&m_queue};
}

// The task starts at the call, so the body is queued even before the caller awaits it. The worker
// is held only until the body first suspends; another queued operation may then run, so a body
// must not assume the journal stays the same across a co_await.
template <typename T>
QCoro::Task<T> InboxResetService::onWorker(std::function<QCoro::Task<T>()> body)
{
    auto box = std::make_shared<Box<T>>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // (A named future: GCC 12 may destroy a temporary awaited in place twice.)
    QFuture<void> done = promise->future();
    auto finisher = std::make_shared<Finisher<T>>(promise, box);
    (void)m_queue.async(handedOver([finisher, body = std::move(body)]() mutable {
        // Disarmed before the body starts, because runDetached now finishes the promise and the
        // destructor must not do it again.
        finisher->armed = false;
        (void)runDetached<T>(finisher->promise, finisher->box, std::move(body));
    }));
    co_await done;
    // Only after this may the box be read; it is the counterpart of back.done() on the worker
    // side.
    box->back.received();
    if (std::exception_ptr error = std::exchange(box->error, nullptr))
        std::rethrow_exception(std::move(error));
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*box->value);
}

QCoro::Task<bool> InboxResetService::journalLoadedSafely()
{
    // Even a plain question to the journal goes through the worker, where its writes happen, so it
    // cannot see a half-made change.
    return onWorker<bool>([this]() -> QCoro::Task<bool> { co_return m_journal->loadedSafely(); });
}

QCoro::Task<InboxResetSnapshot> InboxResetService::scanCurrentView(qint64 limit,
                                                                   std::optional<InboxResetMailboxScope> expectedScope,
                                                                   CancellationToken cancellation)
{
    // The outer lambda only starts an inner one that captures nothing and gets all it needs as
    // arguments. Arguments are copied into the coroutine frame, while captures live in the lambda
    // object and would be gone if that object ended before the coroutine did.
    return onWorker<InboxResetSnapshot>([this, limit, expectedScope, cancellation]() -> QCoro::Task<InboxResetSnapshot> {
        return [](InboxResetService* self, qint64 limit, std::optional<InboxResetMailboxScope> expected,
                  CancellationToken cancellation) -> QCoro::Task<InboxResetSnapshot> {
            // The token is looked at once, before the backend is asked; a cancellation during the
            // scan is not noticed here.
            cancellation.throwIfCancelled();
            std::optional<ServiceError::Kind> translated;
            try {
                // The limit is forced into 1 to scanMaximum, so 0 or a negative number scans for
                // one message and a huge number is cut to the maximum.
                InboxResetSnapshot snapshot =
                    co_await self->m_backend.scan(std::clamp<qint64>(limit, 1, scanMaximum), std::move(expected));
                co_return snapshot;
            } catch (const CancelledError&) {
                // Must come before the catch-all, which would turn a cancellation into a failed
                // scan.
                throw;
            } catch (const InboxResetBackendError& e) {
                translated = translatedBackendError(e, ScopeChange::reported);
            } catch (...) {
                translated = ServiceError::Kind::scanFailed;
            }
            // Reached only through one of the translating handlers, so translated is set: success
            // returned above and cancellation was rethrown.
            throw ServiceError(*translated);
        }(this, limit, expectedScope, cancellation);
    });
}

QCoro::Task<InboxResetMailboxScope> InboxResetService::currentMailboxScope(CancellationToken cancellation)
{
    return onWorker<InboxResetMailboxScope>([this, cancellation]() -> QCoro::Task<InboxResetMailboxScope> {
        return [](InboxResetService* self, CancellationToken cancellation) -> QCoro::Task<InboxResetMailboxScope> {
            // As in a scan, the token counts only before the backend is asked, and a cancellation
            // passes through untranslated.
            cancellation.throwIfCancelled();
            std::optional<ServiceError::Kind> translated;
            try {
                InboxResetMailboxScope scope = co_await self->m_backend.scope();
                co_return scope;
            } catch (const CancelledError&) {
                throw;
            } catch (const InboxResetBackendError& e) {
                // A scope request has nothing to compare with: a scope change is a plain failure.
                translated = translatedBackendError(e, ScopeChange::plainFailure);
            } catch (...) {
                translated = ServiceError::Kind::scanFailed;
            }
            throw ServiceError(*translated);
        }(this, cancellation);
    });
}

QCoro::Task<std::optional<InboxResetUndoReceipt>> InboxResetService::pendingRecoveryReceipt()
{
    return onWorker<std::optional<InboxResetUndoReceipt>>(
        [this]() -> QCoro::Task<std::optional<InboxResetUndoReceipt>> { co_return m_journal->pendingRecoveryReceipt(); });
}

QCoro::Task<void> InboxResetService::acknowledgeAppliedReceipt(InboxResetUndoReceipt receipt)
{
    return onWorker<void>([this, receipt = std::move(receipt)]() -> QCoro::Task<void> {
        // What the journal throws here reaches the caller unchanged; unlike backend errors,
        // journal errors are not translated into service errors.
        m_journal->acknowledgeAppliedReceipt(receipt);
        // Makes the lambda a coroutine; without it there would be no task to return.
        co_return;
    });
}

QCoro::Task<QString> InboxResetService::quarantineUnsafeRecoveryJournal(QDateTime now)
{
    return onWorker<QString>(
        [this, now]() -> QCoro::Task<QString> { co_return m_journal->quarantineUnsafeRecoveryJournal(now); });
}

QCoro::Task<void> InboxResetService::openInMail(InboxResetMessage message)
{
    return onWorker<void>([this, message = std::move(message)]() -> QCoro::Task<void> {
        return [](InboxResetService* self, InboxResetMessage message) -> QCoro::Task<void> {
            // A locator the journal holds to be invalid is refused before the backend is called,
            // with the same error as a failed opening.
            if (!InboxResetJournal::isValid(message.id()))
                throw ServiceError(ServiceError::Kind::openFailed);
            // The starting value covers every failure that is not named below, exceptions of other
            // types included.
            ServiceError::Kind translated = ServiceError::Kind::openFailed;
            try {
                QCoro::Task<void> opening = self->m_backend.open(message);
                co_await std::move(opening);
                co_return;
            } catch (const InboxResetBackendError& e) {
                using K = InboxResetBackendError::Kind;
                if (e.kind() == K::mailNotRunning)
                    translated = ServiceError::Kind::mailNotRunning;
                else if (e.kind() == K::messageMissing)
                    translated = ServiceError::Kind::messageMissing;
                else if (e.kind() == K::messageChanged)
                    translated = ServiceError::Kind::messageChanged;
            } catch (...) {
            }
            throw ServiceError(translated);
        }(this, message);
    });
}

QCoro::Task<InboxResetApplyResult> InboxResetService::apply(QList<InboxResetDecision> decisions, Progress progress,
                                                            CancellationToken cancellation)
{
    return onWorker<InboxResetApplyResult>(
        [this, decisions = std::move(decisions), progress = std::move(progress), cancellation]() {
            // This lambda is no coroutine. applyHere takes its parameters by value, so its frame
            // owns copies of the decisions and the callback across all suspensions.
            return applyHere(decisions, progress, cancellation);
        });
}

// Handles one message at a time: record the intent, send the change, then clear or update the
// record by the answer. A definite failure concerns that message only and the run goes on; an
// uncertain outcome or a failed journal write ends it. Stopping early still returns a result in
// which each decision has an outcome.
QCoro::Task<InboxResetApplyResult> InboxResetService::applyHere(QList<InboxResetDecision> decisions,
                                                                Progress progress, CancellationToken cancellation)
{
    InboxResetJournal& journal = *m_journal;
    // Intents left from earlier must be settled first, or new records would mix with unresolved
    // ones. The test precedes the one for an empty list, so an empty plan is refused as well.
    if (!journal.pendingIntents().isEmpty())
        throw ServiceError(ServiceError::Kind::pendingRecovery);
    InboxResetApplyResult result;
    if (decisions.isEmpty())
        co_return result;

    // First pass: settle what needs neither the journal nor the mail program.
    QList<InboxResetApplyOutcome> outcomes;
    // The first valid decision for a locator wins, even if it is keep: keep A followed by a move
    // of A gives kept, then skipped as a duplicate. Invalid locators are not claimed, so each of
    // them is reported as invalid.
    QSet<InboxResetMessageLocator> claimed;
    QList<InboxResetDecision> queued;
    for (const InboxResetDecision& d : decisions) {
        const InboxResetMessageLocator locator = d.message.id();
        if (!InboxResetJournal::isValid(locator)) {
            outcomes << outcome(d, Status::skipped, tr("inbox_reset.error.invalid_locator"));
        } else if (claimed.contains(locator)) {
            outcomes << outcome(d, Status::skipped, tr("inbox_reset.error.duplicate_decision"));
        } else {
            claimed.insert(locator);
            if (d.action == InboxResetAction::keep)
                outcomes << outcome(d, Status::kept);
            else
                queued << d;
        }
    }
    // One message per call, so an unclear answer leaves just one message in doubt.
    const QList<QList<InboxResetDecision>> batches = chunked(queued, 1);
    // Counts only what is sent: five decisions with one keep and one duplicate give a total of 3.
    const qint64 total = queued.size();
    QList<InboxResetUndoItem> gathered;

    auto report = [&](qint64 completed) -> QCoro::Task<void> {
        if (progress) {
            co_await progress(completed, total);
            // The callback may resume this coroutine on another thread, and the code after a
            // report uses the journal.
            co_await resumeOnWorker();
        }
    };
    // Includes `batch` itself. Callers pass i when the current message was not sent and i + 1 when
    // it already has its outcome: with four batches and an uncertain answer at i = 1, skipFrom(2)
    // marks batches 2 and 3.
    auto skipFrom = [&](qsizetype batch, const char* key) {
        for (qsizetype j = batch; j < batches.size(); ++j)
            for (const InboxResetDecision& d : batches[j])
                outcomes << outcome(d, Status::skipped, tr(key));
    };

    co_await report(0);
    for (qsizetype i = 0; i < batches.size(); ++i) {
        // Checked between messages only, so a change already sent is always followed through to
        // its record and outcome. A cancellation gives skipped outcomes, not an exception, so the
        // receipt for the earlier messages is kept.
        if (cancellation.isCancelled()) {
            skipFrom(i, "inbox_reset.error.stopped_by_user");
            break;
        }
        const InboxResetDecision d = batches[i].first();
        const InboxResetMessageLocator original = d.message.id();

        std::optional<QUuid> staged;
        try {
            staged = journal.stageIntent(d);
        } catch (const std::exception&) {
        }
        // Without a record a crash during the call would leave no trace of the change, so nothing
        // is sent.
        if (!staged) {
            skipFrom(i, "inbox_reset.error.intent_journal_failed");
            co_await report(i);
            break;
        }

        std::optional<QList<InboxResetBackendMutation>> rows;
        bool notRunning = false;
        // Only mailNotRunning proves that nothing was sent. Any other exception, a cancellation
        // included, leaves rows empty and is treated below as an uncertain outcome.
        try {
            QList<InboxResetBackendMutation> answered = co_await m_backend.applyBatch(batches[i]);
            rows = std::move(answered);
        } catch (const InboxResetBackendError& e) {
            notRunning = e.kind() == InboxResetBackendError::Kind::mailNotRunning;
        } catch (...) {
        }
        // Stands after the handlers because co_await is not allowed inside a catch block.
        co_await resumeOnWorker();

        if (notRunning) {
            // Nothing was sent: the record may go (a failed removal leaves it for recovery).
            try {
                journal.clearIntent(*staged);
            } catch (const std::exception&) {
            }
            skipFrom(i, "inbox_reset.error.mail_not_running");
            co_await report(i);
            break;
        }
        // Counts calls that came back, whatever they said, so a failed message advances the
        // progress too.
        co_await report(i + 1);

        // The answer for d's message: the first row that names it.
        std::optional<InboxResetBackendMutation> row;
        if (rows)
            for (const InboxResetBackendMutation& r : *rows)
                if (r.originalLocator == original) {
                    row = r;
                    break;
                }
        if (!row) {
            // The call failed or said nothing of the message: it may or may not have happened.
            try {
                // A failure to write is ignored because the result is the same either way: the
                // message is reported as unverified and the run stops.
                journal.updateIntent(*staged, std::nullopt, true, false);
            } catch (const std::exception&) {
            }
            outcomes << outcome(d, Status::unverified, tr("inbox_reset.error.mutation_uncertain"));
            // With no answer the original place is the best known one; the uncertain flag marks it
            // as open for verifyRecovery.
            gathered << undoItem(d, original, true, false);
            skipFrom(i + 1, "inbox_reset.error.stopped_after_uncertain");
            break;
        }

        // A reported place the journal's own loader would reject counts as unknown.
        const std::optional<InboxResetMessageLocator> reported =
            row->currentLocator && InboxResetJournal::reportedLocatorFits(d, *row->currentLocator)
                ? row->currentLocator
                : std::nullopt;
        // A copy, since the next step may set it. A row without failure whose place was rejected
        // becomes mutationUncertain and stops the run, while moveAcceptedLocatorUnknown without a
        // place stays an accepted move.
        std::optional<Failure> failure = row->failure;
        // No failure but no place either proves nothing: as uncertain as an uncertain row.
        if (!failure && !reported)
            failure = Failure::mutationUncertain;

        // What is left here are the definite failures. The record is dropped and the loop goes on
        // with the next message, as the outcome is known.
        if (failure && *failure != Failure::moveAcceptedLocatorUnknown && *failure != Failure::mutationUncertain) {
            try {
                journal.clearIntent(*staged);
            } catch (const std::exception&) {
            }
            outcomes << outcome(d, Status::skipped, failureDetail(failure, row->failureDetail));
            // A failed row that still names a fitting place goes into the receipt, so that undo
            // can act on it.
            if (reported)
                gathered << undoItem(d, *reported, false, false);
            continue;
        }

        // An empty failure equals neither value, so at most one of the two flags is true, and both
        // are false for a proven change.
        const bool uncertain = failure == Failure::mutationUncertain;
        const bool accepted = failure == Failure::moveAcceptedLocatorUnknown;
        bool recorded = true;
        try {
            journal.updateIntent(*staged, reported, uncertain, accepted);
        } catch (const std::exception&) {
            recorded = false;
        }
        // The change was sent but the journal could not note the answer, so even a clear success
        // is reported as unverified and the run stops. The item the journal itself would recover
        // is preferred, so that the receipt agrees with the record; if there is none, the original
        // place is used and marked uncertain.
        if (!recorded) {
            outcomes << outcome(d, Status::unverified,
                                tr(uncertain ? "inbox_reset.error.mutation_uncertain"
                                             : "inbox_reset.error.post_mutation_journal_failed"));
            gathered << journal.recoveryItem(*staged).value_or(undoItem(d, original, true, false));
            skipFrom(i + 1, "inbox_reset.error.stopped_after_uncertain");
            break;
        }
        if (uncertain) {
            outcomes << outcome(d, Status::unverified, failureDetail(failure, row->failureDetail));
            gathered << undoItem(d, reported.value_or(original), true, false);
            skipFrom(i + 1, "inbox_reset.error.stopped_after_uncertain");
            break;
        }
        // An accepted move whose new place is unknown does not stop the run. Its item keeps the
        // original locator and stays open for verification, while an applied one has its reported
        // place.
        outcomes << outcome(d, accepted ? Status::accepted : Status::applied);
        gathered << undoItem(d, reported.value_or(original), false, accepted);
    }

    // Plan order: by the first decision for each message, a message's outcomes as produced.
    QHash<InboxResetMessageLocator, qsizetype> first;
    // Keeps the lowest position for each locator: for A, B, A the entries are A = 0 and B = 1, and
    // the third step stores min(0, 2) = 0.
    for (qsizetype i = 0; i < decisions.size(); ++i)
        first.insert(decisions[i].message.id(), std::min(first.value(decisions[i].message.id(), i), i));
    // Must be stable to keep a message's outcomes in the order they were produced. For moves of A,
    // B and A again, the duplicate is skipped in the first pass, so the list reads A skipped, A
    // applied, B applied.
    std::stable_sort(outcomes.begin(), outcomes.end(), [&](const auto& a, const auto& b) {
        return first.value(a.messageID) < first.value(b.messageID);
    });
    result.outcomes = std::move(outcomes);
    // When every message was kept, or skipped without a reported place, there is nothing to undo
    // and the result has no receipt.
    if (!gathered.isEmpty())
        result.receipt = InboxResetUndoReceipt{QUuid::createUuid(), m_clock->now(), std::move(gathered)};
    co_return result;
}

namespace {

// Mail took the command but never said where the message went, or the outcome is unknown.
bool isOpen(const InboxResetUndoItem& item)
{
    return item.outcomeUncertain || item.commandAccepted == true;
}

qint64 openCount(const QList<InboxResetUndoItem>& items)
{
    return std::count_if(items.begin(), items.end(), isOpen);
}

// Both overloads must build the key from the same parts, the original locator and the action, or a
// receipt item would no longer find its intent in the journal.
IntentDecisionKey keyOf(const InboxResetUndoItem& item)
{
    return {item.originalMessage.id(), item.action};
}

IntentDecisionKey keyOf(const InboxResetPendingIntent& intent)
{
    return {intent.decision.message.id(), intent.decision.action};
}

// Drops every intent with this key and keeps the order of the rest; if none matches, the list
// comes back unchanged.
QList<InboxResetPendingIntent> without(const QList<InboxResetPendingIntent>& intents, const IntentDecisionKey& key)
{
    QList<InboxResetPendingIntent> kept;
    for (const InboxResetPendingIntent& intent : intents)
        if (!(keyOf(intent) == key))
            kept << intent;
    return kept;
}

// The first answer naming `locator` as where the call started from.
std::optional<InboxResetBackendMutation> answerFor(const QList<InboxResetBackendMutation>& answers,
                                                   const InboxResetMessageLocator& locator)
{
    // The caller chooses the starting point: verification passes the original locator, undo the
    // item's current one, since that is where the move back begins.
    for (const InboxResetBackendMutation& answer : answers)
        if (answer.originalLocator == locator)
            return answer;
    return std::nullopt;
}

} // namespace

QCoro::Task<InboxResetVerificationResult> InboxResetService::verifyRecovery(InboxResetUndoReceipt receipt,
                                                                          Progress progress,
                                                                          CancellationToken cancellation)
{
    return onWorker<InboxResetVerificationResult>(
        [this, receipt = std::move(receipt), progress = std::move(progress), cancellation]() {
            return verifyHere(receipt, progress, cancellation);
        });
}

// Asks the backend where each open message is and settles those it can place. A failed call or an
// unusable answer leaves that item open and the loop goes on, unlike apply and undo, which stop
// when in doubt.
QCoro::Task<InboxResetVerificationResult> InboxResetService::verifyHere(InboxResetUndoReceipt receipt,
                                                                      Progress progress,
                                                                      CancellationToken cancellation)
{
    InboxResetJournal& journal = *m_journal;
    QList<InboxResetUndoItem> candidates;
    // Only moves can be settled by finding the message. Open items with other actions stay in the
    // receipt and still count as unresolved.
    for (const InboxResetUndoItem& item : receipt.items)
        if (isOpen(item) && inboxResetActionMoves(item.action))
            candidates << item;
    if (candidates.isEmpty())
        co_return InboxResetVerificationResult{receipt, 0, openCount(receipt.items)};

    const qint64 total = candidates.size();
    auto report = [&](qint64 completed) -> QCoro::Task<void> {
        if (progress) {
            co_await progress(completed, total);
            co_await resumeOnWorker();
        }
    };

    // Both are keyed by the original locator and applied after the loop, so the receipt keeps the
    // order of its items.
    QHash<InboxResetMessageLocator, InboxResetUndoItem> replacements;
    QSet<InboxResetMessageLocator> removed;
    qint64 verified = 0;

    co_await report(0);
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        // What was settled before the cancellation is kept; the result is still built below.
        if (cancellation.isCancelled())
            break;
        const InboxResetUndoItem& candidate = candidates[k];
        const InboxResetMessageLocator original = candidate.originalMessage.id();
        QList<InboxResetBackendMutation> answers;
        // (A named list: GCC 12 cannot keep a braced temporary across the suspension.)
        const QList<InboxResetUndoItem> batch(1, candidate);
        try {
            QList<InboxResetBackendMutation> answered = co_await m_backend.verifyBatch(batch);
            answers = std::move(answered);
        } catch (...) {
        }
        co_await resumeOnWorker();

        const std::optional<InboxResetBackendMutation> answer = answerFor(answers, original);
        // The mailbox may differ, but the account and the message ID must be those of the
        // original; otherwise the answer could settle the item with another message.
        const bool settles = answer && answer->succeeded() && answer->currentLocator
            && InboxResetJournal::isValid(*answer->currentLocator)
            && answer->currentLocator->accountID == original.accountID
            && answer->currentLocator->rfcMessageID == original.rfcMessageID;
        if (settles) {
            const InboxResetMessageLocator& found = *answer->currentLocator;
            try {
                // Found in its original mailbox, the message has nothing left to undo, so both its
                // intent and its receipt item go. Found elsewhere, the move is confirmed and the
                // item stays with the new place and both open flags cleared.
                if (found.mailboxName == original.mailboxName) {
                    // Never overwrite a journal that changed on disk behind this one.
                    journal.checkAgreement();
                    journal.replacePendingIntents(without(journal.pendingIntents(), keyOf(candidate)));
                    removed.insert(original);
                } else {
                    // The journal is written first: if it throws, neither the replacement nor the
                    // count below takes effect and the item stays open.
                    journal.confirmVerifiedIntent(candidate, found);
                    InboxResetUndoItem settled = candidate;
                    settled.currentLocator = found;
                    settled.outcomeUncertain = false;
                    settled.commandAccepted = false;
                    replacements.insert(original, settled);
                }
                ++verified;
            } catch (const std::exception&) {
                // The candidate stays open for a later verification.
            }
        }
        co_await report(k + 1);
    }

    InboxResetVerificationResult result;
    // The ID and creation time are carried over, so the result stands for the same receipt with
    // fewer open items.
    result.receipt.id = receipt.id;
    result.receipt.createdAt = receipt.createdAt;
    for (const InboxResetUndoItem& item : receipt.items) {
        const InboxResetMessageLocator original = item.originalMessage.id();
        if (removed.contains(original))
            continue;
        result.receipt.items << replacements.value(original, item);
    }
    result.verifiedCount = verified;
    // Counted on the new receipt: with two open moves and one open item that is no move, settling
    // one move leaves 2 unresolved.
    result.unresolvedCount = openCount(result.receipt.items);
    co_return result;
}

QCoro::Task<InboxResetUndoResult> InboxResetService::undo(InboxResetUndoReceipt receipt, Progress progress,
                                                          CancellationToken cancellation)
{
    return onWorker<InboxResetUndoResult>(
        [this, receipt = std::move(receipt), progress = std::move(progress), cancellation]() {
            return undoHere(receipt, progress, cancellation);
        });
}

// Takes the items in receipt order, one per call. Each is first marked uncertain in the journal,
// then sent, and its intent is removed once the answer shows the message is back. Every early end
// returns the outcomes so far plus a skipped one for each item not reached.
QCoro::Task<InboxResetUndoResult> InboxResetService::undoHere(InboxResetUndoReceipt receipt, Progress progress,
                                                              CancellationToken cancellation)
{
    InboxResetJournal& journal = *m_journal;
    InboxResetUndoResult result;
    if (receipt.items.isEmpty())
        co_return result;

    const QList<QList<InboxResetUndoItem>> batches = chunked(receipt.items, 1);
    const qint64 total = batches.size();
    auto report = [&](qint64 completed) -> QCoro::Task<void> {
        if (progress) {
            co_await progress(completed, total);
            co_await resumeOnWorker();
        }
    };
    auto skipFrom = [&](qsizetype batch, const char* key) {
        for (qsizetype j = batch; j < batches.size(); ++j)
            for (const InboxResetUndoItem& item : batches[j])
                result.outcomes << InboxResetUndoOutcome{item, InboxResetUndoStatus::skipped, tr(key)};
    };

    co_await report(0);
    for (qsizetype i = 0; i < batches.size(); ++i) {
        if (cancellation.isCancelled()) {
            skipFrom(i, "inbox_reset.error.stopped_by_user");
            co_return result;
        }
        const InboxResetUndoItem item = batches[i].first();

        // Before the call the record says the message may change: a crash from here on
        // leaves a journal that asks for verification.
        bool marked = false;
        try {
            journal.markUndoAttemptUncertain(batches[i]);
            marked = true;
        } catch (const std::exception&) {
        }
        // Without the mark a crash during the call would leave a record that does not ask for
        // verification, so this item and all later ones are skipped unsent.
        if (!marked) {
            skipFrom(i, "inbox_reset.error.intent_journal_failed");
            co_await report(i);
            co_return result;
        }

        std::optional<QList<InboxResetBackendMutation>> answers;
        bool notRunning = false;
        try {
            QList<InboxResetBackendMutation> answered = co_await m_backend.undoBatch(batches[i]);
            answers = std::move(answered);
        } catch (const InboxResetBackendError& e) {
            notRunning = e.kind() == InboxResetBackendError::Kind::mailNotRunning;
        } catch (...) {
        }
        co_await resumeOnWorker();

        if (notRunning) {
            skipFrom(i, "inbox_reset.error.mail_not_running");
            co_await report(i);
            co_return result;
        }
        co_await report(i + 1);
        const std::optional<InboxResetBackendMutation> answer =
            answers ? answerFor(*answers, item.currentLocator) : std::nullopt;
        if (!answer) {
            // A failed call or a silent answer: the message may or may not have moved.
            result.outcomes << InboxResetUndoOutcome{item, InboxResetUndoStatus::skipped,
                                                     tr("inbox_reset.error.undo_failed")};
            skipFrom(i + 1, "inbox_reset.error.stopped_after_uncertain");
            co_return result;
        }

        // Without a failure and without a place the message was not shown to be back.
        const bool restored = answer->succeeded() && answer->currentLocator.has_value();
        bool journalFailed = false;
        if (restored) {
            try {
                // The message is back, so its intent must go, or the next apply would refuse to
                // start. If this write fails, the item is reported as skipped with the journal's
                // text although the message was restored.
                journal.replacePendingIntents(without(journal.pendingIntents(), keyOf(item)));
            } catch (const std::exception&) {
                journalFailed = true;
            }
        } else if ((answer->failure == Failure::moveAcceptedLocatorUnknown
                    || answer->failure == Failure::mutationUncertain)
                   && answer->currentLocator
                   && InboxResetJournal::reportedLocatorFits({item.originalMessage, item.action},
                                                             *answer->currentLocator)) {
            // Only a place the journal's own loader would accept is recorded; otherwise the
            // record keeps its locator and stays uncertain.
            QList<InboxResetPendingIntent> next = journal.pendingIntents();
            const IntentDecisionKey key = keyOf(item);
            auto it = std::find_if(next.begin(), next.end(), [&](const auto& intent) { return keyOf(intent) == key; });
            // If the journal has no intent for this item, there is no record to correct and
            // nothing is written.
            if (it != next.end()) {
                it->currentLocator = *answer->currentLocator;
                // The new place is only where the message was last reported; the undo itself is
                // still unproven.
                it->outcomeUncertain = true;
                try {
                    journal.replacePendingIntents(next);
                } catch (const std::exception&) {
                }
            }
        }

        if (restored && !journalFailed)
            result.outcomes << InboxResetUndoOutcome{item, InboxResetUndoStatus::restored, std::nullopt};
        else
            result.outcomes << InboxResetUndoOutcome{
                item, InboxResetUndoStatus::skipped,
                journalFailed ? tr("inbox_reset.error.intent_journal_failed")
                              : failureDetail(answer->failure, answer->failureDetail)};

        // Only an uncertain outcome ends the run here. After a definite failure, or a move
        // accepted without a known place, the next item is still tried.
        if (answer->failure == Failure::mutationUncertain) {
            skipFrom(i + 1, "inbox_reset.error.stopped_after_uncertain");
            co_return result;
        }
    }
    co_return result;
}

} // namespace quorvane
