/*
 * Runs the Inbox Reset workflow on the main thread: it checks the journal for open moves, scans
 * the mailbox, holds the staged plan, then applies, verifies, undoes or keeps it. A public method
 * checks the phase, moves the state and starts a coroutine that asks the service and brings the
 * answer back. Those coroutines share one state block, so they can finish their work and close
 * activity records after the model is gone. Tokens and generation ids decide whether a late answer
 * still counts. State changes go through setters that emit on a real change and then compare the
 * values derived from it.
 */
#include "inboxreset/InboxResetViewModel.h"
#include "foundation/Cancellation.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetService.h"
#include "platform/filerevealer/FileRevealer.h"
#include "records/ActivityHistoryStore.h"
#include "style/CorrespondentDirectory.h"

#include <QFileInfo>
#include <QVariant>

#include <coroutine>

namespace quorvane {

namespace {

// Text for a failed mailbox question or scan: the service's own description, or the general scan
// failure for other exceptions. The pointer must hold an exception, because rethrowing a null one
// is undefined.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const InboxResetServiceError& e) {
        return e.localizedDescription();
    } catch (...) {
        return quorvane::tr("inbox_reset.error.scan_failed");
    }
}


// The banner text of a failed mail operation: the service's own text, else `fallbackKey`.
QString describeOperation(const std::exception_ptr& error, const char* fallbackKey)
{
    try {
        std::rethrow_exception(error);
    } catch (const InboxResetServiceError& e) {
        return e.localizedDescription();
    } catch (...) {
        return quorvane::tr(fallbackKey);
    }
}

// Resumes the awaiting coroutine on the main thread behind everything already queued there,
// so that progress reports posted before a result are published before it.
struct AfterQueuedWork {
    // Not ready even on the main thread: going on at once would overtake the progress reports
    // still queued there.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The handle is resumed from inside the posted closure, so whatever follows the await runs
        // on the main thread, after the work posted before it.
        postToMain([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// A task that finishes without suspending. The progress callback has to return something the
// service can await, and this lets the service continue straight away.
QCoro::Task<void> nothingToAwait()
{
    co_return;
}

// Identity and action, the way the journal tells its records apart.
QString itemKey(const InboxResetUndoItem& item)
{
    // The control character keeps the two parts apart, so an id ending in some text cannot run
    // into the action's text. One message with two different actions gives two keys, and the same
    // message with the same action gives one.
    return item.originalMessage.id().stableID() + QChar(0x1F) + inboxResetActionText(item.action);
}

QString resultSummary(const InboxResetApplyResult& result)
{
    // The four counts fill %1 to %4 in this order: applied, accepted, unverified, skipped.
    // Changing the order here would put numbers under the wrong words in the translated text.
    return quorvane::trFormat("inbox_reset.receipt.result_summary", result.appliedCount(), result.acceptedCount(),
                              result.unverifiedCount(), result.skippedCount());
}

QuorvaneActivityStatus applyStatus(const InboxResetApplyResult& result)
{
    // One message that is not confirmed as applied is enough to lose the succeeded status: 9
    // applied and 1 accepted gives partiallySucceeded. The applied count itself plays no part.
    const bool clean = result.acceptedCount() == 0 && result.unverifiedCount() == 0 && result.skippedCount() == 0;
    return clean ? QuorvaneActivityStatus::succeeded : QuorvaneActivityStatus::partiallySucceeded;
}

} // namespace

// Wraps the service in a set of function objects, so that the model calls only these and can be
// given others in their place. Arguments are taken by value and moved on, because the task may
// still need them after the caller has returned.
InboxResetViewModelService InboxResetViewModelService::over(InboxResetService& service)
{
    InboxResetViewModelService s;
    InboxResetService* svc = &service; // the shared service outlives every model
    s.journalLoadedSafely = [svc] { return svc->journalLoadedSafely(); };
    s.pendingRecoveryReceipt = [svc] { return svc->pendingRecoveryReceipt(); };
    s.currentMailboxScope = [svc](CancellationToken token) { return svc->currentMailboxScope(std::move(token)); };
    s.scanCurrentView = [svc](qint64 limit, std::optional<InboxResetMailboxScope> scope, CancellationToken token) {
        return svc->scanCurrentView(limit, std::move(scope), std::move(token));
    };
    s.quarantineUnsafeRecoveryJournal = [svc](QDateTime now) { return svc->quarantineUnsafeRecoveryJournal(now); };
    // This lambda is itself a coroutine and keeps using svc from its closure around the
    // suspension, so the function object holding it has to outlive the call. runReveal ensures
    // that by holding the shared block in which the function is stored.
    s.damagedJournalLocation = [svc]() -> QCoro::Task<std::optional<QString>> {
        const bool safe = co_await svc->journalLoadedSafely();
        const auto& path = svc->intentJournalURL();
        // There is a location only for a journal that failed to load, has a path and still exists
        // on disk. Otherwise there would be nothing to show in the file browser.
        if (safe || !path || !QFileInfo::exists(*path))
            co_return std::nullopt;
        co_return *path;
    };
    s.apply = [svc](QList<InboxResetDecision> decisions, InboxResetProgress progress, CancellationToken token) {
        return svc->apply(std::move(decisions), std::move(progress), std::move(token));
    };
    s.verifyRecovery = [svc](InboxResetUndoReceipt receipt, InboxResetProgress progress, CancellationToken token) {
        return svc->verifyRecovery(std::move(receipt), std::move(progress), std::move(token));
    };
    s.undo = [svc](InboxResetUndoReceipt receipt, InboxResetProgress progress, CancellationToken token) {
        return svc->undo(std::move(receipt), std::move(progress), std::move(token));
    };
    s.acknowledgeAppliedReceipt = [svc](InboxResetUndoReceipt receipt) {
        return svc->acknowledgeAppliedReceipt(std::move(receipt));
    };
    s.openInMail = [svc](InboxResetMessage message) { return svc->openInMail(std::move(message)); };
    return s;
}

// State that the model and its running coroutines own together. A coroutine that resumes after the
// model is destroyed can still ask the service, store choices and close its activity record
// through it. The store, clock and activity pointers are not owned, so their objects must outlive
// the last running task; a null clock or activity selects the shared default.
struct InboxResetViewModel::Shared {
    InboxResetViewModelService service;
    InboxResetSenderChoiceStore* store;
    std::function<void(const QString&)> revealFile;
    Clock* clock;
    ActivityHistoryStore* activity;
    std::function<QStringList(int)> correspondents;

    QDateTime now() const { return (clock ? *clock : defaultClock()).now(); }
    // Closes an operation's record; nothing for an absent id.
    void finishRecord(const std::optional<QUuid>& id, QuorvaneActivityStatus status,
                      const std::optional<QString>& detail, std::optional<qint64> affectedCount = std::nullopt) const;
};

namespace {

// An operation's answer, what the journal still holds after it, or why it failed.
template <typename Result>
struct JournalledOutcome {
    // After awaitWithJournal either this or error is set. pending can be filled only together with
    // an answer, so callers test result first.
    std::optional<Result> result;
    std::optional<InboxResetUndoReceipt> pending;
    std::exception_ptr error;
};

// Awaits an apply or undo, then asks the journal what is still open; the journal is asked only after
// an answer, and an unreadable journal counts as holding nothing. Resumes behind the progress reports
// already queued on the main thread, so they are published before the result.
template <typename Result>
QCoro::Task<JournalledOutcome<Result>>
awaitWithJournal(QCoro::Task<Result> running,
                 std::function<QCoro::Task<std::optional<InboxResetUndoReceipt>>()> pendingReceipt)
{
    JournalledOutcome<Result> outcome;
    try {
        Result answered = co_await std::move(running);
        outcome.result = std::move(answered);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (outcome.result) {
        // A failure here is swallowed on purpose of the result: the mail operation has already
        // been answered, and a journal that cannot be read must not turn that answer into an
        // error.
        try {
            QCoro::Task<std::optional<InboxResetUndoReceipt>> asking = pendingReceipt();
            std::optional<InboxResetUndoReceipt> answered = co_await std::move(asking);
            outcome.pending = std::move(answered);
        } catch (...) {
        }
    }
    // Stands outside the try blocks because co_await is not allowed in a catch handler. Failures
    // pass through here too, so a late progress report cannot change the numbers after an error is
    // shown.
    co_await AfterQueuedWork{};
    co_return outcome;
}

} // namespace

InboxResetViewModel::InboxResetViewModel(InboxResetViewModelService service,
                                         InboxResetSenderChoiceStore& preferenceStore,
                                         std::function<void(const QString&)> revealFile, Options options,
                                         QObject* parent)
    : QObject(parent),
      m_shared(std::make_shared<Shared>(Shared{std::move(service), &preferenceStore, std::move(revealFile),
                                               options.clock, options.activity, std::move(options.correspondents)})),
      m_plan(options.zone)
{
    // beginScan calls this function without a check, and calling an empty std::function throws, so
    // a default is filled in when the options bring none.
    if (!m_shared->correspondents)
        m_shared->correspondents = [](int limit) { return CorrespondentDirectory::topCorrespondentAddresses(limit); };
}

InboxResetViewModel::InboxResetViewModel(QObject* parent)
    : InboxResetViewModel(InboxResetViewModelService::over(InboxResetService::shared()),
                          InboxResetSenderChoiceStore::shared(),
                          [](const QString& path) { FileRevealer::shared()->reveal(path); }, Options{}, parent)
{
}

// Running tasks are not cancelled: each finds the model gone when it resumes.
InboxResetViewModel::~InboxResetViewModel() = default;

QDateTime InboxResetViewModel::now() const
{
    return (m_shared->clock ? *m_shared->clock : defaultClock()).now();
}

InboxResetSenderChoiceStore& InboxResetViewModel::senderChoiceStore() const
{
    return *m_shared->store;
}

ActivityHistoryStore& InboxResetViewModel::activityLog() const
{
    return m_shared->activity ? *m_shared->activity : ActivityHistoryStore::shared();
}

// Scanning and the recovery check do not count, because a reset or a newer check may cancel them.
// Keeping a receipt and opening a message count although they have no phase of their own. While
// this is true, a reset, a new scan and a fresh presentation are refused.
bool InboxResetViewModel::isMailOperationInFlight() const
{
    return m_phase == Phase::applying || m_phase == Phase::verifying || m_phase == Phase::undoing ||
           m_isAcknowledgingReceipt || m_openingMessageID.has_value();
}

// ---- publishing ----

void InboxResetViewModel::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    // canApplyPlan depends on the phase but is not among the values publishDerived compares, so it
    // is read before and after. Going from results to applying with three staged messages turns it
    // from true to false and needs its own signal.
    const bool couldApply = canApplyPlan();
    m_phase = phase;
    Q_EMIT phaseChanged();
    if (couldApply != canApplyPlan())
        Q_EMIT canApplyPlanChanged();
    publishDerived();
}

void InboxResetViewModel::setSelection(MailboxSelection state, std::optional<InboxResetMailboxScope> scope,
                                       QString reason)
{
    if (m_selection == state && m_scope == scope && m_unavailableReason == reason)
        return;
    // State, scope and reason are all assigned before the single signal, so a listener cannot see
    // a new state beside the previous mailbox.
    m_selection = state;
    m_scope = std::move(scope);
    m_unavailableReason = std::move(reason);
    Q_EMIT mailboxSelectionChanged();
}

// Takes the flag and its signal as member pointers, so one body serves the boolean properties. The
// two must belong together, since the compiler cannot notice a flag paired with another flag's
// signal. The derived values follow because canVerify, canUndo and canKeepChanges read some of
// these flags.
void InboxResetViewModel::setFlag(bool InboxResetViewModel::*member, bool value, void (InboxResetViewModel::*signal)())
{
    if (this->*member == value)
        return;
    this->*member = value;
    Q_EMIT(this->*signal)();
    publishDerived();
}

void InboxResetViewModel::setError(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void InboxResetViewModel::dismissError() { setError(std::nullopt); }

void InboxResetViewModel::setReviewingPlan(bool reviewing)
{
    setFlag(&InboxResetViewModel::m_isReviewingPlan, reviewing, &InboxResetViewModel::isReviewingPlanChanged);
}

void InboxResetViewModel::setApplyResult(std::optional<InboxResetApplyResult> result)
{
    if (m_applyResult == result)
        return;
    m_applyResult = std::move(result);
    Q_EMIT applyResultChanged();
    publishDerived();
}

void InboxResetViewModel::setUndoResult(std::optional<InboxResetUndoResult> result)
{
    if (m_undoResult == result)
        return;
    m_undoResult = std::move(result);
    Q_EMIT undoResultChanged();
    publishDerived();
}

void InboxResetViewModel::setRecoveryReceipt(std::optional<InboxResetUndoReceipt> receipt)
{
    if (m_recoveryReceipt == receipt)
        return;
    m_recoveryReceipt = std::move(receipt);
    Q_EMIT recoveryReceiptChanged();
    publishDerived();
}

void InboxResetViewModel::setOpening(std::optional<InboxResetMessageLocator> locator)
{
    if (m_openingMessageID == locator)
        return;
    // An open in progress blocks applying, so setting or clearing the locator can change
    // canApplyPlan, which publishDerived does not cover.
    const bool couldApply = canApplyPlan();
    m_openingMessageID = std::move(locator);
    Q_EMIT openingMessageIDChanged();
    if (couldApply != canApplyPlan())
        Q_EMIT canApplyPlanChanged();
    publishDerived();
}

// Completed first, then total.
void InboxResetViewModel::setProgress(qint64 completed, qint64 total)
{
    // Each signal goes out as soon as its own value is set. From 5 of 5 to 0 of 8 a listener first
    // sees 0 of 5 and then 0 of 8, so a brief mix of new count and old total is normal.
    if (m_operationCompleted != completed) {
        m_operationCompleted = completed;
        Q_EMIT operationCompletedChanged();
    }
    if (m_operationTotal != total) {
        m_operationTotal = total;
        Q_EMIT operationTotalChanged();
    }
}

// A receipt from the journal takes precedence over the one of the apply just made. The pointer
// leads into a member and is invalid once that member is replaced, so methods that go on to change
// state take the copy from activeUndoReceipt instead.
const InboxResetUndoReceipt* InboxResetViewModel::activeReceipt() const
{
    if (m_recoveryReceipt)
        return &*m_recoveryReceipt;
    if (m_applyResult && m_applyResult->receipt)
        return &*m_applyResult->receipt;
    return nullptr;
}

std::optional<InboxResetUndoReceipt> InboxResetViewModel::activeUndoReceipt() const
{
    const InboxResetUndoReceipt* receipt = activeReceipt();
    return receipt ? std::optional(*receipt) : std::nullopt;
}

bool InboxResetViewModel::hasUncertainReceipt() const
{
    const InboxResetUndoReceipt* receipt = activeReceipt();
    return receipt && std::any_of(receipt->items.begin(), receipt->items.end(),
                                  [](const InboxResetUndoItem& item) { return item.outcomeUncertain; });
}

bool InboxResetViewModel::hasVerificationPendingReceipt() const
{
    const InboxResetUndoReceipt* receipt = activeReceipt();
    return receipt && std::any_of(receipt->items.begin(), receipt->items.end(),
                                  [](const InboxResetUndoItem& item) { return item.needsVerification(); });
}

// Limited to the receipt phase, so a second verification cannot start while one is running:
// verifyRecovery has moved the phase on by then.
bool InboxResetViewModel::canVerify() const
{
    return m_phase == Phase::receipt && hasVerificationPendingReceipt() && !m_isAcknowledgingReceipt;
}

// Outside a recovery flow one undo result ends the matter. In a recovery flow undo may be
// repeated, because runUndo replaces the receipt with what the journal still holds. An undo that
// failed with an exception leaves no result, so it can be tried again.
bool InboxResetViewModel::canUndo() const
{
    const InboxResetUndoReceipt* receipt = activeReceipt();
    return receipt && !receipt->items.isEmpty() && !m_isAcknowledgingReceipt &&
           (m_isRecoveryFlow || !m_undoResult) && m_phase != Phase::undoing;
}

// The unresolved flag alone is not enough: with a damaged journal it is set although there is no
// receipt that could be kept.
bool InboxResetViewModel::canKeepChanges() const
{
    return m_hasUnresolvedReceipt && activeReceipt() && m_phase == Phase::receipt && !m_isAcknowledgingReceipt;
}

InboxResetViewModel::Derived InboxResetViewModel::derived() const
{
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of Derived.
    return {hasActiveUndoReceipt(), hasUncertainReceipt(), hasVerificationPendingReceipt(), canVerify(), canUndo(),
            canKeepChanges(), isMailOperationInFlight()};
}

void InboxResetViewModel::publishDerived()
{
    const Derived now = derived();
    // The new values are stored before the first signal. A slot that calls back into the model and
    // publishes again then compares with the current state and does not repeat these changes.
    const Derived before = std::exchange(m_derived, now);
    if (before.active != now.active)
        Q_EMIT hasActiveUndoReceiptChanged();
    if (before.uncertain != now.uncertain)
        Q_EMIT hasUncertainReceiptChanged();
    if (before.pending != now.pending)
        Q_EMIT hasVerificationPendingReceiptChanged();
    if (before.canVerify != now.canVerify)
        Q_EMIT canVerifyChanged();
    if (before.canUndo != now.canUndo)
        Q_EMIT canUndoChanged();
    if (before.canKeep != now.canKeep)
        Q_EMIT canKeepChangesChanged();
    if (before.inFlight != now.inFlight)
        Q_EMIT isMailOperationInFlightChanged();
}

InboxResetViewModel::PlanState InboxResetViewModel::planState() const
{
    // Copies the sets, so the result stays as it was while the plan changes. Callers take it
    // before a change and hand it to publishPlan after it.
    return {hasSnapshot(), m_plan.actions(), m_plan.reviewedKeepIDs(), m_plan.automaticSelectionIDs(), canApplyPlan()};
}

void InboxResetViewModel::publishPlan(const PlanState& before)
{
    // The snapshot is not compared here. The two methods that replace or clear it, acceptSnapshot
    // and clearWorkflowPlan, emit snapshotChanged themselves before calling this.
    if (before.actions != m_plan.actions())
        Q_EMIT actionsChanged();
    if (before.keeps != m_plan.reviewedKeepIDs())
        Q_EMIT reviewedKeepIDsChanged();
    if (before.automatic != m_plan.automaticSelectionIDs())
        Q_EMIT automaticSelectionIDsChanged();
    if (before.canApply != canApplyPlan())
        Q_EMIT canApplyPlanChanged();
}

void InboxResetViewModel::clearWorkflowPlan()
{
    const PlanState before = planState();
    m_plan.clear();
    if (before.snapshot)
        Q_EMIT snapshotChanged();
    publishPlan(before);
}

// ---- lanes, proposals, staging ----

InboxResetSenderKey InboxResetViewModel::senderKey(const InboxResetMessage& message)
{
    return InboxResetLanes::senderKey(message);
}

InboxResetClassification InboxResetViewModel::classification(const InboxResetMessage& message) const
{
    return m_plan.classification(message, now());
}

void InboxResetViewModel::acceptSnapshot(const InboxResetSnapshot& snapshot)
{
    // Taken while the phase is still scanning, when canApplyPlan is false. If the plan comes back
    // with messages staged, applying becomes possible only with the phase change at the end, and
    // setPhase sends that signal.
    const PlanState before = planState();
    const bool announce = m_plan.acceptSnapshot(snapshot, *m_shared->store, now());
    Q_EMIT snapshotChanged();
    publishPlan(before);
    // The plan decides whether its proposals are new. Scanning the same mail again should not fill
    // the activity history with the same entry.
    if (announce)
        recordSuggestionActivity();
    setPhase(snapshot.messages.isEmpty() ? Phase::empty : Phase::results);
}

void InboxResetViewModel::recordSuggestionActivity()
{
    ActivityHistoryStore& history = m_shared->activity ? *m_shared->activity : ActivityHistoryStore::shared();
    // The entry counts the messages staged automatically. A snapshot must be present, since its
    // title is read further down without a check; acceptSnapshot calls this just after storing
    // one.
    const qint64 count = m_plan.automaticSelectionIDs().size();
    const QString detail = quorvane::trFormat("activity.cleanup_suggestions_detail", QLocale().toString(count));
    // With writes blocked after a factory reset nothing is recorded; the fingerprint is
    // kept all the same so the same proposals are not announced later.
    if (history.writesBlockedByFactoryReset())
        return;
    const QUuid id = history.add(QuorvaneActivityKind::inboxCleanup, QuorvaneActivityOrigin::learnedChoice,
                                 quorvane::tr("activity.cleanup_suggestions"), m_plan.snapshot()->scopeTitle, std::nullopt,
                                 detail, count, QuorvaneActivityDestination::inboxCleanup);
    // The entry is closed at once as proposed: nothing has happened to the mail yet, and a later
    // apply opens a record of its own.
    history.finish(id, QuorvaneActivityStatus::proposed, detail, count);
}

void InboxResetViewModel::clearAutomaticSelections()
{
    if (m_phase != Phase::results)
        return;
    // The plan has to be copied before it is edited, or publishPlan would compare it with itself
    // and send nothing. The other editing methods below follow the same three steps.
    const PlanState before = planState();
    m_plan.clearAutomaticSelections();
    publishPlan(before);
}

bool InboxResetViewModel::hasLearnedChoice(const QList<InboxResetMessage>& messages) const
{
    return m_plan.hasLearnedChoice(messages, *m_shared->store, now());
}

void InboxResetViewModel::forgetLearnedChoice(const QList<InboxResetMessage>& messages)
{
    if (m_phase != Phase::results)
        return;
    const PlanState before = planState();
    m_plan.forgetLearnedChoice(messages, *m_shared->store);
    publishPlan(before);
}

bool InboxResetViewModel::canApplyPlan() const
{
    // At least one staged message is needed. A message being opened in the mail program holds
    // applying back until runOpen or a reset clears it.
    return m_phase == Phase::results && m_plan.planCounts().total() >= 1 && !m_openingMessageID;
}

void InboxResetViewModel::setAction(InboxResetAction action, const InboxResetMessage& message)
{
    // Staging is open only while results are shown. During an apply the service works on a copy of
    // the decisions, so a later edit would change the screen but not what is done to the mail.
    if (m_phase != Phase::results)
        return;
    const PlanState before = planState();
    m_plan.setAction(action, message);
    publishPlan(before);
}

void InboxResetViewModel::setAction(InboxResetAction action, const QList<InboxResetMessage>& group)
{
    if (m_phase != Phase::results)
        return;
    const PlanState before = planState();
    m_plan.setAction(action, group);
    publishPlan(before);
}

void InboxResetViewModel::archive(const QList<InboxResetMessage>& group)
{
    if (m_phase != Phase::results)
        return;
    const PlanState before = planState();
    m_plan.archive(group);
    publishPlan(before);
}

void InboxResetViewModel::clearReviewState(const QList<InboxResetMessage>& group)
{
    if (m_phase != Phase::results)
        return;
    const PlanState before = planState();
    m_plan.clearReviewState(group);
    publishPlan(before);
}

// ---- presentation and the journal ----

void InboxResetViewModel::prepareForPresentation()
{
    // The check below cancels running tasks and clears the workflow, so showing the window again
    // must leave a mail operation alone.
    if (isMailOperationInFlight())
        return;
    if (m_phase == Phase::receipt && m_hasUnresolvedReceipt)
        return; // an unresolved receipt stays on screen as it is
    // Checks the journal and the selected mailbox but does not scan. The check also drops a staged
    // plan that was not applied, so the window comes back at the start phase unless a receipt is
    // found.
    checkForPendingRecovery(false, std::nullopt);
}

void InboxResetViewModel::cancelOutstandingWork()
{
    // Cancelling only marks the token. Each coroutine holds its own copy, runs on to its next
    // check and gives up there, so the slots can be emptied at once. Opening a message has no slot
    // and is not stopped here; its generation id handles it.
    for (auto* slot : {&m_recoveryTask, &m_scanTask, &m_applyTask, &m_verificationTask, &m_undoTask,
                       &m_acknowledgeTask, &m_scopeTask}) {
        if (*slot)
            (*slot)->cancel();
        slot->reset();
    }
}

void InboxResetViewModel::checkForPendingRecovery(bool startScanWhenClear,
                                                  std::optional<InboxResetMailboxScope> expectedScope)
{
    // The old tasks are cancelled and the generation replaced before state is touched. The setters
    // below emit signals, and an answer of the previous round must already count as outdated by
    // then.
    cancelOutstandingWork();
    const QUuid generation = QUuid::createUuid();
    m_scanGeneration = generation;

    setPhase(Phase::start);
    setFlag(&InboxResetViewModel::m_isCheckingRecovery, true, &InboxResetViewModel::isCheckingRecoveryChanged);
    clearWorkflowPlan();
    setApplyResult(std::nullopt);
    setUndoResult(std::nullopt);
    setRecoveryReceipt(std::nullopt);
    setFlag(&InboxResetViewModel::m_isRecoveryFlow, false, &InboxResetViewModel::isRecoveryFlowChanged);
    setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, false, &InboxResetViewModel::hasUnresolvedReceiptChanged);
    setFlag(&InboxResetViewModel::m_hasDamagedRecoveryJournal, false,
            &InboxResetViewModel::hasDamagedRecoveryJournalChanged);
    setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, false,
            &InboxResetViewModel::isAcknowledgingReceiptChanged);
    setError(std::nullopt);
    setReviewingPlan(false);

    // A fresh slot gives this round an uncancelled token; the previous slot was cancelled and
    // emptied above.
    m_recoveryTask.emplace();
    runCheck(generation, startScanWhenClear, std::move(expectedScope), m_recoveryTask->token());
}

QCoro::Task<void> InboxResetViewModel::runCheck(QUuid generation, bool startScanWhenClear,
                                                std::optional<InboxResetMailboxScope> expectedScope,
                                                CancellationToken token)
{
    // The pattern of the coroutines below: after the first suspension the model may be destroyed,
    // so it is reached through this pointer, which turns null then, and the service through the
    // shared block. Using a member directly after an await would touch freed memory.
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    bool loadedSafely = false;
    std::optional<InboxResetUndoReceipt> receipt;
    try {
        loadedSafely = co_await shared->service.journalLoadedSafely();
        // A journal that did not load properly is not asked for a receipt, since an empty answer
        // from it would wrongly read as nothing being open.
        if (loadedSafely)
            receipt = co_await shared->service.pendingRecoveryReceipt();
    } catch (...) {
        loadedSafely = false; // a journal that cannot be asked about is not trusted
    }
    // The token covers cancellation through the slot, the generation covers a reset or a newer
    // check. In either case somebody else has set the screen, so this answer leaves it untouched.
    if (!self || token.isCancelled() || self->m_scanGeneration != generation)
        co_return;
    self->finishCheck(loadedSafely, std::move(receipt), startScanWhenClear, std::move(expectedScope), generation);
}

void InboxResetViewModel::finishCheck(bool loadedSafely, std::optional<InboxResetUndoReceipt> receipt,
                                      bool startScanWhenClear, std::optional<InboxResetMailboxScope> expectedScope,
                                      const QUuid& generation)
{
    setFlag(&InboxResetViewModel::m_isCheckingRecovery, false, &InboxResetViewModel::isCheckingRecoveryChanged);
    // A damaged journal raises the unresolved flag without any receipt. That flag makes startScan
    // and refreshMailboxSelection refuse, so no new moves are made while earlier ones may be
    // unaccounted for, until the quarantine succeeds.
    if (!loadedSafely) {
        const QString text = quorvane::tr("inbox_reset.error.recovery_journal_corrupt");
        setPhase(Phase::start);
        setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, true, &InboxResetViewModel::hasUnresolvedReceiptChanged);
        setFlag(&InboxResetViewModel::m_hasDamagedRecoveryJournal, true,
                &InboxResetViewModel::hasDamagedRecoveryJournalChanged);
        setSelection(MailboxSelection::unavailable, std::nullopt, text);
        setError(text);
        return;
    }
    // An open receipt wins over a requested scan: the earlier moves have to be settled first, and
    // the requested scope is dropped.
    if (receipt) {
        presentRecovery(*receipt);
    } else if (startScanWhenClear && expectedScope) {
        beginScan(generation, *expectedScope);
    } else {
        // The phase comes first because refreshMailboxSelection returns without asking in any
        // other phase.
        setPhase(Phase::start);
        refreshMailboxSelection();
    }
}

void InboxResetViewModel::presentRecovery(const InboxResetUndoReceipt& receipt)
{
    clearWorkflowPlan();
    setApplyResult(std::nullopt);
    setUndoResult(std::nullopt);
    setRecoveryReceipt(receipt);
    setFlag(&InboxResetViewModel::m_isRecoveryFlow, true, &InboxResetViewModel::isRecoveryFlowChanged);
    setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, true, &InboxResetViewModel::hasUnresolvedReceiptChanged);
    // Last, so that the receipt and both flags are in place when listeners hear of the phase.
    // canVerify and canKeepChanges require this phase and turn true only here.
    setPhase(Phase::receipt);
}

void InboxResetViewModel::refreshMailboxSelection()
{
    if (m_phase != Phase::start || m_hasUnresolvedReceipt)
        return;
    // An earlier question may still be waiting for the mail program. Its token is cancelled so
    // that its answer cannot overwrite the one asked for now.
    if (m_scopeTask)
        m_scopeTask->cancel();
    setSelection(MailboxSelection::checking);
    m_scopeTask.emplace();
    runScope(m_scopeTask->token());
}

QCoro::Task<void> InboxResetViewModel::runScope(CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    std::optional<InboxResetMailboxScope> scope;
    std::exception_ptr error;
    try {
        scope = co_await shared->service.currentMailboxScope(token);
        // The service may answer although the token was cancelled meanwhile. Throwing here sends
        // that late answer down the cancelled path.
        token.throwIfCancelled();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (token.isCancelled() || (error && isCancellation(error)))
        co_return; // the refresh or check that cancelled this one owns the slot
    self->m_scopeTask.reset();
    // Either a scope or an exception is present at this point, since a cancelled question has
    // already returned. describe therefore gets a real exception in the other branch.
    if (scope)
        self->setSelection(MailboxSelection::ready, scope);
    else
        self->setSelection(MailboxSelection::unavailable, std::nullopt, describe(error));
}

void InboxResetViewModel::startScan()
{
    if (isMailOperationInFlight())
        return;
    // Without a known mailbox this press only asks for the selection. No scan follows by itself,
    // so the user starts it again once the mailbox is ready.
    if (m_selection != MailboxSelection::ready || !m_scope) {
        // refreshMailboxSelection works in the start phase only, so a settled receipt has to be
        // left first or the request would do nothing.
        if (m_phase == Phase::receipt && !m_hasUnresolvedReceipt)
            reset();
        refreshMailboxSelection();
        return;
    }
    if (m_hasUnresolvedReceipt) {
        setError(quorvane::tr("inbox_reset.error.pending_recovery"));
        return;
    }
    // The scan goes through the journal check first, even if one ran earlier. finishCheck starts
    // the scan only when nothing is open.
    checkForPendingRecovery(true, m_scope);
}

void InboxResetViewModel::beginScan(const QUuid& generation, const InboxResetMailboxScope& expectedScope)
{
    // finishCheck has already emitted a signal, and a slot may have reset the workflow in
    // response. The changed generation shows that, and the scan is not started.
    if (m_scanGeneration != generation)
        return;
    setPhase(Phase::scanning);
    const PlanState before = planState();
    // The protected correspondents are set before the scan, so that they are in the plan when
    // acceptSnapshot works out its proposals. They are fetched again for each scan.
    m_plan.setProtectedCorrespondents(m_shared->correspondents(protectedCorrespondentLimit));
    publishPlan(before);
    m_scanTask.emplace();
    runScan(generation, expectedScope, m_scanTask->token());
}

QCoro::Task<void> InboxResetViewModel::runScan(QUuid generation, InboxResetMailboxScope expectedScope,
                                               CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    std::optional<InboxResetSnapshot> snapshot;
    std::exception_ptr error;
    try {
        // The expected scope goes along so that the service can tell when the selected mailbox is
        // no longer the one shown to the user; that failure has its own kind, scopeChanged.
        snapshot = co_await shared->service.scanCurrentView(scanLimit, expectedScope, token);
        token.throwIfCancelled();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A cancelled scan ends silently. Whoever cancelled it has already chosen the next phase, and
    // an error banner would describe something the user asked for.
    if (error && (isCancellation(error) || token.isCancelled()))
        co_return;
    if (self->m_scanGeneration != generation)
        co_return; // a newer check, a reset or a cancellation came first
    if (snapshot) {
        self->acceptSnapshot(*snapshot);
        co_return;
    }
    // Back to the start phase before the selection is asked for again, because the refresh works
    // only there. It does not clear the error, so the banner stays while the mailbox is checked.
    self->setPhase(Phase::start);
    self->setError(describe(error));
    self->refreshMailboxSelection();
}

void InboxResetViewModel::cancelScan()
{
    if (m_phase != Phase::scanning)
        return;
    // The new generation makes runScan discard a snapshot that arrives anyway, and the token lets
    // the service stop early.
    m_scanGeneration = QUuid::createUuid();
    if (m_scanTask)
        m_scanTask->cancel();
    m_scanTask.reset();
    setPhase(Phase::start);
    refreshMailboxSelection();
}

// Asks the running apply or undo to stop between two messages. The service looks at the token
// before each message, so a stop during the third of ten still lets the third be settled and does
// not begin the fourth. The phase stays until the result arrives, so the receipt can show what was
// done.
void InboxResetViewModel::stopAfterCurrentOperation()
{
    if (m_phase != Phase::applying && m_phase != Phase::undoing)
        return;
    if (m_isStopRequested)
        return;
    setFlag(&InboxResetViewModel::m_isStopRequested, true, &InboxResetViewModel::isStopRequestedChanged);
    auto& slot = m_phase == Phase::applying ? m_applyTask : m_undoTask;
    if (slot)
        slot->cancel();
}

void InboxResetViewModel::reset()
{
    if (isMailOperationInFlight())
        return;
    resetWorkflow();
}

void InboxResetViewModel::resetWorkflow()
{
    cancelOutstandingWork();
    // Outdates a check or scan that is still on its way, so its answer cannot fill the workflow
    // just emptied.
    m_scanGeneration = QUuid::createUuid();

    setPhase(Phase::start);
    clearWorkflowPlan();
    setApplyResult(std::nullopt);
    setUndoResult(std::nullopt);
    setRecoveryReceipt(std::nullopt);
    setFlag(&InboxResetViewModel::m_isRecoveryFlow, false, &InboxResetViewModel::isRecoveryFlowChanged);
    setFlag(&InboxResetViewModel::m_isCheckingRecovery, false, &InboxResetViewModel::isCheckingRecoveryChanged);
    setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, false, &InboxResetViewModel::hasUnresolvedReceiptChanged);
    setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, false,
            &InboxResetViewModel::isAcknowledgingReceiptChanged);
    // The open keeps running; its generation no longer matches once another open starts.
    setOpening(std::nullopt);
    setProgress(0, 0);
    setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);
    setReviewingPlan(false);
    setError(std::nullopt);
    // Shows the mailbox as being checked but asks nothing. startScan and runKeep call
    // refreshMailboxSelection next to get the answer.
    setSelection(MailboxSelection::checking);
}

void InboxResetViewModel::quarantineDamagedRecoveryJournal()
{
    // The checking flag doubles as the busy mark, so a second press cannot start another
    // quarantine while the first is running.
    if (!m_hasDamagedRecoveryJournal || isMailOperationInFlight() || m_isCheckingRecovery)
        return;
    setFlag(&InboxResetViewModel::m_isCheckingRecovery, true, &InboxResetViewModel::isCheckingRecoveryChanged);
    runQuarantine();
}

QCoro::Task<void> InboxResetViewModel::runQuarantine()
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    bool moved = false;
    try {
        co_await shared->service.quarantineUnsafeRecoveryJournal((shared->clock ? *shared->clock : defaultClock()).now());
        // Reached only when the await did not throw. The text the service returns is not used;
        // success alone matters here.
        moved = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    // On failure the damaged and unresolved flags stay set, so scanning remains blocked and the
    // user can try again.
    if (!moved) {
        self->setFlag(&InboxResetViewModel::m_isCheckingRecovery, false,
                      &InboxResetViewModel::isCheckingRecoveryChanged);
        self->setError(quorvane::tr("inbox_reset.recovery_damaged.quarantine_failed"));
        co_return;
    }
    self->setFlag(&InboxResetViewModel::m_hasDamagedRecoveryJournal, false,
                  &InboxResetViewModel::hasDamagedRecoveryJournalChanged);
    self->setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, false,
                  &InboxResetViewModel::hasUnresolvedReceiptChanged);
    self->setError(std::nullopt);
    // The journal is read again instead of being assumed empty. If it still cannot be loaded,
    // finishCheck raises the same flags once more.
    self->checkForPendingRecovery(false, std::nullopt);
}

void InboxResetViewModel::revealDamagedRecoveryJournal()
{
    if (!m_hasDamagedRecoveryJournal)
        return;
    runReveal();
}

QCoro::Task<void> InboxResetViewModel::runReveal()
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    std::optional<QString> location;
    try {
        location = co_await shared->service.damagedJournalLocation();
    } catch (...) {
    }
    // Nothing is shown when there is no location or no function to reveal it with; a failed
    // question ends the same way, without a banner.
    if (!self || !location || !shared->revealFile)
        co_return;
    shared->revealFile(*location);
}

// ---- apply, verify, undo, keep, open ----

std::optional<QUuid> InboxResetViewModel::openRecord(const char* titleKey, QuorvaneActivityOrigin origin,
                                                     const std::optional<QString>& account,
                                                     const std::optional<QString>& detail, qint64 affectedCount)
{
    ActivityHistoryStore& history = m_shared->activity ? *m_shared->activity : ActivityHistoryStore::shared();
    // After a factory reset nothing is written; the operation still runs under an id.
    if (history.writesBlockedByFactoryReset())
        return QUuid::createUuid();
    // The scanned mailbox names the entry. In a recovery flow the plan was cleared, so the entry
    // has no target.
    const std::optional<QString> target =
        m_plan.snapshot() ? std::optional(m_plan.snapshot()->scopeTitle) : std::nullopt;
    return history.add(QuorvaneActivityKind::inboxCleanup, origin, quorvane::tr(titleKey), target, account, detail,
                       affectedCount, QuorvaneActivityDestination::inboxCleanup);
}

// Belongs to the shared block and not to the model, so that a record opened by a window closed in
// the meantime still gets its final status.
void InboxResetViewModel::Shared::finishRecord(const std::optional<QUuid>& id, QuorvaneActivityStatus status,
                                               const std::optional<QString>& detail,
                                               std::optional<qint64> affectedCount) const
{
    if (!id)
        return;
    ActivityHistoryStore& history = activity ? *activity : ActivityHistoryStore::shared();
    history.finish(*id, status, detail, affectedCount);
}

// The reporter hands each report to the main thread and lets the service go on at once;
// reports are published there in the order they were made.
InboxResetProgress InboxResetViewModel::progressReporter()
{
    const QPointer<InboxResetViewModel> self(this);
    return [self](qint64 completed, qint64 total) {
        // The model pointer is tested inside the posted closure, on the main thread. The service
        // calls the reporter on its worker, where a test could be outdated before the report is
        // published.
        postToMain([self, completed, total] {
            if (self)
                self->setProgress(completed, total);
        });
        return nothingToAwait();
    };
}

InboxResetApplyResult InboxResetViewModel::merging(const InboxResetApplyResult& result,
                                                   const std::optional<InboxResetUndoReceipt>& pending,
                                                   const QDateTime& now)
{
    // With nothing open in the journal the result is returned as it is, possibly without a
    // receipt.
    if (!pending || pending->items.isEmpty())
        return result;
    QList<InboxResetUndoItem> items = result.receipt ? result.receipt->items : QList<InboxResetUndoItem>();
    QSet<QString> listed;
    // The receipt's own items are entered first, so on a duplicate its version stays and the
    // journal's is dropped. With A archived in the receipt and A and B archived in the journal,
    // the merged list is A, B.
    for (const InboxResetUndoItem& item : items)
        listed.insert(itemKey(item));
    for (const InboxResetUndoItem& item : pending->items) {
        const QString key = itemKey(item);
        if (listed.contains(key))
            continue;
        listed.insert(key);
        items << item;
    }
    // The combined receipt gets a new id and time. The outcomes are left alone, so the summary
    // counts do not grow with moves taken over from the journal.
    return {result.outcomes, InboxResetUndoReceipt{QUuid::createUuid(), now, std::move(items)}};
}

void InboxResetViewModel::applyPlan()
{
    if (!canApplyPlan())
        return;
    // Both are copied before the phase changes. runApply later compares the outcomes with exactly
    // these decisions, whatever the plan holds by then.
    const QList<InboxResetDecision> decisions = stagedDecisions();
    const InboxResetSenderChoices qualified = qualifiedSenderChoices();

    // One automatically staged message is enough to mark the whole entry as coming from learned
    // choices, for example 1 of 12, and the detail text then says so.
    const bool suggested = std::any_of(decisions.begin(), decisions.end(), [&](const InboxResetDecision& d) {
        return m_plan.automaticSelectionIDs().contains(d.message.id());
    });
    // The entry has room for one account, so the first decision's account is used even when the
    // plan covers several.
    const std::optional<QString> account =
        decisions.isEmpty() ? std::nullopt : std::optional(decisions.first().message.accountName);
    m_applyActivityID = openRecord(
        "activity.cleanup_apply", suggested ? QuorvaneActivityOrigin::learnedChoice : QuorvaneActivityOrigin::user,
        account,
        suggested ? std::optional(quorvane::tr("activity.cleanup_includes_suggestions")) : std::nullopt,
        decisions.size());

    setReviewingPlan(false);
    setPhase(Phase::applying);
    setError(std::nullopt);
    setProgress(0, decisions.size());
    setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);

    m_applyTask.emplace();
    runApply(decisions, qualified, m_applyActivityID, m_applyTask->token());
}

QCoro::Task<void> InboxResetViewModel::runApply(QList<InboxResetDecision> decisions, InboxResetSenderChoices qualified,
                                                std::optional<QUuid> record, CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    const InboxResetProgress progress = progressReporter();
    // The callback is passed by value, and the helper keeps it in its own frame until the apply
    // has answered and the journal can be asked.
    QCoro::Task<JournalledOutcome<InboxResetApplyResult>> running =
        awaitWithJournal<InboxResetApplyResult>(shared->service.apply(decisions, progress, token),
                                                shared->service.pendingRecoveryReceipt);
    JournalledOutcome<InboxResetApplyResult> outcome = co_await std::move(running);
    std::optional<InboxResetApplyResult> result = std::move(outcome.result);
    const std::optional<InboxResetUndoReceipt> pending = std::move(outcome.pending);
    const std::exception_ptr error = outcome.error;

    if (result) {
        // Merged before the model is looked at, because the activity record needs the summary even
        // when the window is gone.
        const InboxResetApplyResult merged = merging(*result, pending, shared->now());
        if (self) {
            // Worked out from the apply's own result, not the merged one, so moves left from
            // earlier do not count. The choices only wait here: keepChanges may store them, and
            // undo throws them away.
            self->m_plan.setLearnedChoicesAwaitingConfirmation(
                self->fullyAppliedSenderChoices(qualified, decisions, *result));
            self->m_plan.clearPendingSenderChoices();
            self->setApplyResult(merged);
            // Set even when every message was applied: the receipt remains open until the user
            // keeps or undoes it, and a new scan is refused until then.
            self->setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, merged.receipt && !merged.receipt->items.isEmpty(),
                          &InboxResetViewModel::hasUnresolvedReceiptChanged);
            self->setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);
            self->setPhase(Phase::receipt);
        }
        shared->finishRecord(record, applyStatus(merged), resultSummary(merged), merged.outcomes.size());
    } else if (isCancellation(error)) {
        // The staged plan is not cleared on this path, so returning to the results lets the user
        // apply it again.
        if (self)
            self->setPhase(Phase::results);
        shared->finishRecord(record, QuorvaneActivityStatus::partiallySucceeded,
                             quorvane::tr("activity.cleanup_stopped"));
    } else {
        if (self) {
            self->setPhase(Phase::results);
            self->setError(describeOperation(error, "inbox_reset.error.action_failed"));
        }
        shared->finishRecord(record, QuorvaneActivityStatus::failed, ActivityHistoryStore::safeErrorDetail(error));
    }
    // The id is cleared only if it is still this run's; one that belongs to a newer apply stays.
    if (self && self->m_applyActivityID == record)
        self->m_applyActivityID.reset();
}

void InboxResetViewModel::verifyRecovery()
{
    if (!canVerify())
        return;
    // Copied before the state changes, since activeReceipt points into members that may be
    // replaced while the service works.
    const std::optional<InboxResetUndoReceipt> receipt = activeUndoReceipt();
    if (!receipt)
        return;
    const std::optional<QString> account =
        receipt->items.isEmpty() ? std::nullopt : std::optional(receipt->items.first().originalMessage.accountName);
    m_verificationActivityID =
        openRecord("activity.cleanup_verification",
                   m_isRecoveryFlow ? QuorvaneActivityOrigin::recovery : QuorvaneActivityOrigin::user, account,
                   std::nullopt, receipt->items.size());

    setPhase(Phase::verifying);
    setError(std::nullopt);
    // The total counts only the items that need an answer: a receipt of five with two open moves
    // starts at 0 of 2. The activity record above was opened with all five.
    setProgress(0, std::count_if(receipt->items.begin(), receipt->items.end(),
                                 [](const InboxResetUndoItem& item) { return item.needsVerification(); }));

    m_verificationTask.emplace();
    runVerification(*receipt, m_verificationActivityID, m_verificationTask->token());
}

QCoro::Task<void> InboxResetViewModel::runVerification(InboxResetUndoReceipt receipt, std::optional<QUuid> record,
                                                       CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    const InboxResetProgress progress = progressReporter();
    std::optional<InboxResetVerificationResult> result;
    std::exception_ptr error;
    try {
        QCoro::Task<InboxResetVerificationResult> verifying = shared->service.verifyRecovery(receipt, progress, token);
        InboxResetVerificationResult answered = co_await std::move(verifying);
        result = std::move(answered);
    } catch (...) {
        error = std::current_exception(); // the service never throws; treated as a stop
    }
    // Lets the queued progress reports go first; otherwise one of them could overwrite the final
    // numbers set below.
    co_await AfterQueuedWork{};

    auto clearRecord = [&] {
        if (self && self->m_verificationActivityID == record)
            self->m_verificationActivityID.reset();
    };
    // An answer that arrives after cancellation is dropped as well. The receipt on screen is left
    // unchanged and its open items can be verified again.
    if (!result || token.isCancelled()) {
        if (self) {
            self->setPhase(Phase::receipt);
            self->m_verificationTask.reset();
        }
        shared->finishRecord(record, QuorvaneActivityStatus::partiallySucceeded,
                             quorvane::tr("activity.cleanup_stopped"));
        clearRecord();
        co_return;
    }

    const InboxResetUndoReceipt& verified = result->receipt;
    std::optional<InboxResetApplyResult> updated = self ? self->m_applyResult : std::nullopt;
    const bool recoveryFlow = self && self->m_isRecoveryFlow;
    if (self && !recoveryFlow && updated) {
        // Confirmed: settled in place. Gone from the receipt: found where it was, so the mail
        // program never moved it and the apply outcome must not read as done.
        InboxResetLocatorSet confirmed;
        // Tells apart what happened to each item. If A, B and C were open and the answer lists A
        // as settled, B as still open and C not at all, then A becomes applied, B keeps its status
        // and C becomes skipped.
        QSet<QString> stillListed;
        for (const InboxResetUndoItem& item : verified.items) {
            // An absent commandAccepted counts as confirmed too; only a stored true means that the
            // mail program took the command and the move is not yet confirmed.
            if (!item.outcomeUncertain && item.commandAccepted != true)
                confirmed.insert(item.originalMessage.id());
            stillListed.insert(itemKey(item));
        }
        InboxResetLocatorSet unmoved;
        for (const InboxResetUndoItem& item : receipt.items)
            if (item.needsVerification() && !stillListed.contains(itemKey(item)))
                unmoved.insert(item.originalMessage.id());
        for (InboxResetApplyOutcome& outcome : updated->outcomes) {
            if (outcome.status != InboxResetApplyStatus::accepted && outcome.status != InboxResetApplyStatus::unverified)
                continue;
            // Tested before the confirmed set. Both sets hold messages without their action, so a
            // message with one action confirmed and another not carried out falls in both and is
            // shown as skipped.
            if (unmoved.contains(outcome.messageID)) {
                outcome.status = InboxResetApplyStatus::skipped;
                outcome.detail = quorvane::tr("inbox_reset.verify.not_moved");
            } else if (confirmed.contains(outcome.messageID)) {
                outcome.status = InboxResetApplyStatus::applied;
                outcome.detail.reset();
            }
        }
        updated->receipt = verified;
    }

    if (self) {
        // A recovery flow has no apply result on screen, so the answered receipt replaces the
        // journal's. Otherwise the corrected apply result, which already contains the receipt, is
        // published.
        if (recoveryFlow)
            self->setRecoveryReceipt(verified);
        else if (updated)
            self->setApplyResult(updated);
        // An answer without items means nothing is left to keep or undo, so scanning is allowed
        // again.
        self->setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt, !verified.items.isEmpty(),
                      &InboxResetViewModel::hasUnresolvedReceiptChanged);
        // Ends on the service's own counts: three confirmed and one unresolved shows 3 of 4.
        self->setProgress(result->verifiedCount, result->verifiedCount + result->unresolvedCount);
        if (result->unresolvedCount > 0)
            self->setError(quorvane::tr("inbox_reset.verify.still_pending"));
    }
    // False when the model is gone, because the apply result was lost with it. The record then
    // gets the plain confirmed and unresolved counts.
    const bool applyShown = self && !recoveryFlow && updated;
    shared->finishRecord(
        record, result->unresolvedCount == 0 ? QuorvaneActivityStatus::succeeded : QuorvaneActivityStatus::partiallySucceeded,
        applyShown ? resultSummary(*updated)
                   : quorvane::trFormat("inbox_reset.receipt.confirmed_summary", result->verifiedCount,
                                        result->unresolvedCount),
        result->verifiedCount + result->unresolvedCount);
    clearRecord();
    if (self) {
        // The phase returns last, so canVerify is worked out from the new receipt and not from the
        // one just checked.
        self->setPhase(Phase::receipt);
        self->m_verificationTask.reset();
    }
}

void InboxResetViewModel::undo()
{
    if (!canUndo())
        return;
    const std::optional<InboxResetUndoReceipt> receipt = activeUndoReceipt();
    if (!receipt)
        return;
    // Nothing of a plan is learned once any of it is undone.
    m_plan.setLearnedChoicesAwaitingConfirmation({});

    setPhase(Phase::undoing);
    setError(std::nullopt);
    // Undo goes through each item of the receipt, so the total is the full number and not just the
    // uncertain ones.
    setProgress(0, receipt->items.size());
    setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);
    const std::optional<QString> account =
        receipt->items.isEmpty() ? std::nullopt : std::optional(receipt->items.first().originalMessage.accountName);
    m_undoActivityID =
        openRecord("activity.cleanup_undo", QuorvaneActivityOrigin::user, account, std::nullopt, receipt->items.size());

    m_undoTask.emplace();
    runUndo(*receipt, m_undoActivityID, m_undoTask->token());
}

QCoro::Task<void> InboxResetViewModel::runUndo(InboxResetUndoReceipt receipt, std::optional<QUuid> record,
                                               CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    const InboxResetProgress progress = progressReporter();
    QCoro::Task<JournalledOutcome<InboxResetUndoResult>> running =
        awaitWithJournal<InboxResetUndoResult>(shared->service.undo(receipt, progress, token),
                                               shared->service.pendingRecoveryReceipt);
    JournalledOutcome<InboxResetUndoResult> outcome = co_await std::move(running);
    std::optional<InboxResetUndoResult> result = std::move(outcome.result);
    const std::optional<InboxResetUndoReceipt> pending = std::move(outcome.pending);
    const std::exception_ptr error = outcome.error;

    if (result) {
        if (self) {
            self->setUndoResult(result);
            // If moves are still open after an undo, the screen turns into a recovery flow over
            // the journal's receipt, which allows another undo. Within a recovery flow an absent
            // answer clears the recovery receipt.
            if (self->m_isRecoveryFlow || pending) {
                self->setFlag(&InboxResetViewModel::m_isRecoveryFlow, true, &InboxResetViewModel::isRecoveryFlowChanged);
                self->setRecoveryReceipt(pending);
            }
            // A skipped message keeps the receipt unresolved even if the journal reports nothing
            // open, so the user still sees that it was not restored.
            self->setFlag(&InboxResetViewModel::m_hasUnresolvedReceipt,
                          pending.has_value() || result->skippedCount() > 0,
                          &InboxResetViewModel::hasUnresolvedReceiptChanged);
            self->setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);
            self->setPhase(Phase::receipt);
        }
        // The undone status requires that nothing was skipped: four restored and one skipped is
        // recorded as partiallySucceeded, with a count of five if each has an outcome.
        shared->finishRecord(record,
                             result->skippedCount() > 0 ? QuorvaneActivityStatus::partiallySucceeded
                                                        : QuorvaneActivityStatus::undone,
                             quorvane::trFormat("activity.cleanup_undo_result", result->restoredCount(),
                                                result->skippedCount()),
                             result->outcomes.size());
    } else if (isCancellation(error)) {
        if (self)
            self->setPhase(Phase::receipt);
        shared->finishRecord(record, QuorvaneActivityStatus::partiallySucceeded,
                             quorvane::tr("activity.cleanup_stopped"));
    } else {
        if (self) {
            self->setPhase(Phase::receipt);
            self->setError(describeOperation(error, "inbox_reset.error.undo_failed"));
        }
        shared->finishRecord(record, QuorvaneActivityStatus::failed, ActivityHistoryStore::safeErrorDetail(error));
    }
    if (self && self->m_undoActivityID == record)
        self->m_undoActivityID.reset();
}

void InboxResetViewModel::keepChanges()
{
    if (!canKeepChanges())
        return;
    const std::optional<InboxResetUndoReceipt> receipt = activeUndoReceipt();
    if (!receipt)
        return;
    // Read before the coroutine starts and passed by value, because the decision about learning
    // falls after two awaits, when the receipt on screen may be another one or the model may be
    // gone.
    const bool hadUncertainItem = hasUncertainReceipt();
    setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, true, &InboxResetViewModel::isAcknowledgingReceiptChanged);
    setError(std::nullopt);
    m_acknowledgeTask.emplace();
    runKeep(*receipt, hadUncertainItem, m_plan.learnedChoicesAwaitingConfirmation(), m_acknowledgeTask->token());
}

QCoro::Task<void> InboxResetViewModel::runKeep(InboxResetUndoReceipt receipt, bool hadUncertainItem,
                                               InboxResetSenderChoices learned, CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    std::exception_ptr error;
    try {
        // The receipt is acknowledged before the journal is asked what is left; the other way
        // round the answer would still contain the items being kept.
        QCoro::Task<void> acknowledging = shared->service.acknowledgeAppliedReceipt(receipt);
        co_await std::move(acknowledging);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (!self)
            co_return;
        self->setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, false,
                      &InboxResetViewModel::isAcknowledgingReceiptChanged);
        // The receipt stays on screen and nothing is remembered.
        if (!isCancellation(error))
            self->setError(quorvane::tr("inbox_reset.error.intent_journal_failed"));
        co_return;
    }
    std::optional<InboxResetUndoReceipt> pending;
    // An empty pending has two meanings, a journal with nothing open and a journal that could not
    // be asked. Only this flag tells them apart, and choices are stored only in the first case.
    bool asked = false;
    try {
        QCoro::Task<std::optional<InboxResetUndoReceipt>> asking = shared->service.pendingRecoveryReceipt();
        std::optional<InboxResetUndoReceipt> answered = co_await std::move(asking);
        pending = std::move(answered);
        asked = true;
    } catch (...) {
    }
    // The receipt is already acknowledged, but after a cancellation no choice is stored and the
    // screen is left to whoever cancelled.
    if (self && token.isCancelled()) {
        self->setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, false,
                      &InboxResetViewModel::isAcknowledgingReceiptChanged);
        co_return;
    }
    const bool journalEmpty = asked && !pending;
    // With an uncertain item it is not known whether the message really moved, so the plan is no
    // proof of what the user wanted for that sender, and nothing is stored.
    if (journalEmpty && !hadUncertainItem) {
        const QDateTime now = shared->now();
        // Choices to keep or to mark as read are passed over. With one sender set to archive and
        // another to keep, only the first is stored.
        for (auto it = learned.cbegin(); it != learned.cend(); ++it)
            if (it.value() != InboxResetAction::keep && it.value() != InboxResetAction::markRead)
                shared->store->remember(it.value(), it.key(), now);
    }
    // Checked only after the choices are stored, so closing the window while the journal is being
    // settled does not lose them.
    if (!self)
        co_return;
    self->setFlag(&InboxResetViewModel::m_isAcknowledgingReceipt, false,
                  &InboxResetViewModel::isAcknowledgingReceiptChanged);
    if (journalEmpty) {
        // An open still running does not hold the kept receipt on screen; its generation
        // keeps it from touching what comes next.
        self->resetWorkflow();
        // Works because the reset has just put the phase back to start and lowered the unresolved
        // flag; both are conditions of the refresh.
        self->refreshMailboxSelection();
    } else if (pending) {
        // The journal still holds moves after this receipt was acknowledged. They are shown as a
        // recovery of their own, and the message is set afterwards to explain why.
        self->presentRecovery(*pending);
        self->setError(quorvane::tr("inbox_reset.error.pending_recovery"));
    } else {
        // The journal could not be asked about: the receipt stays for another try.
        self->setError(quorvane::tr("inbox_reset.error.intent_journal_failed"));
    }
}

void InboxResetViewModel::openInMail(const InboxResetMessage& message)
{
    // One open at a time; a second request is ignored while the first still holds the locator.
    if (m_openingMessageID)
        return;
    // Opening has no cancellation token. This id is what lets runOpen recognise that a newer open
    // has replaced it.
    const QUuid generation = QUuid::createUuid();
    m_openGeneration = generation;
    setOpening(message.id());
    setError(std::nullopt);
    runOpen(generation, message);
}

QCoro::Task<void> InboxResetViewModel::runOpen(QUuid generation, InboxResetMessage message)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    std::exception_ptr error;
    try {
        QCoro::Task<void> opening = shared->service.openInMail(message);
        co_await std::move(opening);
    } catch (...) {
        error = std::current_exception();
    }
    // An outdated open leaves without clearing the locator, which by now belongs to the newer one,
    // and without showing its error.
    if (!self || self->m_openGeneration != generation)
        co_return;
    if (error) {
        self->setError(describeOperation(error, "inbox_reset.error.open_failed"));
    } else {
        const QVariantMap info{{inboxResetOpenedMessageKey, QVariant::fromValue(message)}};
        NotificationCenter::defaultCenter().post(inboxResetDidOpenMessageInMail, self.data(), info);
    }
    // Reached after success and failure alike. If the locator stayed set, applying would remain
    // blocked and further opens would be ignored.
    self->setOpening(std::nullopt);
}

} // namespace quorvane
