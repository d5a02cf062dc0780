#pragma once

// The floating panel's model: which action may run and why not, the one generation that
// runs at a time, the request text kept per action, the message the panel follows, the reply
// window opened ahead of an insert, and the follow-ups offered after one. Main thread only;
// whatever reads the mail program or the keyring runs elsewhere and hops back.

#include "drafting/FollowUpStoreAccess.h"
#include "drafting/DraftWriteBack.h"
#include "drafting/PanelAction.h"
#include "drafting/PanelWindowHook.h"
#include "drafting/PrewarmReplyMachine.h"
#include "drafting/PromptBuilder.h"
#include "foundation/Cancellation.h"
#include "foundation/FileSystem.h"
#include "foundation/NotificationCenter.h"
#include "mail/ComposeReplies.h"
#include "mail/MailMessageRef.h"
#include "providers/ProviderReadiness.h"
#include "records/TimeSavedSessionTracker.h"
#include "settings/AIProviderKind.h"
#include "settings/TelemetryEvent.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class ActivityHistoryStore;
class AIProvider;
class PanelViewModel;

// How a delivery of the panel's answer ended; a failed delivery gives none instead.
struct PanelDeliveryOutcome {
    enum class Case { inserted, insertedArchiveFailed, draftReplaced, copied, insertedAndArchived };
    Case kind = Case::copied;
    // insertedAndArchived only: the mailbox the original came from, for the undo.
    QString fromMailbox;

    static PanelDeliveryOutcome inserted() { return {Case::inserted, {}}; }
    static PanelDeliveryOutcome insertedArchiveFailed() { return {Case::insertedArchiveFailed, {}}; }
    static PanelDeliveryOutcome draftReplaced() { return {Case::draftReplaced, {}}; }
    static PanelDeliveryOutcome copied() { return {Case::copied, {}}; }
    static PanelDeliveryOutcome insertedAndArchived(QString fromMailbox)
    {
        return {Case::insertedAndArchived, std::move(fromMailbox)};
    }
    bool operator==(const PanelDeliveryOutcome&) const = default;
};

// Everything the model asks of the rest of the process; tests replace any part.
struct PanelEnvironment {
    std::function<AIProviderKind()> activeProvider;
    std::function<QString(AIProviderKind)> model;
    // Cached: never a keyring call (see ProviderKeyPresence).
    std::function<bool(AIProviderKind)> hasKey;
    std::function<ProviderReadinessState(AIProviderKind)> readiness;
    // Whether an active provider was ever stored; unset counts as chosen.
    std::function<bool()> providerChosen;
    std::function<bool()> accessibility;
    std::function<bool()> mailAutomation;
    // The reason of the first rule switching the provider and model off.
    std::function<std::optional<QString>(AIProviderKind, const QString&)> brokenReason;
    std::function<bool()> belowMinimumBuild;
    std::function<bool()> offline;
    std::function<bool()> overDailyCap;
    std::function<void(const TelemetryEvent&)> record;
    std::function<bool()> prewarmEnabled;
    // Clears the clipboard and puts the plain text on it (the platform's Pasteboard); false
    // when refused.
    std::function<bool(const QString&)> copyText;
    std::function<ActivityHistoryStore*()> activity;
    std::function<QDateTime()> now;
    std::function<FollowUpStoreAccess*()> followUps;
    QString cuesPath;
    // Whether the mail program runs; awaited without blocking.
    std::function<QCoro::Task<bool>()> isMailRunning;
    // Blocking mail scripts: only ever called on a worker thread.
    std::function<void(const MailMessageRef&, bool)> prewarmOpen;
    std::function<PrewarmCloseOutcome(const MailMessageRef&)> prewarmClose;
    std::function<QCoro::Task<>(MailMessageRef, QString)> unarchive;
    // Selection reads: blocking scripts, only ever called on a worker thread. The identity
    // is none when nothing is selected; the metadata throws noSelection then.
    std::function<std::optional<QString>()> selectedIdentity;
    std::function<MailMessageRef()> selectedMetadata;
    std::function<MailMessageRef(const MailMessageRef&)> hydrate;
    // The same reads awaited without blocking, for the runtime message.
    std::function<QCoro::Task<MailMessageRef>()> selectedMetadataAsync;
    std::function<QCoro::Task<MailMessageRef>(MailMessageRef)> hydrateAsync;
    // Marks the mail program's automation as refused (main thread).
    std::function<void()> denyMailAutomation;
    // Opens the provider's connection ahead of the first request; returns at once.
    std::function<void(AIProviderKind)> warmProvider;
    // The learned style for the account (any thread, never fails): whether a prompt would
    // get a style block, and how many samples the account's profile holds.
    std::function<bool(const std::optional<QString>& accountID)> hasStyleContext;
    std::function<qint64(const std::optional<QString>& accountID)> accountSampleCount;
    // Whether style learning has learned from any sent mail at all (any thread, never fails):
    // a voice missing after learning ran means too few messages, not "never learned".
    std::function<bool()> hasLearnedAnyVoice;
    std::function<std::optional<QString>()> defaultReplyActionOverride;
    std::function<void(const QString&)> setDefaultReplyActionOverride;
    std::function<bool()> hasSeenMyStyleDefaultNote;
    // The active provider; throws when it may not be used now (switched off, build too old).
    std::function<std::shared_ptr<AIProvider>()> provider;
    // What the prompts read (identity, learned style, the open draft); empty: the system's.
    std::function<PromptServices()> promptServices;
    // A fresh answer on the accessibility trust, awaited on the bus. With the flag an
    // undecided user is asked; that answer is never waited for.
    std::function<QCoro::Task<bool>(bool prompt)> accessibilityTrust;
    // The mail program's reply window and archive, each awaited off the main thread.
    std::function<QCoro::Task<>(MailMessageRef, QString body, bool replyAll, bool windowPrewarmed)> composeReply;
    // The mailbox the message was moved out of.
    std::function<QCoro::Task<QString>(MailMessageRef)> archiveOriginal;
    Actions::DraftWriteTarget draftWrites;

    // The process's settings, stores, monitors, keyring cache and mail bridge.
    static PanelEnvironment system();
};

class PanelViewModel : public QObject {
    Q_OBJECT
    // Published state, in the order of the stored fields.
    Q_PROPERTY(QString indexerStatus READ indexerStatus WRITE setIndexerStatus NOTIFY indexerStatusChanged)
    Q_PROPERTY(IndexerStatusColor indexerStatusColor READ indexerStatusColor WRITE setIndexerStatusColor NOTIFY indexerStatusColorChanged)
    Q_PROPERTY(std::optional<quorvane::MailMessageRef> liveMessage READ liveMessage WRITE setLiveMessage NOTIFY liveMessageChanged)
    Q_PROPERTY(std::optional<quorvane::MailMessageRef> pinnedMessage READ pinnedMessage WRITE setPinnedMessage NOTIFY pinnedMessageChanged)
    Q_PROPERTY(std::optional<QString> contextError READ contextError WRITE setContextError NOTIFY contextErrorChanged)
    Q_PROPERTY(bool replyAllSelected READ replyAllSelected WRITE setReplyAllSelected NOTIFY replyAllSelectedChanged)
    Q_PROPERTY(bool voiceIndexedForSelection READ voiceIndexedForSelection WRITE setVoiceIndexedForSelection NOTIFY voiceIndexedForSelectionChanged)
    Q_PROPERTY(bool accountResolvedForSelection READ accountResolvedForSelection WRITE setAccountResolvedForSelection NOTIFY accountResolvedForSelectionChanged)
    Q_PROPERTY(std::optional<QString> voiceAccountLabel READ voiceAccountLabel WRITE setVoiceAccountLabel NOTIFY voiceAccountLabelChanged)
    Q_PROPERTY(int voiceSampleCount READ voiceSampleCount WRITE setVoiceSampleCount NOTIFY voiceSampleCountChanged)
    // The running or shown answer was written from a message shortened to the request budget.
    Q_PROPERTY(bool messageShortened READ messageShortened WRITE setMessageShortened NOTIFY messageShortenedChanged)
    Q_PROPERTY(bool voiceLearnedAnywhere READ voiceLearnedAnywhere WRITE setVoiceLearnedAnywhere NOTIFY voiceLearnedAnywhereChanged)
    Q_PROPERTY(bool showMyStyleDefaultNote READ showMyStyleDefaultNote WRITE setShowMyStyleDefaultNote NOTIFY showMyStyleDefaultNoteChanged)
    Q_PROPERTY(std::optional<quorvane::MailMessageRef> runtimeMessage READ runtimeMessage WRITE setRuntimeMessage NOTIFY runtimeMessageChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool currentInputMayPersist READ currentInputMayPersist WRITE setCurrentInputMayPersist NOTIFY currentInputMayPersistChanged)
    Q_PROPERTY(quorvane::PanelTone tone READ tone WRITE setTone NOTIFY toneChanged)
    Q_PROPERTY(quorvane::PanelLength length READ length WRITE setLength NOTIFY lengthChanged)
    Q_PROPERTY(quorvane::PanelAction currentAction READ currentAction WRITE setCurrentAction NOTIFY currentActionChanged)
    Q_PROPERTY(QString streamingOutput READ streamingOutput WRITE setStreamingOutput NOTIFY streamingOutputChanged)
    Q_PROPERTY(QUuid outputGenerationID READ outputGenerationID WRITE setOutputGenerationID NOTIFY outputGenerationIDChanged)
    Q_PROPERTY(QString generatedOutput READ generatedOutput WRITE setGeneratedOutput NOTIFY generatedOutputChanged)
    Q_PROPERTY(bool outputWasEdited READ outputWasEdited WRITE setOutputWasEdited NOTIFY outputWasEditedChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming WRITE setIsStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool isDelivering READ isDelivering WRITE setIsDelivering NOTIFY isDeliveringChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<quorvane::PanelErrorRecovery> lastErrorRecovery READ lastErrorRecovery WRITE setLastErrorRecovery NOTIFY lastErrorRecoveryChanged)
    Q_PROPERTY(bool isDone READ isDone WRITE setIsDone NOTIFY isDoneChanged)
    Q_PROPERTY(std::optional<quorvane::PanelProviderFailureEvent> providerFailureEvent READ providerFailureEvent WRITE setProviderFailureEvent NOTIFY providerFailureEventChanged)
    Q_PROPERTY(int regenerateCount READ regenerateCount WRITE setRegenerateCount NOTIFY regenerateCountChanged)
    Q_PROPERTY(bool showClaudeNudge READ showClaudeNudge WRITE setShowClaudeNudge NOTIFY showClaudeNudgeChanged)
    Q_PROPERTY(QStringList recentCues READ recentCues WRITE setRecentCues NOTIFY recentCuesChanged)
    Q_PROPERTY(bool dictating READ dictating WRITE setDictating NOTIFY dictatingChanged)
    Q_PROPERTY(int followUpDueCount READ followUpDueCount WRITE setFollowUpDueCount NOTIFY followUpDueCountChanged)

public:
    enum class IndexerStatusColor { gray, yellow, green };
    Q_ENUM(IndexerStatusColor)

    static constexpr qsizetype recentCueLimit = 8;
    // Follow-ups due within this many seconds count in the footer.
    static constexpr qint64 followUpDueWindowSeconds = 172800;

    // The generation's work: the model weakly, the action, its generation number, the cell
    // noting the first output's time, the provider and the start time; it ends early when
    // the token is cancelled or the generation is no longer current.
    using FirstTokenCell = std::shared_ptr<std::optional<QDateTime>>;
    using GenerationBody = std::function<QCoro::Task<>(QPointer<PanelViewModel>, PanelAction, qint64, FirstTokenCell,
                                                       AIProviderKind, QDateTime, CancellationToken)>;
    // The selection refresh with the mail program running (off the main thread; it clears
    // contextRefreshInFlight on every path) and without it (main thread). Both receive force
    // or whether a generation was streaming when the refresh started.
    using SelectionRefreshBody = std::function<QCoro::Task<>(QPointer<PanelViewModel>, bool force, bool wasStreaming)>;
    using MailNotRunningBody = std::function<void(PanelViewModel&, bool wasStreaming)>;
    using InsertBody = std::function<QCoro::Task<std::optional<PanelDeliveryOutcome>>(QPointer<PanelViewModel>, bool)>;

    explicit PanelViewModel(PanelEnvironment environment = PanelEnvironment::system(), QObject* parent = nullptr);
    ~PanelViewModel() override;

    // The seams the drafting work fills; each may be replaced.
    void setGenerationBody(GenerationBody body) { m_generationBody = std::move(body); }
    void setSelectionRefreshBody(SelectionRefreshBody body) { m_selectionRefreshBody = std::move(body); }
    void setMailNotRunningBody(MailNotRunningBody body) { m_mailNotRunningBody = std::move(body); }
    void setInsertBody(InsertBody body) { m_insertBody = std::move(body); }
    // Installed by the panel: true when the panel exists and is hidden.
    void setPanelHiddenHook(std::function<bool()> hook) { m_panelHidden = std::move(hook); }
    // Installed by the panel: hides and brings back its window around a reply insertion.
    void setWindowHook(std::shared_ptr<PanelWindowHook> hook) { m_windowHook = std::move(hook); }

    const QString& input() const { return m_input; }
    quorvane::PanelTone tone() const { return m_tone; }
    quorvane::PanelLength length() const { return m_length; }
    bool replyAllSelected() const { return m_replyAllSelected; }
    const std::optional<quorvane::MailMessageRef>& runtimeMessage() const { return m_runtimeMessage; }
    const std::optional<quorvane::MailMessageRef>& pinnedMessage() const { return m_pinnedMessage; }
    const std::optional<quorvane::MailMessageRef>& liveMessage() const { return m_liveMessage; }
    const std::optional<QString>& contextError() const { return m_contextError; }
    bool currentInputMayPersist() const { return m_currentInputMayPersist; }
    quorvane::PanelAction currentAction() const { return m_currentAction; }
    const QString& streamingOutput() const { return m_streamingOutput; }
    const QString& generatedOutput() const { return m_generatedOutput; }
    bool outputWasEdited() const { return m_outputWasEdited; }
    const QUuid& outputGenerationID() const { return m_outputGenerationID; }
    bool isStreaming() const { return m_isStreaming; }
    bool isDelivering() const { return m_isDelivering; }
    bool isDone() const { return m_isDone; }
    const std::optional<quorvane::PanelErrorRecovery>& lastErrorRecovery() const { return m_lastErrorRecovery; }
    const std::optional<quorvane::PanelProviderFailureEvent>& providerFailureEvent() const { return m_providerFailureEvent; }
    const std::optional<quorvane::PanelProviderTrouble>& providerTrouble() const { return m_providerTrouble; }
    void setProviderTrouble(const std::optional<quorvane::PanelProviderTrouble>& value);
    // Whether any cloud provider has a key stored (from the cache).
    bool anyCloudKey() const;
    int regenerateCount() const { return m_regenerateCount; }
    bool showClaudeNudge() const { return m_showClaudeNudge; }
    const QString& indexerStatus() const { return m_indexerStatus; }
    IndexerStatusColor indexerStatusColor() const { return m_indexerStatusColor; }
    const QStringList& recentCues() const { return m_recentCues; }
    int followUpDueCount() const { return m_followUpDueCount; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool voiceIndexedForSelection() const { return m_voiceIndexedForSelection; }
    bool accountResolvedForSelection() const { return m_accountResolvedForSelection; }
    const std::optional<QString>& voiceAccountLabel() const { return m_voiceAccountLabel; }
    int voiceSampleCount() const { return m_voiceSampleCount; }
    bool voiceLearnedAnywhere() const { return m_voiceLearnedAnywhere; }
    bool messageShortened() const { return m_messageShortened; }
    bool showMyStyleDefaultNote() const { return m_showMyStyleDefaultNote; }
    bool dictating() const { return m_dictating; }

    void setInput(const QString& value);
    void setTone(quorvane::PanelTone value);
    void setLength(quorvane::PanelLength value);
    void setReplyAllSelected(bool value);
    void setRuntimeMessage(const std::optional<quorvane::MailMessageRef>& value);
    void setPinnedMessage(const std::optional<quorvane::MailMessageRef>& value);
    void setLiveMessage(const std::optional<quorvane::MailMessageRef>& value);
    void setContextError(const std::optional<QString>& value);
    void setCurrentInputMayPersist(bool value);
    void setCurrentAction(quorvane::PanelAction value);
    void setStreamingOutput(const QString& value);
    void setGeneratedOutput(const QString& value);
    void setOutputWasEdited(bool value);
    void setOutputGenerationID(const QUuid& value);
    void setIsStreaming(bool value);
    void setIsDelivering(bool value);
    void setIsDone(bool value);
    void setLastErrorRecovery(const std::optional<quorvane::PanelErrorRecovery>& value);
    void setProviderFailureEvent(const std::optional<quorvane::PanelProviderFailureEvent>& value);
    void setRegenerateCount(int value);
    void setShowClaudeNudge(bool value);
    void setIndexerStatus(const QString& value);
    void setIndexerStatusColor(IndexerStatusColor value);
    void setRecentCues(const QStringList& value);
    void setFollowUpDueCount(int value);
    // Clearing the error clears its recovery button too; every assignment goes through here.
    void setLastError(const std::optional<QString>& value);
    void setVoiceIndexedForSelection(bool value);
    void setAccountResolvedForSelection(bool value);
    void setVoiceAccountLabel(const std::optional<QString>& value);
    void setVoiceSampleCount(int value);
    void setVoiceLearnedAnywhere(bool value);
    void setMessageShortened(bool value);
    void setShowMyStyleDefaultNote(bool value);
    void setDictating(bool value);

    // Gating and starting.
    std::optional<QString> reasonDisabled(PanelAction action, bool requireFreeformInput,
                                          bool allowAuthoritativeSelectionLookup) const;
    void run(PanelAction action);
    void regenerate();
    void cancelActiveStream();
    QCoro::Task<BuiltPrompt> buildPrompt(PanelAction action, qint64 generation);
    // The user picked an action by hand: a reply action becomes the default reply action.
    void noteManualActionPick(PanelAction action);
    // The telemetry class of a failed run ("http503", "missingKey", "cancelled", ...).
    static QString errorClass(const std::exception_ptr& error);
    // The generation's time-saved session: "<message id | draft subject | no-target>|<action>".
    QString timeSavedKey(PanelAction action) const;

    // Request texts.
    void selectAction(PanelAction action);
    QString inputValue(PanelAction action) const;
    void useExternalCue(const QString& cue, bool persistInRecents, bool asReply);
    bool handleComposerReturn(bool shiftHeld);
    void editOutput(const QString& text);
    bool copyToClipboard();
    // Delivers the shown answer where the action sends it; none when nothing was delivered
    // (the reason is published). Never throws.
    QCoro::Task<std::optional<PanelDeliveryOutcome>> performInsertIntoMail(bool andArchive);
    // The text written into the draft: the validated rewrite of an untouched answer, the
    // user's own edit as it stands; AIError::decode for a blank answer.
    static QString draftTextForInsertion(const QString& original, const QString& visibleOutput,
                                         const QString& generated);

    // Recent cues.
    void persistCue(const QString& text);
    QString cuesURL() const { return m_env.cuesPath; }
    // <data home>/Quorvane/recent_cues.json (home/Quorvane without a data home); the folder
    // is created owner-only on the way.
    static QString defaultCuesPath();
    // The privacy wipe: removes the file (overwrites it with an empty list when it cannot be
    // removed) and posts panelClearRecentCues. False when the cues could not be wiped.
    static bool clearAllRecentCues();
    static bool clearAllRecentCues(FileSystem& files, const QString& path);
    // The file's contents: an array of strings, taken whole; anything else is none.
    static std::optional<QStringList> decodeCues(const QByteArray& bytes);
    static QByteArray encodeCuesFile(const QStringList& cues);
    static bool shouldClearInput(const QString& currentInput, const QString& cueBehindVisibleOutput);

    // Lifecycle and selection.
    void start();
    void refreshContext(bool force);
    // An explicit open: warms the provider and fetches what the first reply needs.
    void prefetchForExplicitOpen();
    // Learning committed: the selection's voice is looked up again (the reply action stays as
    // it is) and a "teach your voice" error, now out of date, goes away.
    void refreshVoiceForSelection();
    // Which message the run works on, hydrated and published as runtimeMessage. Throws
    // CancelledError once the run is stale, and the mail bridge's errors.
    QCoro::Task<> prepareRuntimeMessage(PanelAction action, qint64 generation);
    // Ends a selection read on the main thread; a forced request that came meanwhile runs now.
    void contextRefreshEnded();
    void togglePin();
    void setReplyAll(bool value);
    void panelDidClose();
    void reconcileSelectionIdentityDependents();
    void clearOutputIfSelectionMovedAway(const std::optional<QString>& newIdentity);
    static std::optional<QString> selectionIdentity(const std::optional<MailMessageRef>& message);

    // The reply window opened ahead.
    void applyPrewarmTransition(const PrewarmReplyTransition& transition);
    void startPrewarmIfNeeded(PanelAction action);
    void executePrewarmClose(const QString& messageID);

    // Follow-ups and undo.
    QCoro::Task<std::optional<FollowUpCreationOutcome>> scheduleFollowUp(qint64 seconds);
    void refreshFollowUps();
    QCoro::Task<bool> undoArchive(MailMessageRef message, QString mailboxName);

    // Unpublished state.
    qint64 runGeneration() const { return m_runGeneration; }
    bool hasStreamTask() const { return m_streamTask.has_value(); }
    std::optional<PanelAction> lastInvokedAction() const { return m_lastInvokedAction; }
    const QString& cueBehindVisibleOutput() const { return m_cueBehindVisibleOutput; }
    const PrewarmReplyState& prewarmState() const { return m_prewarmState; }
    const std::optional<MailMessageRef>& prewarmTargetMessage() const { return m_prewarmTargetMessage; }
    bool contextRefreshInFlight() const { return m_contextRefreshInFlight; }
    void setContextRefreshInFlight(bool value) { m_contextRefreshInFlight = value; }
    const std::optional<QString>& lastSeenSelectionIdentity() const { return m_lastSeenSelectionIdentity; }
    void setLastSeenSelectionIdentity(std::optional<QString> identity) { m_lastSeenSelectionIdentity = std::move(identity); }
    const std::optional<QString>& replyAllContextIdentity() const { return m_replyAllContextIdentity; }
    std::optional<MailDraftRef> runtimeDraft;
    std::optional<QUuid> generationActivityID;
    TimeSavedSessionTracker timeSaved;
    bool hasStatusObserver() const { return m_observer.isActive(); }
    const PanelEnvironment& environment() const { return m_env; }

Q_SIGNALS:
    void inputChanged();
    void toneChanged();
    void lengthChanged();
    void replyAllSelectedChanged();
    void runtimeMessageChanged();
    void pinnedMessageChanged();
    void liveMessageChanged();
    void contextErrorChanged();
    void currentInputMayPersistChanged();
    void currentActionChanged();
    void streamingOutputChanged();
    // A streamed piece added at the end of streamingOutput; streamingOutputChanged follows.
    void streamingOutputAppended(const QString& piece);
    void generatedOutputChanged();
    void outputWasEditedChanged();
    void outputGenerationIDChanged();
    void isStreamingChanged();
    void isDeliveringChanged();
    void isDoneChanged();
    void lastErrorRecoveryChanged();
    void providerFailureEventChanged();
    void providerTroubleChanged();
    void regenerateCountChanged();
    void showClaudeNudgeChanged();
    void indexerStatusChanged();
    void indexerStatusColorChanged();
    void recentCuesChanged();
    void followUpDueCountChanged();
    void lastErrorChanged();
    void voiceIndexedForSelectionChanged();
    void accountResolvedForSelectionChanged();
    void voiceAccountLabelChanged();
    void voiceSampleCountChanged();
    void voiceLearnedAnywhereChanged();
    void messageShortenedChanged();
    void showMyStyleDefaultNoteChanged();
    void dictatingChanged();

private:
    static QCoro::Task<> generate(QPointer<PanelViewModel> self, PanelAction action, qint64 generation,
                                  FirstTokenCell firstToken, AIProviderKind providerKind, QDateTime startedAt,
                                  CancellationToken token);
    void failGeneration(const std::exception_ptr& failure, PanelAction action, qint64 generation,
                        AIProviderKind providerKind, const QDateTime& startedAt, bool trackingBegun);
    void beginGenerationActivity(PanelAction action);
    // Appends in place: a stream's text grows, it is never rebuilt.
    void appendStreamingOutput(const QString& chunk);
    static QCoro::Task<std::optional<PanelDeliveryOutcome>> deliver(QPointer<PanelViewModel> self, bool andArchive);
    QCoro::Task<std::optional<PanelDeliveryOutcome>> deliverReply(QString text, PanelAction action, bool andArchive);
    QCoro::Task<std::optional<PanelDeliveryOutcome>> deliverDraft(QString text);
    static QCoro::Task<> readSelection(QPointer<PanelViewModel> self, bool force, bool wasStreaming);
    void publishSelection(const MailMessageRef& message, bool wasStreaming);
    void clearSelection(bool wasStreaming);
    void applySelectionFailure(const std::exception_ptr& failure, bool wasStreaming);
    void applySurfaceDefaultReplyAction(bool voiceIndexed, bool accountResolved,
                                        const std::optional<QString>& accountLabel, qint64 sampleCount);
    // Reads the voice of the pinned message, else `known`, else the selection, off the main
    // thread; then publishes it, and with `chooseAction` picks the default reply action too
    // (and reads the body ahead of the first run).
    void lookUpVoice(bool chooseAction, std::optional<MailMessageRef> known = std::nullopt);
    void releasePrewarm();
    void executePrewarmOpen(const QString& messageID, bool replyAll);
    void finishPrewarmOpen(const MailMessageRef& message, bool replyAll, bool succeeded);
    void closePrewarmed(const MailMessageRef& message);
    QCoro::Task<> runInsertFromReturn();
    static PanelAction slot(PanelAction action);

    PanelEnvironment m_env;
    GenerationBody m_generationBody;
    SelectionRefreshBody m_selectionRefreshBody;
    MailNotRunningBody m_mailNotRunningBody;
    InsertBody m_insertBody;
    std::function<bool()> m_panelHidden;
    std::shared_ptr<PanelWindowHook> m_windowHook;

    qint64 m_runGeneration = 0;
    std::optional<CancellationSource> m_streamTask;
    std::optional<PanelAction> m_lastInvokedAction;
    QString m_cueBehindVisibleOutput;
    QHash<PanelAction, QString> m_actionInputs;
    QHash<PanelAction, bool> m_actionInputPersistence;
    PrewarmReplyState m_prewarmState;
    std::optional<MailMessageRef> m_prewarmTargetMessage;
    bool m_contextRefreshInFlight = false;
    std::optional<QString> m_lastSeenSelectionIdentity;
    // A read during a stream moved the identity without publishing: the next read fetches.
    bool m_selectionPublishSuppressed = false;
    bool m_forcedRefreshPending = false;
    std::optional<QString> m_replyAllContextIdentity;
    NotificationObserver m_observer;

    QString m_input;
    quorvane::PanelTone m_tone = PanelTone::auto_;
    quorvane::PanelLength m_length = PanelLength::auto_;
    bool m_replyAllSelected = false;
    std::optional<quorvane::MailMessageRef> m_runtimeMessage;
    std::optional<quorvane::MailMessageRef> m_pinnedMessage;
    std::optional<quorvane::MailMessageRef> m_liveMessage;
    std::optional<QString> m_contextError;
    bool m_currentInputMayPersist = true;
    quorvane::PanelAction m_currentAction = PanelAction::reply;
    QString m_streamingOutput;
    QString m_generatedOutput;
    bool m_outputWasEdited = false;
    QUuid m_outputGenerationID = QUuid::createUuid();
    bool m_isStreaming = false;
    bool m_isDelivering = false;
    bool m_isDone = false;
    std::optional<quorvane::PanelErrorRecovery> m_lastErrorRecovery;
    std::optional<quorvane::PanelProviderFailureEvent> m_providerFailureEvent;
    std::optional<quorvane::PanelProviderTrouble> m_providerTrouble;
    int m_regenerateCount = 0;
    bool m_showClaudeNudge = false;
    QString m_indexerStatus = QStringLiteral("idle");
    IndexerStatusColor m_indexerStatusColor = IndexerStatusColor::gray;
    QStringList m_recentCues;
    int m_followUpDueCount = 0;
    std::optional<QString> m_lastError;
    bool m_voiceIndexedForSelection = false;
    bool m_accountResolvedForSelection = false;
    std::optional<QString> m_voiceAccountLabel;
    int m_voiceSampleCount = 0;
    bool m_voiceLearnedAnywhere = false;
    bool m_messageShortened = false;
    bool m_showMyStyleDefaultNote = false;
    bool m_dictating = false;
};

using IndexerStatusColor = PanelViewModel::IndexerStatusColor;

} // namespace quorvane
