#pragma once

// The object behind every Inbox Reset screen. It lives on the main thread; each kind of
// work (journal check, mailbox question, scan, apply, verification, undo, keep, open) runs as
// at most one coroutine that awaits the service, and answers that arrive after a newer
// check, a reset or a cancellation are dropped by comparing generation ids. The operations
// that change mail finish what they started even when the model is released meanwhile: the
// activity record is closed and a kept plan's choices are remembered.

#include "foundation/Cancellation.h"
#include "inboxreset/InboxResetPlan.h"
#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "mail/inboxreset/InboxResetRecords.h"
#include "records/ActivityRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

// Posted on the default notification centre after the mail program showed a message; the
// view model is the object and the message travels under "message" in the user info.
inline const QString inboxResetDidOpenMessageInMail = QStringLiteral("ai.quorvane.inboxReset.didOpenMessageInMail");
inline const QString inboxResetOpenedMessageKey = QStringLiteral("message");

// (completed, total), awaited on the service's worker.
using InboxResetProgress = std::function<QCoro::Task<void>(qint64 completed, qint64 total)>;

class ActivityHistoryStore;
class Clock;
class InboxResetService;

// What the model asks of the service; bound to InboxResetService by over(), replaced by a
// controllable fake in tests.
struct InboxResetViewModelService {
    std::function<QCoro::Task<bool>()> journalLoadedSafely;
    std::function<QCoro::Task<std::optional<InboxResetUndoReceipt>>()> pendingRecoveryReceipt;
    std::function<QCoro::Task<InboxResetMailboxScope>(CancellationToken)> currentMailboxScope;
    std::function<QCoro::Task<InboxResetSnapshot>(qint64 limit, std::optional<InboxResetMailboxScope>, CancellationToken)>
        scanCurrentView;
    // The location of the moved file; throws when nothing could be moved.
    std::function<QCoro::Task<QString>(QDateTime now)> quarantineUnsafeRecoveryJournal;
    // The journal file while it is not loaded safely and still exists; none otherwise.
    std::function<QCoro::Task<std::optional<QString>>()> damagedJournalLocation;
    std::function<QCoro::Task<InboxResetApplyResult>(QList<InboxResetDecision>, InboxResetProgress, CancellationToken)>
        apply;
    std::function<QCoro::Task<InboxResetVerificationResult>(InboxResetUndoReceipt, InboxResetProgress,
                                                            CancellationToken)>
        verifyRecovery;
    std::function<QCoro::Task<InboxResetUndoResult>(InboxResetUndoReceipt, InboxResetProgress, CancellationToken)> undo;
    std::function<QCoro::Task<void>(InboxResetUndoReceipt)> acknowledgeAppliedReceipt;
    std::function<QCoro::Task<void>(InboxResetMessage)> openInMail;

    static InboxResetViewModelService over(InboxResetService& service);
};

class InboxResetViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(int stagedCount READ stagedCount NOTIFY actionsChanged)
    Q_PROPERTY(bool canApplyPlan READ canApplyPlan NOTIFY canApplyPlanChanged)
    Q_PROPERTY(bool hasApplyResult READ hasApplyResult NOTIFY applyResultChanged)
    Q_PROPERTY(bool hasUndoResult READ hasUndoResult NOTIFY undoResultChanged)
    Q_PROPERTY(bool hasRecoveryReceipt READ hasRecoveryReceipt NOTIFY recoveryReceiptChanged)
    Q_PROPERTY(bool isRecoveryFlow READ isRecoveryFlow NOTIFY isRecoveryFlowChanged)
    Q_PROPERTY(bool isCheckingRecovery READ isCheckingRecovery NOTIFY isCheckingRecoveryChanged)
    Q_PROPERTY(bool hasUnresolvedReceipt READ hasUnresolvedReceipt NOTIFY hasUnresolvedReceiptChanged)
    Q_PROPERTY(bool hasDamagedRecoveryJournal READ hasDamagedRecoveryJournal NOTIFY hasDamagedRecoveryJournalChanged)
    Q_PROPERTY(bool isAcknowledgingReceipt READ isAcknowledgingReceipt NOTIFY isAcknowledgingReceiptChanged)
    Q_PROPERTY(bool isOpeningMessage READ isOpeningMessage NOTIFY openingMessageIDChanged)
    Q_PROPERTY(qint64 operationCompleted READ operationCompleted NOTIFY operationCompletedChanged)
    Q_PROPERTY(qint64 operationTotal READ operationTotal NOTIFY operationTotalChanged)
    Q_PROPERTY(bool isStopRequested READ isStopRequested NOTIFY isStopRequestedChanged)
    Q_PROPERTY(MailboxSelection mailboxSelection READ mailboxSelectionState NOTIFY mailboxSelectionChanged)
    Q_PROPERTY(QString mailboxTitle READ mailboxTitle NOTIFY mailboxSelectionChanged)
    Q_PROPERTY(QString mailboxUnavailableReason READ mailboxUnavailableReason NOTIFY mailboxSelectionChanged)
    Q_PROPERTY(bool isReviewingPlan READ isReviewingPlan WRITE setReviewingPlan NOTIFY isReviewingPlanChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasActiveUndoReceipt READ hasActiveUndoReceipt NOTIFY hasActiveUndoReceiptChanged)
    Q_PROPERTY(bool hasUncertainReceipt READ hasUncertainReceipt NOTIFY hasUncertainReceiptChanged)
    Q_PROPERTY(bool hasVerificationPendingReceipt READ hasVerificationPendingReceipt
                   NOTIFY hasVerificationPendingReceiptChanged)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY canVerifyChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canKeepChanges READ canKeepChanges NOTIFY canKeepChangesChanged)
    Q_PROPERTY(bool isMailOperationInFlight READ isMailOperationInFlight NOTIFY isMailOperationInFlightChanged)

public:
    enum class Phase { start, scanning, empty, results, applying, verifying, receipt, undoing };
    Q_ENUM(Phase)
    enum class MailboxSelection { ready, unavailable, checking };
    Q_ENUM(MailboxSelection)

    static constexpr qint64 scanLimit = 150;
    static constexpr int protectedCorrespondentLimit = 80;

    struct Options {
        Clock* clock = nullptr;                        // the default clock when null
        ActivityHistoryStore* activity = nullptr;      // the shared history when null
        std::function<QStringList(int)> correspondents; // the style learner's answer when empty
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    InboxResetViewModel(InboxResetViewModelService service, InboxResetSenderChoiceStore& preferenceStore,
                        std::function<void(const QString&)> revealFile, Options options, QObject* parent = nullptr);
    // Over the shared service, store and file revealer.
    explicit InboxResetViewModel(QObject* parent = nullptr);
    ~InboxResetViewModel() override;

    Phase phase() const { return m_phase; }
    const std::optional<InboxResetSnapshot>& snapshot() const { return m_plan.snapshot(); }
    bool hasSnapshot() const { return m_plan.snapshot().has_value(); }
    QList<InboxResetMessage> messages() const { return m_plan.messages(); }
    const InboxResetStagedActions& actions() const { return m_plan.actions(); }
    int stagedCount() const { return int(m_plan.actions().size()); }
    const InboxResetLocatorSet& reviewedKeepIDs() const { return m_plan.reviewedKeepIDs(); }
    const InboxResetLocatorSet& automaticSelectionIDs() const { return m_plan.automaticSelectionIDs(); }
    const std::optional<InboxResetApplyResult>& applyResult() const { return m_applyResult; }
    bool hasApplyResult() const { return m_applyResult.has_value(); }
    const std::optional<InboxResetUndoResult>& undoResult() const { return m_undoResult; }
    bool hasUndoResult() const { return m_undoResult.has_value(); }
    const std::optional<InboxResetUndoReceipt>& recoveryReceipt() const { return m_recoveryReceipt; }
    bool hasRecoveryReceipt() const { return m_recoveryReceipt.has_value(); }
    bool isRecoveryFlow() const { return m_isRecoveryFlow; }
    bool isCheckingRecovery() const { return m_isCheckingRecovery; }
    bool hasUnresolvedReceipt() const { return m_hasUnresolvedReceipt; }
    bool hasDamagedRecoveryJournal() const { return m_hasDamagedRecoveryJournal; }
    bool isAcknowledgingReceipt() const { return m_isAcknowledgingReceipt; }
    const std::optional<InboxResetMessageLocator>& openingMessageID() const { return m_openingMessageID; }
    bool isOpeningMessage() const { return m_openingMessageID.has_value(); }
    qint64 operationCompleted() const { return m_operationCompleted; }
    qint64 operationTotal() const { return m_operationTotal; }
    bool isStopRequested() const { return m_isStopRequested; }
    MailboxSelection mailboxSelectionState() const { return m_selection; }
    // The scope while the selection is ready.
    const std::optional<InboxResetMailboxScope>& mailboxScope() const { return m_scope; }
    QString mailboxTitle() const { return m_scope ? m_scope->title : QString(); }
    QString mailboxUnavailableReason() const { return m_unavailableReason; }
    bool isReviewingPlan() const { return m_isReviewingPlan; }
    void setReviewingPlan(bool reviewing);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    Q_INVOKABLE void dismissError();

    const QSet<QString>& protectedCorrespondents() const { return m_plan.protectedCorrespondents(); }
    const InboxResetSenderChoices& pendingSenderChoices() const { return m_plan.pendingSenderChoices(); }
    const InboxResetSenderChoices& learnedChoicesAwaitingConfirmation() const
    {
        return m_plan.learnedChoicesAwaitingConfirmation();
    }
    const std::optional<QString>& lastAutomaticProposalFingerprint() const
    {
        return m_plan.lastAutomaticProposalFingerprint();
    }
    QUuid scanGeneration() const { return m_scanGeneration; }
    bool isMailOperationInFlight() const;

    // Derived from the published state on every read.
    // The recovery receipt when there is one, otherwise the receipt of the apply result.
    std::optional<InboxResetUndoReceipt> activeUndoReceipt() const;
    bool hasActiveUndoReceipt() const { return activeReceipt() != nullptr; }
    bool hasUncertainReceipt() const;
    bool hasVerificationPendingReceipt() const;
    bool canVerify() const;
    bool canUndo() const;
    bool canKeepChanges() const;

    // Lanes and sender keys.
    static InboxResetSenderKey senderKey(const InboxResetMessage& message);
    InboxResetClassification classification(const InboxResetMessage& message) const;
    qsizetype count(InboxResetLane lane) const { return m_plan.count(lane); }

    // The choice store, activity log and clock it was made with: the views over it read the same.
    InboxResetSenderChoiceStore& senderChoiceStore() const;
    ActivityHistoryStore& activityLog() const;
    QDateTime currentTime() const { return now(); }

    // Proposals and learning.
    void acceptSnapshot(const InboxResetSnapshot& snapshot);
    void clearAutomaticSelections();
    bool hasLearnedChoice(const QList<InboxResetMessage>& messages) const;
    void forgetLearnedChoice(const QList<InboxResetMessage>& messages);
    InboxResetSenderChoices qualifiedSenderChoices() const { return m_plan.qualifiedSenderChoices(); }
    InboxResetSenderChoices fullyAppliedSenderChoices(const InboxResetSenderChoices& choices,
                                                      const QList<InboxResetDecision>& decisions,
                                                      const InboxResetApplyResult& result) const
    {
        return m_plan.fullyAppliedSenderChoices(choices, decisions, result);
    }

    // Plan staging; every change is ignored outside the results phase.
    QList<InboxResetDecision> stagedDecisions() const { return m_plan.stagedDecisions(); }
    InboxResetPlanCounts planCounts() const { return m_plan.planCounts(); }
    bool canApplyPlan() const;
    InboxResetAction action(const InboxResetMessage& message) const { return m_plan.action(message); }
    void setAction(InboxResetAction action, const InboxResetMessage& message);
    void setAction(InboxResetAction action, const QList<InboxResetMessage>& group);
    void archive(const QList<InboxResetMessage>& group);
    void clearReviewState(const QList<InboxResetMessage>& group);

    // The operations on a staged plan and its receipt; each checks its guard, publishes its
    // start at once and returns while its coroutine runs.
    Q_INVOKABLE void applyPlan();
    Q_INVOKABLE void verifyRecovery();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void keepChanges();
    void openInMail(const InboxResetMessage& message);
    // Cancels the journal check, scan, scope question, apply, verification, undo and keep
    // (never an open) and forgets them; publishes nothing.
    void cancelOutstandingWork();

    // The apply result joined with the receipt still in the journal: the result's items, then
    // the journal's items not already listed (same message identity and action), under a new
    // id made at `now`. Unchanged when the journal's receipt is absent or empty.
    static InboxResetApplyResult merging(const InboxResetApplyResult& result,
                                         const std::optional<InboxResetUndoReceipt>& pending, const QDateTime& now);

public Q_SLOTS:
    void prepareForPresentation();
    void refreshMailboxSelection();
    void startScan();
    void cancelScan();
    void stopAfterCurrentOperation();
    void reset();
    void quarantineDamagedRecoveryJournal();
    void revealDamagedRecoveryJournal();

Q_SIGNALS:
    void phaseChanged();
    void snapshotChanged();
    void actionsChanged();
    void reviewedKeepIDsChanged();
    void automaticSelectionIDsChanged();
    void applyResultChanged();
    void undoResultChanged();
    void recoveryReceiptChanged();
    void isRecoveryFlowChanged();
    void isCheckingRecoveryChanged();
    void hasUnresolvedReceiptChanged();
    void hasDamagedRecoveryJournalChanged();
    void isAcknowledgingReceiptChanged();
    void openingMessageIDChanged();
    void operationCompletedChanged();
    void operationTotalChanged();
    void isStopRequestedChanged();
    void mailboxSelectionChanged();
    void isReviewingPlanChanged();
    void errorMessageChanged();
    void canApplyPlanChanged();
    void hasActiveUndoReceiptChanged();
    void hasUncertainReceiptChanged();
    void hasVerificationPendingReceiptChanged();
    void canVerifyChanged();
    void canUndoChanged();
    void canKeepChangesChanged();
    void isMailOperationInFlightChanged();

private:
    struct Shared; // what the coroutines keep alive without the model
    struct Derived {
        bool active = false, uncertain = false, pending = false, canVerify = false, canUndo = false, canKeep = false,
             inFlight = false;
        bool operator==(const Derived&) const = default;
    };
    struct PlanState {
        bool snapshot;
        InboxResetStagedActions actions;
        InboxResetLocatorSet keeps;
        InboxResetLocatorSet automatic;
        bool canApply;
    };

    void checkForPendingRecovery(bool startScanWhenClear, std::optional<InboxResetMailboxScope> expectedScope);
    void presentRecovery(const InboxResetUndoReceipt& receipt);
    // reset() past its guard.
    void resetWorkflow();
    void beginScan(const QUuid& generation, const InboxResetMailboxScope& expectedScope);
    void finishCheck(bool loadedSafely, std::optional<InboxResetUndoReceipt> receipt, bool startScanWhenClear,
                     std::optional<InboxResetMailboxScope> expectedScope, const QUuid& generation);
    void recordSuggestionActivity();
    QDateTime now() const;

    // Publishing helpers: each emits its signal only on a change.
    void setPhase(Phase phase);
    void setSelection(MailboxSelection state, std::optional<InboxResetMailboxScope> scope = std::nullopt,
                      QString reason = {});
    void setFlag(bool InboxResetViewModel::*member, bool value, void (InboxResetViewModel::*signal)());
    void setError(std::optional<QString> message);
    void setApplyResult(std::optional<InboxResetApplyResult> result);
    void setUndoResult(std::optional<InboxResetUndoResult> result);
    void setRecoveryReceipt(std::optional<InboxResetUndoReceipt> receipt);
    void setOpening(std::optional<InboxResetMessageLocator> locator);
    void setProgress(qint64 completed, qint64 total);
    // Announces the derived values that changed since the last announcement.
    void publishDerived();
    Derived derived() const;
    const InboxResetUndoReceipt* activeReceipt() const;
    InboxResetProgress progressReporter();
    std::optional<QUuid> openRecord(const char* titleKey, QuorvaneActivityOrigin origin,
                                    const std::optional<QString>& account, const std::optional<QString>& detail,
                                    qint64 affectedCount);
    PlanState planState() const;
    // Announces the plan members that differ from `before`, in declaration order.
    void publishPlan(const PlanState& before);
    // Snapshot, staging and both sender-choice tables, published in order.
    void clearWorkflowPlan();

    QCoro::Task<void> runCheck(QUuid generation, bool startScanWhenClear,
                               std::optional<InboxResetMailboxScope> expectedScope, CancellationToken token);
    QCoro::Task<void> runScope(CancellationToken token);
    QCoro::Task<void> runScan(QUuid generation, InboxResetMailboxScope expectedScope, CancellationToken token);
    QCoro::Task<void> runQuarantine();
    QCoro::Task<void> runReveal();
    QCoro::Task<void> runApply(QList<InboxResetDecision> decisions, InboxResetSenderChoices qualified,
                               std::optional<QUuid> record, CancellationToken token);
    QCoro::Task<void> runVerification(InboxResetUndoReceipt receipt, std::optional<QUuid> record,
                                      CancellationToken token);
    QCoro::Task<void> runUndo(InboxResetUndoReceipt receipt, std::optional<QUuid> record, CancellationToken token);
    QCoro::Task<void> runKeep(InboxResetUndoReceipt receipt, bool hadUncertainItem, InboxResetSenderChoices learned,
                              CancellationToken token);
    QCoro::Task<void> runOpen(QUuid generation, InboxResetMessage message);

    std::shared_ptr<Shared> m_shared;
    InboxResetPlan m_plan;

    Phase m_phase = Phase::start;
    std::optional<InboxResetApplyResult> m_applyResult;
    std::optional<InboxResetUndoResult> m_undoResult;
    std::optional<InboxResetUndoReceipt> m_recoveryReceipt;
    bool m_isRecoveryFlow = false;
    bool m_isCheckingRecovery = false;
    bool m_hasUnresolvedReceipt = false;
    bool m_hasDamagedRecoveryJournal = false;
    bool m_isAcknowledgingReceipt = false;
    std::optional<InboxResetMessageLocator> m_openingMessageID;
    qint64 m_operationCompleted = 0;
    qint64 m_operationTotal = 0;
    bool m_isStopRequested = false;
    MailboxSelection m_selection = MailboxSelection::checking;
    std::optional<InboxResetMailboxScope> m_scope;
    QString m_unavailableReason;
    bool m_isReviewingPlan = false;
    std::optional<QString> m_errorMessage;

    std::optional<CancellationSource> m_scanTask, m_recoveryTask, m_applyTask, m_verificationTask, m_undoTask,
        m_acknowledgeTask, m_scopeTask;
    QUuid m_openGeneration = QUuid::createUuid();
    QUuid m_scanGeneration = QUuid::createUuid();
    std::optional<QUuid> m_applyActivityID, m_undoActivityID, m_verificationActivityID;
    Derived m_derived;
};

} // namespace quorvane
