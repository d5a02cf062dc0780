#include "inboxreset/InboxResetViewModel.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "inboxreset/InboxResetService.h"
#include "platform/filerevealer/FileRevealer.h"
#include "records/ActivityHistoryStore.h"
#include "style/CorrespondentDirectory.h"

#include <QFileInfo>

namespace quorvane {

namespace {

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

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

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
    s.damagedJournalLocation = [svc]() -> QCoro::Task<std::optional<QString>> {
        const bool safe = co_await svc->journalLoadedSafely();
        const auto& path = svc->intentJournalURL();
        if (safe || !path || !QFileInfo::exists(*path))
            co_return std::nullopt;
        co_return *path;
    };
    return s;
}

struct InboxResetViewModel::Shared {
    InboxResetViewModelService service;
    InboxResetSenderChoiceStore* store;
    std::function<void(const QString&)> revealFile;
    Clock* clock;
    ActivityHistoryStore* activity;
    std::function<QStringList(int)> correspondents;
};

InboxResetViewModel::InboxResetViewModel(InboxResetViewModelService service,
                                         InboxResetSenderChoiceStore& preferenceStore,
                                         std::function<void(const QString&)> revealFile, Options options,
                                         QObject* parent)
    : QObject(parent),
      m_shared(std::make_shared<Shared>(Shared{std::move(service), &preferenceStore, std::move(revealFile),
                                               options.clock, options.activity, std::move(options.correspondents)})),
      m_plan(options.zone)
{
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
    const bool couldApply = canApplyPlan();
    m_phase = phase;
    Q_EMIT phaseChanged();
    if (couldApply != canApplyPlan())
        Q_EMIT canApplyPlanChanged();
}

void InboxResetViewModel::setSelection(MailboxSelection state, std::optional<InboxResetMailboxScope> scope,
                                       QString reason)
{
    if (m_selection == state && m_scope == scope && m_unavailableReason == reason)
        return;
    m_selection = state;
    m_scope = std::move(scope);
    m_unavailableReason = std::move(reason);
    Q_EMIT mailboxSelectionChanged();
}

void InboxResetViewModel::setFlag(bool InboxResetViewModel::*member, bool value, void (InboxResetViewModel::*signal)())
{
    if (this->*member == value)
        return;
    this->*member = value;
    Q_EMIT(this->*signal)();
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
}

void InboxResetViewModel::setUndoResult(std::optional<InboxResetUndoResult> result)
{
    if (m_undoResult == result)
        return;
    m_undoResult = std::move(result);
    Q_EMIT undoResultChanged();
}

void InboxResetViewModel::setRecoveryReceipt(std::optional<InboxResetUndoReceipt> receipt)
{
    if (m_recoveryReceipt == receipt)
        return;
    m_recoveryReceipt = std::move(receipt);
    Q_EMIT recoveryReceiptChanged();
}

InboxResetViewModel::PlanState InboxResetViewModel::planState() const
{
    return {hasSnapshot(), m_plan.actions(), m_plan.reviewedKeepIDs(), m_plan.automaticSelectionIDs(), canApplyPlan()};
}

void InboxResetViewModel::publishPlan(const PlanState& before)
{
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
    const PlanState before = planState();
    const bool announce = m_plan.acceptSnapshot(snapshot, *m_shared->store, now());
    Q_EMIT snapshotChanged();
    publishPlan(before);
    if (announce)
        recordSuggestionActivity();
    setPhase(snapshot.messages.isEmpty() ? Phase::empty : Phase::results);
}

void InboxResetViewModel::recordSuggestionActivity()
{
    ActivityHistoryStore& history = m_shared->activity ? *m_shared->activity : ActivityHistoryStore::shared();
    const qint64 count = m_plan.automaticSelectionIDs().size();
    const QString detail = quorvane::trFormat("activity.cleanup_suggestions_detail", QLocale().toString(count));
    // With writes blocked after a factory reset nothing is recorded; the fingerprint is
    // kept all the same so the same proposals are not announced later.
    if (history.writesBlockedByFactoryReset())
        return;
    const QUuid id = history.add(QuorvaneActivityKind::inboxCleanup, QuorvaneActivityOrigin::learnedChoice,
                                 quorvane::tr("activity.cleanup_suggestions"), m_plan.snapshot()->scopeTitle, std::nullopt,
                                 detail, count, QuorvaneActivityDestination::inboxCleanup);
    history.finish(id, QuorvaneActivityStatus::proposed, detail, count);
}

void InboxResetViewModel::clearAutomaticSelections()
{
    if (m_phase != Phase::results)
        return;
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
    return m_phase == Phase::results && m_plan.planCounts().total() >= 1 && !m_openingMessageID;
}

void InboxResetViewModel::setAction(InboxResetAction action, const InboxResetMessage& message)
{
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
    if (isMailOperationInFlight())
        return;
    if (m_phase == Phase::receipt && m_hasUnresolvedReceipt)
        return; // an unresolved receipt stays on screen as it is
    checkForPendingRecovery(false, std::nullopt);
}

void InboxResetViewModel::cancelOutstandingWork()
{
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

    m_recoveryTask.emplace();
    runCheck(generation, startScanWhenClear, std::move(expectedScope), m_recoveryTask->token());
}

QCoro::Task<void> InboxResetViewModel::runCheck(QUuid generation, bool startScanWhenClear,
                                                std::optional<InboxResetMailboxScope> expectedScope,
                                                CancellationToken token)
{
    const QPointer<InboxResetViewModel> self(this);
    const std::shared_ptr<Shared> shared = m_shared;
    bool loadedSafely = false;
    std::optional<InboxResetUndoReceipt> receipt;
    try {
        loadedSafely = co_await shared->service.journalLoadedSafely();
        if (loadedSafely)
            receipt = co_await shared->service.pendingRecoveryReceipt();
    } catch (...) {
        loadedSafely = false; // a journal that cannot be asked about is not trusted
    }
    if (!self || token.isCancelled() || self->m_scanGeneration != generation)
        co_return;
    self->finishCheck(loadedSafely, std::move(receipt), startScanWhenClear, std::move(expectedScope), generation);
}

void InboxResetViewModel::finishCheck(bool loadedSafely, std::optional<InboxResetUndoReceipt> receipt,
                                      bool startScanWhenClear, std::optional<InboxResetMailboxScope> expectedScope,
                                      const QUuid& generation)
{
    setFlag(&InboxResetViewModel::m_isCheckingRecovery, false, &InboxResetViewModel::isCheckingRecoveryChanged);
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
    if (receipt) {
        presentRecovery(*receipt);
    } else if (startScanWhenClear && expectedScope) {
        beginScan(generation, *expectedScope);
    } else {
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
    setPhase(Phase::receipt);
}

void InboxResetViewModel::refreshMailboxSelection()
{
    if (m_phase != Phase::start || m_hasUnresolvedReceipt)
        return;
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
        token.throwIfCancelled();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (token.isCancelled() || (error && isCancellation(error)))
        co_return; // the refresh or check that cancelled this one owns the slot
    self->m_scopeTask.reset();
    if (scope)
        self->setSelection(MailboxSelection::ready, scope);
    else
        self->setSelection(MailboxSelection::unavailable, std::nullopt, describe(error));
}

void InboxResetViewModel::startScan()
{
    if (isMailOperationInFlight())
        return;
    if (m_selection != MailboxSelection::ready || !m_scope) {
        if (m_phase == Phase::receipt && !m_hasUnresolvedReceipt)
            reset();
        refreshMailboxSelection();
        return;
    }
    if (m_hasUnresolvedReceipt) {
        setError(quorvane::tr("inbox_reset.error.pending_recovery"));
        return;
    }
    checkForPendingRecovery(true, m_scope);
}

void InboxResetViewModel::beginScan(const QUuid& generation, const InboxResetMailboxScope& expectedScope)
{
    if (m_scanGeneration != generation)
        return;
    setPhase(Phase::scanning);
    const PlanState before = planState();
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
        snapshot = co_await shared->service.scanCurrentView(scanLimit, expectedScope, token);
        token.throwIfCancelled();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error && (isCancellation(error) || token.isCancelled()))
        co_return;
    if (self->m_scanGeneration != generation)
        co_return; // a newer check, a reset or a cancellation came first
    if (snapshot) {
        self->acceptSnapshot(*snapshot);
        co_return;
    }
    self->setPhase(Phase::start);
    self->setError(describe(error));
    self->refreshMailboxSelection();
}

void InboxResetViewModel::cancelScan()
{
    if (m_phase != Phase::scanning)
        return;
    m_scanGeneration = QUuid::createUuid();
    if (m_scanTask)
        m_scanTask->cancel();
    m_scanTask.reset();
    setPhase(Phase::start);
    refreshMailboxSelection();
}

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
    cancelOutstandingWork();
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
    if (m_openingMessageID) {
        m_openingMessageID.reset();
        Q_EMIT openingMessageIDChanged();
    }
    if (m_operationCompleted != 0) {
        m_operationCompleted = 0;
        Q_EMIT operationCompletedChanged();
    }
    if (m_operationTotal != 0) {
        m_operationTotal = 0;
        Q_EMIT operationTotalChanged();
    }
    setFlag(&InboxResetViewModel::m_isStopRequested, false, &InboxResetViewModel::isStopRequestedChanged);
    setReviewingPlan(false);
    setError(std::nullopt);
    setSelection(MailboxSelection::checking);
}

void InboxResetViewModel::quarantineDamagedRecoveryJournal()
{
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
        moved = true;
    } catch (...) {
    }
    if (!self)
        co_return;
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
    if (!self || !location || !shared->revealFile)
        co_return;
    shared->revealFile(*location);
}

} // namespace quorvane
