/*
 * Holds the panel's state and turns what the user does into generation runs, selection reads,
 * reply-window commands and activity records. Settings, mail, providers and the clock are reached
 * through the replaceable hooks of PanelEnvironment, and slow reads go to the pool. A run passes
 * reasonDisabled, gets a new m_runGeneration, then prepares its message and prompt; work that
 * carries an older number must drop its result. Selection reads go one at a time and end in
 * reconcileSelectionIdentityDependents, which resets what belonged to the previous message. Since
 * the model can die during a wait, a coroutine tests its QPointer before touching it again.
 */
#include "drafting/PanelViewModel.h"

#include "drafting/PanelModelSupport.h"
#include "drafting/PanelNotifications.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/StoreSafety.h"
#include "mail/FollowUpIdentity.h"
#include "mail/MailBridge.h"
#include "mail/MessageActions.h"
#include "mail/SelectedMessage.h"
#include "platform/compose/MailHostCompose.h"
#include "providers/LocalProviderReadinessStore.h"
#include "platform/axtrust/AxTrust.h"
#include "providers/AIRouter.h"
#include "providers/NetworkMonitor.h"
#include "foundation/PoolTask.h"
#include "providers/RemoteConfig.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostCaps.h"
#include "records/Telemetry.h"
#include "records/TelemetryEvents.h"
#include "settings/AppSettings.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexer.h"
#include "providers/ProviderKeyValidation.h"
#include "settings/ProviderChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>


#include <algorithm>
#include <limits>
#include <mutex>

namespace quorvane {

namespace {

using panelsupport::composeTarget;
using panelsupport::isReplyAction;
using panelsupport::readsMessage;

// Trimmed of spaces and tabs only (a request of line breaks still counts as typed).
bool blankBySpacesAndTabs(const QString& text)
{
    // An empty text counts as blank. A text of line breaks alone does not, so it passes this test
    // in run, but persistCue trims line breaks too and then drops it.
    for (const QChar c : text)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Writes of the recent-cues file run on the pool; only the newest list is written, and a
// wipe makes every write queued before it a no-op.
std::mutex cuesWriteLock;
// The last ticket handed out. Both counters are read and changed only under cuesWriteLock.
quint64 cuesWriteTickets = 0;
// The highest ticket already written or wiped; a queued write whose ticket is not above it does
// nothing.
quint64 cuesWriteDone = 0;

// The file's exact bytes: a compact array with "/" written as "\\/".
QByteArray encodeCues(const QStringList& cues)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& cue : cues)
        array.push_back(cue.toStdString());
    return encodeJson(array, JsonWriteOptions{true});
}

// The ticket is drawn in the caller's thread, so tickets follow the order of the calls even if the
// pool runs the jobs in another order. With tickets 4 and 5 queued and 5 running first, the done
// mark becomes 5 and job 4 returns without writing its older list.
void writeCues(const QString& path, const QStringList& cues)
{
    quint64 ticket = 0;
    {
        std::lock_guard guard(cuesWriteLock);
        ticket = ++cuesWriteTickets;
    }
    (void)QtConcurrent::run(handedOver([path, cues, ticket] {
        std::lock_guard guard(cuesWriteLock);
        if (ticket <= cuesWriteDone)
            return;
        // Marked before the write is tried: even if this write fails, an older list still waiting
        // in the pool cannot take its place.
        cuesWriteDone = ticket;
        // The published list is already updated; a failed encoding or write is not the
        // user's concern.
        try {
            (void)tryWriteFileAtomically(path, encodeCues(cues), AtomicWriteOptions{true, false});
        } catch (...) {
        }
    }));
}

// No value means the file could not be read or was not a list of texts; start then leaves the
// published cues as they are. An empty array is a valid answer and gives an empty list.
std::optional<QStringList> readCues(const QString& path)
{
    // Never waits on a FIFO, never reads a huge file whole.
    const FileRead read = FileSystem::real().readBounded(path, privateStoreLimits(StoreCaps::smallStore));
    if (!read.ok())
        return std::nullopt;
    return PanelViewModel::decodeCues(read.bytes);
}


// One compose record of a message, opened and finished at once.
void recordCompose(ActivityHistoryStore* store, const char* titleKey, const std::optional<MailMessageRef>& message,
                   const std::optional<QString>& detail, QuorvaneActivityStatus status)
{
    panelsupport::recordFinished(store, QuorvaneActivityKind::compose, quorvane::tr(titleKey), composeTarget(message),
                                 message ? message->account : std::nullopt, detail, status);
}

// The user-facing text of a failed mail step.
QString describeError(const std::exception_ptr& error)
{
    // Rethrowing is the way to get at the type inside an exception_ptr. An error that did not come
    // from the mail bridge has no text meant for the user, so it gets the general message about
    // the undo.
    try {
        std::rethrow_exception(error);
    } catch (const MailBridgeError& mail) {
        return mail.errorDescription();
    } catch (...) {
        return quorvane::tr("panel.error.undo_archive_failed");
    }
}

// Runs both when the mail program is not running and when it reports that nothing is selected. The
// shown message stays while an answer streams or a message is pinned, but the remembered identity
// is dropped in every case, so the next read that finds a selection fetches it.
void defaultMailNotRunningBody(PanelViewModel& model, bool wasStreaming)
{
    model.setLastSeenSelectionIdentity(std::nullopt);
    if (!wasStreaming && !model.pinnedMessage()) {
        model.setLiveMessage(std::nullopt);
        model.reconcileSelectionIdentityDependents();
    }
    model.setContextError(std::nullopt);
}

} // namespace

// The record is added and finished in one go, so it is never left open. The same detail goes to
// both calls. Without a store, or while a factory reset blocks writes, nothing is recorded and the
// caller is not told.
void panelsupport::recordFinished(ActivityHistoryStore* store, QuorvaneActivityKind kind, const QString& title,
                                  const std::optional<QString>& target, const std::optional<QString>& account,
                                  const std::optional<QString>& detail, QuorvaneActivityStatus status)
{
    if (!store || store->writesBlockedByFactoryReset())
        return;
    const QUuid id = store->add(kind, QuorvaneActivityOrigin::user, title, target, account, detail);
    store->finish(id, status, detail);
}

// Binds the hooks to the program's shared objects. The lambdas ask those objects at each call, so
// a changed setting or permission is seen without building a new environment. The cue path is
// different: it is worked out once here, which also creates its folder.
PanelEnvironment PanelEnvironment::system()
{
    // Starts the first key read now, off the main thread, so that the first render has it.
    (void)ProviderKeyPresence::shared();
    PanelEnvironment env;
    env.activeProvider = [] { return AppSettings::shared().activeProvider(); };
    env.model = [](AIProviderKind kind) { return AppSettings::shared().model(kind); };
    env.hasKey = [](AIProviderKind kind) { return ProviderKeyPresence::shared().hasKey(kind); };
    env.readiness = [](AIProviderKind kind) { return LocalProviderReadinessStore::shared().state(kind); };
    env.providerChosen = [] { return hasChosenProvider(AppSettings::shared()); };
    env.accessibility = [] { return PermissionWatcher::shared().accessibility(); };
    env.mailAutomation = [] { return PermissionWatcher::shared().mailAutomation(); };
    env.brokenReason = [](AIProviderKind kind, const QString& model) -> std::optional<QString> {
        const std::optional<BrokenProviderRule> rule = RemoteConfig::shared().isBroken(kind, model);
        if (!rule)
            return std::nullopt;
        return rule->reason;
    };
    env.belowMinimumBuild = [] { return RemoteConfig::shared().isBelowMinimumBuild(); };
    env.offline = [] { return NetworkMonitor::shared().currentStatus() == NetworkPathStatus::unsatisfied; };
    env.overDailyCap = [] { return CostCaps::shared().isOverDaily(); };
    env.record = [](const TelemetryEvent& event) { Telemetry::shared().record(event); };
    env.prewarmEnabled = [] { return AppSettings::shared().prewarmReplyWindow(); };
    // The pasteboard is held by a shared pointer, so copies of the environment use the same
    // object. A failed clear skips the write and is reported as a failed copy.
    env.copyText = [pasteboard = std::make_shared<QtPasteboard>()](const QString& text) {
        return pasteboard->clear() && pasteboard->setString(text);
    };
    env.activity = [] { return &ActivityHistoryStore::shared(); };
    env.now = [] { return defaultClock().now(); };
    env.followUps = [] { return FollowUpStoreAccess::installed(); };
    env.cuesPath = PanelViewModel::defaultCuesPath();
    env.isMailRunning = [] { return MailBridge::isMailRunningAsync(); };
    env.prewarmOpen = [](const MailMessageRef& message, bool replyAll) { MailBridge::prewarmReply(message, replyAll); };
    env.prewarmClose = [](const MailMessageRef& message) { return MailBridge::closePrewarmedReply(message); };
    env.unarchive = [](MailMessageRef message, QString mailbox) {
        return MailBridge::unarchiveOriginalAsync(std::move(message), std::move(mailbox));
    };
    env.selectedIdentity = [] { return MailBridge::selectedMessageIdentity(); };
    env.selectedMetadata = [] { return MailBridge::selectedMessageMetadata(); };
    env.hydrate = [](const MailMessageRef& message) { return MailBridge::hydratedMessage(message); };
    env.selectedMetadataAsync = [] { return MailBridge::selectedMessageMetadataAsync(); };
    env.hydrateAsync = [](MailMessageRef message) { return MailBridge::hydratedMessageAsync(std::move(message)); };
    env.denyMailAutomation = [] { PermissionWatcher::shared().setMailAutomation(false); };
    env.warmProvider = [](AIProviderKind kind) { ProviderPreconnect::warm(kind); };
    // sharedUnlessMaking can give null; that reads as no style here and as zero samples in the
    // next hook, instead of making the caller wait for an indexer.
    env.hasStyleContext = [](const std::optional<QString>& accountID) {
        const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking();
        return indexer
            && !indexer->contextFor(std::nullopt, std::nullopt, std::nullopt, accountID, true, std::nullopt, 5).isEmpty();
    };
    env.accountSampleCount = [](const std::optional<QString>& accountID) -> qint64 {
        const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking();
        return indexer ? indexer->accountSampleCount(accountID) : 0;
    };
    env.hasLearnedAnyVoice = [] { return !StyleIndexer::shared().accountBreakdown().isEmpty(); };
    env.defaultReplyActionOverride = [] { return AppSettings::shared().defaultReplyActionOverride(); };
    env.setDefaultReplyActionOverride = [](const QString& action) {
        AppSettings::shared().setDefaultReplyActionOverride(action);
    };
    env.hasSeenMyStyleDefaultNote = [] { return AppSettings::shared().hasSeenMyStyleDefaultNote(); };
    env.provider = [] { return AIRouter::active(); };
    env.promptServices = [] { return PromptServices::system(); };
    env.accessibilityTrust = [](bool prompt) {
        // The watcher's published state follows too; the answer here is asked afresh.
        PermissionWatcher::shared().refresh();
        return AxTrust::shared()->trustedAsync(prompt);
    };
    env.composeReply = [](MailMessageRef message, QString body, bool replyAll, bool windowPrewarmed) {
        return MailBridge::composeReplyAsync(std::move(message), std::move(body), replyAll, windowPrewarmed);
    };
    env.archiveOriginal = [](MailMessageRef message) { return MailBridge::archiveOriginalAsync(std::move(message)); };
    env.draftWrites = Actions::DraftWriteTarget::mailBridge();
    return env;
}

namespace {
// Not owned: nothing here deletes it. Whoever installs a store must keep it alive until another
// store, or null, takes its place.
FollowUpStoreAccess* installedFollowUpStore = nullptr;
}

FollowUpStoreAccess* FollowUpStoreAccess::installed()
{
    return installedFollowUpStore;
}

// Gives back the store that was installed before, so that a caller can put it back afterwards.
// Null is accepted and means that no store is available.
FollowUpStoreAccess* FollowUpStoreAccess::install(FollowUpStoreAccess* store)
{
    return std::exchange(installedFollowUpStore, store);
}

// The work of a run, a selection read, the case without mail and an insert are kept as callable
// fields that start with the normal bodies. The rest of the class calls them through these fields,
// so a replacement must keep the same duties, such as ending the refresh.
PanelViewModel::PanelViewModel(PanelEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_generationBody(&PanelViewModel::generate)
    , m_selectionRefreshBody(&PanelViewModel::readSelection)
    , m_mailNotRunningBody(defaultMailNotRunningBody)
    , m_insertBody(&PanelViewModel::deliver)
{
}

PanelViewModel::~PanelViewModel()
{
    // The observer goes first, so that no further indexer status is sent to a model that is being
    // taken down.
    m_observer.remove();
    // Released, not cancelled: the generation ends on its own and finds the model gone.
    m_streamTask.reset();
}

// Without a data home the folder falls back to one in the user's home directory. The call creates
// the folder, open to its owner alone, and ignores a failure; a later write to the path then fails
// quietly.
QString PanelViewModel::defaultCuesPath()
{
    QString folder = Paths::dataHome().isEmpty() ? QDir::homePath() + QStringLiteral("/Quorvane") : Paths::dataDirectory();
    (void)makeDirectories(folder, 0700);
    return folder + QStringLiteral("/recent_cues.json");
}

// All or nothing: an array such as ["a", 3] gives no value rather than a list with "a" alone,
// while [] gives an empty list. The length is not cut here; persistCue does that the next time a
// cue is added.
std::optional<QStringList> PanelViewModel::decodeCues(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return std::nullopt;
    QStringList cues;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        cues.append(value.toString());
    }
    return cues;
}

QByteArray PanelViewModel::encodeCuesFile(const QStringList& cues)
{
    return encodeCues(cues);
}

bool PanelViewModel::clearAllRecentCues()
{
    return clearAllRecentCues(FileSystem::real(), defaultCuesPath());
}

// Returns true when the file is gone or was emptied, and also when there was none. The
// notification is posted whatever the result, and after the lock is released: a receiver that
// saved cues in response would otherwise wait for a mutex its own thread holds.
bool PanelViewModel::clearAllRecentCues(FileSystem& files, const QString& path)
{
    bool wiped = true;
    {
        // Writes queued before the wipe must not bring the cues back.
        std::lock_guard guard(cuesWriteLock);
        // The wipe takes a ticket of its own and marks it done. With 7 tickets handed out both
        // counters become 8, so queued writes 5 to 7 do nothing, while the next cue gets ticket 9
        // and is written.
        cuesWriteDone = ++cuesWriteTickets;
        // If the file cannot be removed, an empty list is written over it, so the texts still go
        // away.
        if (files.exists(path) && !files.remove(path))
            wiped = tryWriteFileAtomically(path, encodeCues({}), AtomicWriteOptions{true, false});
    }
    NotificationCenter::defaultCenter().post(notifications::panelClearRecentCues);
    return wiped;
}

// ---- Gating and starting ----

bool PanelViewModel::anyCloudKey() const
{
    // An environment without the key hook counts as having no key.
    if (!m_env.hasKey)
        return false;
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (isCloudProvider(kind) && m_env.hasKey(kind))
            return true;
    }
    return false;
}

// Returns the first reason that blocks the action, or no value when it may run. The order decides
// which message the user sees: a busy panel, then the provider, permissions, remote blocks, the
// network, and last the request and the message. Callers that let the run read the selection
// itself pass allowAuthoritativeSelectionLookup, so a panel with no message yet is not refused.
std::optional<QString> PanelViewModel::reasonDisabled(PanelAction action, bool requireFreeformInput,
                                                      bool allowAuthoritativeSelectionLookup) const
{
    if (m_isStreaming)
        return quorvane::tr("panel.disabled.running");
    if (m_isDelivering)
        return quorvane::tr("panel.disabled.delivering");
    const AIProviderKind provider = m_env.activeProvider();
    const bool cloud = isCloudProvider(provider);
    if (cloud && !m_env.hasKey(provider))
        return quorvane::tr("panel.disabled.add_key");
    // A local provider needs no key; what counts is whether it is ready to answer.
    if (!cloud) {
        const ProviderReadinessState readiness = m_env.readiness(provider);
        if (!readiness.isReady()) {
            // A default nobody picked that does not answer: ask for a model, blame no server.
            if (readiness.kind() != ProviderReadinessState::Kind::checking && m_env.providerChosen
                && !m_env.providerChosen() && !anyCloudKey())
                return quorvane::tr("panel.disabled.choose_model");
            return readiness.localizedDetail(provider);
        }
    }
    if (action == PanelAction::improveDraft && !m_env.accessibility())
        return quorvane::tr("panel.disabled.grant_accessibility");
    if (readsMessage(action) && !m_env.mailAutomation())
        return quorvane::tr("panel.disabled.grant_mail");
    if (const std::optional<QString> reason = m_env.brokenReason(provider, m_env.model(provider)))
        return trFormat("error.provider_killswitched", *reason);
    if (m_env.belowMinimumBuild())
        return quorvane::tr("error.build_below_minimum");
    if (cloud && m_env.offline())
        return quorvane::tr("error.offline");
    // Unlike the test for saving cues, this one trims line breaks as well, so a freeform request
    // of empty lines is refused.
    if (action == PanelAction::freeform && requireFreeformInput && inputValue(PanelAction::freeform).trimmed().isEmpty())
        return quorvane::tr("panel.disabled.enter_request");
    if (!readsMessage(action))
        return std::nullopt;
    // A pinned or live message is enough. With neither, the action still passes if the caller
    // allows the lookup, because prepareRuntimeMessage then reads the selection and fails there if
    // nothing is selected.
    if (m_pinnedMessage || m_liveMessage || allowAuthoritativeSelectionLookup)
        return std::nullopt;
    return quorvane::tr("panel.disabled.select_email");
}

// Starts one run and returns at once; the answer arrives through the published fields. A refusal
// only sets the error and leaves the earlier output and any running stream as they are. run itself
// never goes on while another run streams, since reasonDisabled refuses that first.
void PanelViewModel::run(PanelAction action)
{
    if (const std::optional<QString> reason = reasonDisabled(action, true, true)) {
        setLastError(reason);
        return;
    }
    if (m_env.overDailyCap()) {
        setLastError(quorvane::tr("panel.error.daily_cap"));
        return;
    }
    // selectAction loads the text saved for the new action. The text on screen is what the user
    // wants to run, so it is kept and put back.
    const QString kept = m_input;
    selectAction(action);
    setInput(kept);
    // Remembers, trimmed, which request the coming output answers. handleComposerReturn uses it to
    // tell insert from a new run, and clearOutputIfSelectionMovedAway to decide whether the typed
    // text goes too.
    m_cueBehindVisibleOutput = m_input.trimmed();

    // The number must be read after the cancel, which raises it. If the counter goes from 4 to 5,
    // this run carries 5 and an older one still waiting with 4 ends at its next check. Read before
    // the cancel, the new run would count as overtaken from its start.
    cancelActiveStream();
    const qint64 generation = m_runGeneration;

    setOutputGenerationID(QUuid::createUuid());
    setStreamingOutput(QString());
    setGeneratedOutput(QString());
    setOutputWasEdited(false);
    setLastError(std::nullopt);
    setIsStreaming(true);
    setIsDone(false);

    // The count belongs to one action in a row; running another starts it again at zero.
    if (m_lastInvokedAction != action)
        setRegenerateCount(0);
    m_lastInvokedAction = action;

    // Translate requests are not remembered, nor is a text that came in with saving switched off.
    if (action != PanelAction::translate && m_currentInputMayPersist && !blankBySpacesAndTabs(m_input))
        persistCue(m_input);

    const AIProviderKind provider = m_env.activeProvider();
    m_env.record(TelemetryEvents::actionInvoked(rawValue(action), rawValue(provider), m_env.model(provider)));

    // The handle is in place before the body runs, so that the body's first steps see it.
    m_streamTask.emplace();
    // The body gets its own copy of the token, so it can still see the cancel after m_streamTask
    // has been emptied or refilled by a newer run.
    const CancellationToken token = m_streamTask->token();
    auto firstToken = std::make_shared<std::optional<QDateTime>>();
    detach(m_generationBody(QPointer<PanelViewModel>(this), action, generation, std::move(firstToken), provider,
                            m_env.now(), token));
}

void PanelViewModel::regenerate()
{
    const AIProviderKind provider = m_env.activeProvider();
    m_env.record(TelemetryEvents::actionRegenerated(rawValue(m_currentAction), rawValue(provider)));
    // Counted before run, which keeps the number only if the action is the one invoked last. The
    // nudge is asked for when the count reaches exactly 3 with the Apple provider active, so a
    // fourth regeneration does not ask again.
    setRegenerateCount(m_regenerateCount + 1);
    if (m_regenerateCount == 3 && provider == AIProviderKind::apple)
        setShowClaudeNudge(true);
    run(m_currentAction);
}

// Also correct with nothing running: the counter still goes up, and anything that waits with an
// older number is void. The stream is asked to stop, not waited for; its coroutine ends later with
// CancelledError.
void PanelViewModel::cancelActiveStream()
{
    ++m_runGeneration;
    if (m_streamTask) {
        m_streamTask->cancel();
        m_streamTask.reset();
    }
    setIsStreaming(false);
    // The record has to be closed here, because failGeneration returns early for a cancelled run
    // and would leave it open.
    if (generationActivityID) {
        if (ActivityHistoryStore* store = m_env.activity())
            store->finish(*generationActivityID, QuorvaneActivityStatus::dismissed, quorvane::tr("activity.generation_stopped"));
        generationActivityID.reset();
    }
}

// Copies the request, tone, length and message before the first wait, so that edits made while the
// prompt is built do not change it. The prompt is returned even if the run was overtaken
// meanwhile; generate checks for that itself right after.
QCoro::Task<BuiltPrompt> PanelViewModel::buildPrompt(PanelAction action, qint64 generation)
{
    QPointer<PanelViewModel> self(this);
    PromptInputs inputs;
    inputs.input = m_input;
    inputs.tone = m_tone;
    inputs.length = m_length;
    inputs.replyAllSelected = m_replyAllSelected;
    inputs.runtimeMessage = m_runtimeMessage;
    inputs.activeProvider = m_env.activeProvider();
    inputs.generation = generation;
    // Lets the builder notice that it was overtaken. The value -1 stands for a model that is gone.
    inputs.currentGeneration = [self] { return self ? self->runGeneration() : qint64(-1); };
    if (m_streamTask)
        inputs.cancellation = m_streamTask->token();
    PromptServices services = m_env.promptServices ? m_env.promptServices() : PromptServices::system();
    QCoro::Task<BuiltPrompt> building = PromptBuilder::build(action, std::move(inputs), std::move(services));
    BuiltPrompt built = co_await std::move(building);
    // The draft is stored only for the run that is still current; otherwise a late build would
    // replace the draft a newer run works on.
    if (self && built.draft && self->runGeneration() == generation)
        self->runtimeDraft = built.draft;
    co_return built;
}

// ---- Request texts ----

PanelAction PanelViewModel::slot(PanelAction action)
{
    // The plain and the styled reply share one saved text, so switching between them keeps what
    // was typed.
    return action == PanelAction::replyStyled ? PanelAction::reply : action;
}

// Saves the text of the action being left before loading that of the new one. From reply to styled
// reply both steps use the same slot, so the text stays; from reply to freeform the reply text
// waits in its slot until the user comes back.
void PanelViewModel::selectAction(PanelAction action)
{
    if (action == m_currentAction)
        return;
    m_actionInputs[slot(m_currentAction)] = m_input;
    m_actionInputPersistence[slot(m_currentAction)] = m_currentInputMayPersist;
    setCurrentAction(action);
    setInput(m_actionInputs.value(slot(action)));
    // An action whose text was never saved has no entry, and its input may be remembered.
    setCurrentInputMayPersist(m_actionInputPersistence.value(slot(action), true));
    setLastError(std::nullopt);
    if (!isReplyAction(action))
        releasePrewarm();
    // While a stream runs, its output and message belong to that run and must survive a change of
    // action.
    if (m_isStreaming)
        return;
    // Back at the action that produced the visible output, so the output is still the right one.
    // For another action the old answer is cleared, together with the message and draft it came
    // from.
    if (m_lastInvokedAction == action)
        return;
    setStreamingOutput(QString());
    setOutputGenerationID(QUuid::createUuid());
    setIsDone(false);
    setRuntimeMessage(std::nullopt);
    runtimeDraft.reset();
}

// For the current action the text on screen is the true one; the saved entry can be out of date
// until selectAction writes it.
QString PanelViewModel::inputValue(PanelAction action) const
{
    if (slot(action) == slot(m_currentAction))
        return m_input;
    return m_actionInputs.value(slot(action));
}

// A running stream is stopped first, since selectAction would otherwise keep its output. The cue
// and its saving flag are set after selectAction because that call loads the values saved for the
// action and would overwrite them.
void PanelViewModel::useExternalCue(const QString& cue, bool persistInRecents, bool asReply)
{
    if (m_isStreaming) {
        cancelActiveStream();
        releasePrewarm();
    }
    selectAction(asReply ? PanelAction::reply : PanelAction::freeform);
    setInput(cue);
    setCurrentInputMayPersist(persistInRecents);
}

// Returns true when the key was used up and false when the text field should handle it. With a
// finished answer, Return on an empty or unchanged request inserts the answer: after running
// "decline politely", a second Return on that text inserts, while "decline politely, suggest
// Monday" runs again. During a stream the key is swallowed without effect.
bool PanelViewModel::handleComposerReturn(bool shiftHeld)
{
    if (!isReplyAction(m_currentAction))
        return false;
    if (shiftHeld)
        return false;
    const QString request = m_input.trimmed();
    const bool unchangedOrEmpty = request.isEmpty() || request == m_cueBehindVisibleOutput;
    if (m_isDone && unchangedOrEmpty) {
        detach(runInsertFromReturn());
        return true;
    }
    if (m_isDone) {
        run(m_currentAction);
        return true;
    }
    if (request.isEmpty() || m_isStreaming)
        return m_isStreaming;
    run(m_currentAction);
    return true;
}

QCoro::Task<> PanelViewModel::runInsertFromReturn()
{
    // Holds the model itself, not a guarded pointer: the panel keeps it for the process's
    // life, and the insert must be able to finish its accounting.
    PanelViewModel* model = this;
    QCoro::Task<std::optional<PanelDeliveryOutcome>> inserting = model->performInsertIntoMail(false);
    const std::optional<PanelDeliveryOutcome> outcome = co_await std::move(inserting);
    if (!outcome)
        co_return;
    // Return's insert is quiet: the toast and the insert count (with the offers that follow
    // it) belong to the insert controls.
    model->timeSaved.markUsed();
    model->timeSaved.finalizeIfNeeded();
}

QCoro::Task<std::optional<PanelDeliveryOutcome>> PanelViewModel::performInsertIntoMail(bool andArchive)
{
    // The copy lives in this coroutine until the insert has ended, so the callable stays valid
    // even if m_insertBody is replaced during the wait.
    const InsertBody body = m_insertBody;
    QCoro::Task<std::optional<PanelDeliveryOutcome>> inserting = body(QPointer<PanelViewModel>(this), andArchive);
    std::optional<PanelDeliveryOutcome> outcome = co_await std::move(inserting);
    co_return outcome;
}

void PanelViewModel::editOutput(const QString& text)
{
    // Chunks are appended to the same string, so an edit during a stream would mix with them.
    if (m_isStreaming)
        return;
    setStreamingOutput(text);
    // Compared with the generated text instead of simply set to true: typing a word and deleting
    // it again makes the output count as unedited.
    setOutputWasEdited(text != m_generatedOutput);
}

bool PanelViewModel::copyToClipboard()
{
    // Nothing to copy returns false without an error message; only a pasteboard that refuses the
    // text sets one.
    const QString text = m_streamingOutput.trimmed();
    if (text.isEmpty())
        return false;
    if (m_env.copyText(text))
        return true;
    setLastError(quorvane::tr("panel.error.copy_failed"));
    return false;
}

// ---- Recent cues ----

void PanelViewModel::persistCue(const QString& text)
{
    // The newest cue comes first and appears once: saving "b" into a, b, c gives b, a, c. The
    // comparison is exact, so texts that differ in case stay separate. When the list is longer
    // than recentCueLimit, the oldest entries fall off the end.
    const QString cue = text.trimmed();
    if (cue.isEmpty())
        return;
    QStringList cues = m_recentCues;
    cues.removeAll(cue);
    cues.prepend(cue);
    while (cues.size() > recentCueLimit)
        cues.removeLast();
    setRecentCues(cues);
    writeCues(m_env.cuesPath, cues);
}

// True only while the input is still the request behind the visible output. A request the user has
// begun to change, or an empty field, is left alone.
bool PanelViewModel::shouldClearInput(const QString& currentInput, const QString& cueBehindVisibleOutput)
{
    const QString trimmed = currentInput.trimmed();
    return !trimmed.isEmpty() && trimmed == cueBehindVisibleOutput;
}

// ---- Lifecycle and selection ----

void PanelViewModel::start()
{
    // A second call must not add a second observer or load the cues again; it only reads the
    // selection anew.
    if (m_observer.isActive()) {
        refreshContext(true);
        return;
    }
    QPointer<PanelViewModel> self(this);
    m_observer = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("styleIndexerStatus"), nullptr, NotificationDelivery::MainThread,
        [self](const Notification& n) {
            if (!self)
                return;
            // Status and colour are taken separately, and a missing or unusable value leaves its
            // field as it was. A colour text other than green or yellow becomes gray.
            const QVariant status = n.userInfo.value(QStringLiteral("status"));
            const QVariant color = n.userInfo.value(QStringLiteral("color"));
            if (status.canConvert<QString>() && status.isValid())
                self->setIndexerStatus(status.toString());
            if (color.canConvert<QString>() && color.isValid()) {
                const QString text = color.toString();
                self->setIndexerStatusColor(text == u"green"    ? IndexerStatusColor::green
                                            : text == u"yellow" ? IndexerStatusColor::yellow
                                                                : IndexerStatusColor::gray);
            }
        });
    // The coroutine lambda captures nothing and gets its values as parameters. Parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // end of this statement and be read after the first wait. The other detached lambdas here
    // follow the same rule.
    detach([](QPointer<PanelViewModel> model, QString path) -> QCoro::Task<> {
        QCoro::Task<std::optional<QStringList>> reading = runInPool([path] { return readCues(path); });
        const std::optional<QStringList> cues = co_await std::move(reading);
        if (model && cues)
            model->setRecentCues(*cues);
    }(self, m_env.cuesPath));
    refreshContext(true);
    refreshFollowUps();
}

// Starts one read of the mail selection, or none while the panel is hidden. Whether a stream was
// running is noted at the time of the request and passed along, and the result is held back if it
// was.
void PanelViewModel::refreshContext(bool force)
{
    const bool wasStreaming = m_isStreaming;
    if (m_panelHidden && m_panelHidden())
        return;
    if (m_contextRefreshInFlight) {
        // A forced request is remembered and runs when the running read ends.
        if (force)
            m_forcedRefreshPending = true;
        return;
    }
    // Asking whether the mail program runs waits for the bus: awaited, with the refresh
    // counted as in flight from here so that it is never doubled meanwhile.
    m_contextRefreshInFlight = true;
    detach([](QPointer<PanelViewModel> self, bool force, bool wasStreaming) -> QCoro::Task<> {
        bool running = false;
        // A question that fails is treated as the mail program not running, so the refresh always
        // reaches an end.
        try {
            QCoro::Task<bool> asking = self->m_env.isMailRunning();
            running = co_await std::move(asking);
        } catch (...) {
            running = false;
        }
        if (!self)
            co_return;
        if (running) {
            // The refresh body must call contextRefreshEnded itself, as readSelection does when it
            // finishes. Otherwise the in-flight flag stays set and no later refresh can start. The
            // branch for mail not running makes that call here.
            const SelectionRefreshBody body = self->m_selectionRefreshBody;
            QCoro::Task<> refreshing = body(self, force, wasStreaming);
            co_await std::move(refreshing);
            co_return;
        }
        self->m_mailNotRunningBody(*self, wasStreaming);
        self->contextRefreshEnded();
    }(QPointer<PanelViewModel>(this), force, wasStreaming));
}

// The flag is cleared before the next refresh starts, or that refresh would see itself as doubled
// and only be remembered again. However many forced requests came in meanwhile, one read follows.
void PanelViewModel::contextRefreshEnded()
{
    m_contextRefreshInFlight = false;
    if (std::exchange(m_forcedRefreshPending, false))
        refreshContext(true);
}

// Reads the identity first and the full metadata only if that is needed. Both reads run in the
// pool on copies of the hooks, so the pool threads never touch the model.
QCoro::Task<> PanelViewModel::readSelection(QPointer<PanelViewModel> self, bool force, bool wasStreaming)
{
    if (!self)
        co_return;
    const std::function<std::optional<QString>()> readIdentity = self->m_env.selectedIdentity;
    const std::function<MailMessageRef()> readMetadata = self->m_env.selectedMetadata;
    std::exception_ptr failure;
    std::optional<MailMessageRef> fetched;
    bool cleared = false;
    try {
        QCoro::Task<std::optional<QString>> asking = runInPool([readIdentity] { return readIdentity(); });
        const std::optional<QString> identity = co_await std::move(asking);
        if (!self)
            co_return;
        const std::optional<QString>& last = self->m_lastSeenSelectionIdentity;
        // Without a published live message (or after a read whose publish a stream held
        // back) the equal-identity rows read again instead of keeping what is shown.
        const bool holdsLive = self->m_liveMessage.has_value() && !self->m_selectionPublishSuppressed;
        // Both flags false means that what is shown is still right. With "A" seen last and a live
        // message held, reading "A" does nothing, "B" fetches, and no selection clears. A forced
        // read skips the comparison and always fetches or clears.
        bool fetch = false;
        if (force)
            (identity ? fetch : cleared) = true;
        else if (identity)
            fetch = !last || *identity != *last || !holdsLive;
        else
            cleared = last.has_value() || !holdsLive;
        if (fetch) {
            QCoro::Task<MailMessageRef> reading = runInPool([readMetadata] { return readMetadata(); });
            MailMessageRef message = co_await std::move(reading);
            if (!self)
                co_return;
            // The selection moved between the two scripts: nothing is published, and the old
            // identity stays so that a later read fetches the new selection.
            if (selectionIdentity(message) == identity)
                fetched = std::move(message);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // If the selection changed between the two reads, none of the three cases applies and nothing
    // is published. The refresh still has to be ended below.
    if (failure)
        self->applySelectionFailure(failure, wasStreaming);
    else if (fetched)
        self->publishSelection(*fetched, wasStreaming);
    else if (cleared)
        self->clearSelection(wasStreaming);
    self->contextRefreshEnded();
}

// The identity is recorded even when the message is held back for a stream. The suppressed flag
// then makes the next read fetch although the identity is equal; without it the panel would go on
// showing the old message.
void PanelViewModel::publishSelection(const MailMessageRef& message, bool wasStreaming)
{
    m_lastSeenSelectionIdentity = selectionIdentity(message);
    setContextError(std::nullopt);
    if (wasStreaming) {
        m_selectionPublishSuppressed = true;
        return;
    }
    m_selectionPublishSuppressed = false;
    // A body a generation already fetched for this message stays.
    const bool keep = m_liveMessage && m_liveMessage->hasLoadedContent
                      && selectionIdentity(m_liveMessage) == m_lastSeenSelectionIdentity;
    // The message read here may be metadata without a body. Putting it over a loaded copy of the
    // same message would throw the body away.
    if (!keep)
        setLiveMessage(message);
    reconcileSelectionIdentityDependents();
}

// During a stream only the identity is dropped, and the flag makes a later read clear the message.
// A pinned message is not touched: reconciling looks at the pin first and finds no change.
void PanelViewModel::clearSelection(bool wasStreaming)
{
    m_lastSeenSelectionIdentity.reset();
    if (wasStreaming) {
        m_selectionPublishSuppressed = true;
    } else {
        m_selectionPublishSuppressed = false;
        setLiveMessage(std::nullopt);
        reconcileSelectionIdentityDependents();
    }
    setContextError(std::nullopt);
}

void PanelViewModel::applySelectionFailure(const std::exception_ptr& failure, bool wasStreaming)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MailBridgeError& error) {
        // An empty selection is a normal state, not an error, and is handled like mail not
        // running.
        if (error.kind() == MailBridgeError::Kind::noSelection) {
            m_mailNotRunningBody(*this, wasStreaming);
            return;
        }
        const QString description = error.errorDescription();
        setContextError(description.isEmpty() ? std::nullopt : std::optional<QString>(description));
        // Matched against the description in lower case, so a new fragment must be written in
        // lower case too. A match means that automation was refused; the permission state is
        // updated so that the panel can ask for access instead of repeating the failure.
        static const QStringList refusals = {
            QStringLiteral("not authorized"), QStringLiteral("not authorised"), QStringLiteral("not allowed"),
            QStringLiteral("not permitted"),  QStringLiteral("apple events"),   QStringLiteral("automation"),
            QStringLiteral("-1743"),
        };
        const QString lowered = description.toLower();
        for (const QString& fragment : refusals) {
            if (lowered.contains(fragment)) {
                if (m_env.denyMailAutomation)
                    m_env.denyMailAutomation();
                break;
            }
        }
    } catch (const std::exception& error) {
        setContextError(QString::fromUtf8(error.what()));
    } catch (...) {
        setContextError(quorvane::tr("panel.error.selection_unreadable"));
    }
}

// ---- The prefetch on an explicit open ----

void PanelViewModel::prefetchForExplicitOpen()
{
    // The provider is warmed while the user still types. The lookup gets no known message, so it
    // uses the pin or reads the selection, and it may also choose the reply action.
    if (m_env.warmProvider)
        m_env.warmProvider(m_env.activeProvider());
    lookUpVoice(true);
}

void PanelViewModel::refreshVoiceForSelection()
{
    // A notice that asked the user to teach a voice belongs to the earlier lookup and is dropped
    // before the new one. Other errors stay.
    if (m_lastErrorRecovery == PanelErrorRecovery::teachVoice)
        setLastError(std::nullopt);
    lookUpVoice(false, m_liveMessage);
}

// Finds out whether a learned voice exists for the message's account. With chooseAction the lookup
// also loads the message body and may switch the default reply action; without it only the voice
// fields change. The pinned message comes first, then the known one, and the selection is read
// only if both are missing.
void PanelViewModel::lookUpVoice(bool chooseAction, std::optional<MailMessageRef> known)
{
    // Copies of the hooks, so that the work in the pool needs neither the model nor its
    // environment.
    struct Reads {
        std::function<MailMessageRef()> metadata;
        std::function<MailMessageRef(const MailMessageRef&)> hydrate;
        std::function<bool(const std::optional<QString>&)> hasStyle;
        std::function<qint64(const std::optional<QString>&)> sampleCount;
        std::function<bool()> learnedAny;
    };
    // The initial values are also the answer when a read fails: each read has its own catch, so
    // one failure does not spoil the others.
    struct Voice {
        bool indexed = false;
        bool resolved = false;
        std::optional<QString> label;
        qint64 samples = 0;
        bool learnedAny = false;
    };
    Reads reads{m_env.selectedMetadata, m_env.hydrate, m_env.hasStyleContext, m_env.accountSampleCount,
                m_env.hasLearnedAnyVoice};
    detach([](QPointer<PanelViewModel> self, std::function<QCoro::Task<bool>()> isRunning, Reads reads,
              bool chooseAction, std::optional<MailMessageRef> known) -> QCoro::Task<> {
        bool running = false;
        try {
            QCoro::Task<bool> asking = isRunning();
            running = co_await std::move(asking);
        } catch (...) {
            running = false;
        }
        if (!running || !self)
            co_return;
        const std::optional<MailMessageRef> pinned = self->m_pinnedMessage ? self->m_pinnedMessage : known;
        // Every failure here is silent: the voice fields then describe no account.
        QCoro::Task<Voice> working = runInPool([reads, pinned, chooseAction] {
            std::optional<MailMessageRef> message = pinned;
            if (!message) {
                try {
                    message = reads.metadata();
                } catch (...) {
                }
            }
            if (message && chooseAction) {
                try {
                    (void)reads.hydrate(*message); // fills the body cache for the first run
                } catch (...) {
                }
            }
            Voice voice;
            const std::optional<QString> accountID = message ? message->accountID : std::nullopt;
            try {
                voice.indexed = reads.hasStyle && reads.hasStyle(accountID);
            } catch (...) {
            }
            if (message) {
                // The account's name is preferred over its identifier, and a blank candidate is
                // passed over. If both are blank there is no label.
                for (const std::optional<QString>& candidate : {message->account, message->accountID}) {
                    if (candidate && !candidate->trimmed().isEmpty()) {
                        voice.label = candidate->trimmed();
                        break;
                    }
                }
            }
            voice.resolved = accountID && !accountID->isEmpty();
            try {
                voice.learnedAny = reads.learnedAny && reads.learnedAny();
            } catch (...) {
            }
            // Samples are counted per account, so a missing or blank identifier keeps the count at
            // zero without asking.
            if (accountID && !accountID->trimmed().toLower().isEmpty() && reads.sampleCount) {
                try {
                    voice.samples = reads.sampleCount(accountID);
                } catch (...) {
                }
            }
            return voice;
        });
        const Voice voice = co_await std::move(working);
        if (!self)
            co_return;
        self->setVoiceLearnedAnywhere(voice.learnedAny);
        if (chooseAction) {
            self->applySurfaceDefaultReplyAction(voice.indexed, voice.resolved, voice.label, voice.samples);
            co_return;
        }
        self->setVoiceIndexedForSelection(voice.indexed);
        self->setAccountResolvedForSelection(voice.resolved);
        self->setVoiceAccountLabel(voice.label);
        self->setVoiceSampleCount(static_cast<int>(std::clamp<qint64>(voice.samples, 0, std::numeric_limits<int>::max())));
    }(QPointer<PanelViewModel>(this), m_env.isMailRunning, std::move(reads), chooseAction, std::move(known)));
}

// The voice fields are always updated, but the action changes only while a reply action is chosen
// and no answer is streaming or finished; switching then would take a visible answer away.
void PanelViewModel::applySurfaceDefaultReplyAction(bool voiceIndexed, bool accountResolved,
                                                    const std::optional<QString>& accountLabel, qint64 sampleCount)
{
    setVoiceIndexedForSelection(voiceIndexed);
    setAccountResolvedForSelection(accountResolved);
    setVoiceAccountLabel(accountLabel);
    setVoiceSampleCount(static_cast<int>(std::clamp<qint64>(sampleCount, 0, std::numeric_limits<int>::max())));
    if (!isReplyAction(m_currentAction) || m_isStreaming || m_isDone)
        return;
    std::optional<PanelAction> overridden;
    if (m_env.defaultReplyActionOverride)
        if (const std::optional<QString> raw = m_env.defaultReplyActionOverride())
            overridden = panelActionFromRawValue(*raw);
    // The user's earlier pick wins over the voice. Without one, a learned voice leads to the
    // styled reply and no voice to the plain reply.
    const PanelAction target = overridden ? *overridden : voiceIndexed ? PanelAction::replyStyled : PanelAction::reply;
    if (target == m_currentAction)
        return;
    // The note explains a styled reply the panel chose by itself, so it is left out when the
    // user's own pick led there.
    if (target == PanelAction::replyStyled && !overridden && m_env.hasSeenMyStyleDefaultNote
        && !m_env.hasSeenMyStyleDefaultNote())
        setShowMyStyleDefaultNote(true);
    selectAction(target);
}

// ---- The message a run works on ----

QCoro::Task<> PanelViewModel::prepareRuntimeMessage(PanelAction action, qint64 generation)
{
    // Sets the message this run works on, reading it afresh instead of relying on what the panel
    // shows. The run's number and token are checked after the waits, and a stale run leaves
    // through CancelledError before it can write its message over that of a newer run.
    QPointer<PanelViewModel> self(this);
    const CancellationToken token = m_streamTask ? m_streamTask->token() : CancellationToken();
    const auto checkCurrent = [self, token, generation] {
        if (!self || token.isCancelled() || self->m_runGeneration != generation)
            throw CancelledError();
    };
    checkCurrent();
    runtimeDraft.reset();
    // Freeform and draft work use no message; one left from an earlier run must not reach their
    // prompt.
    if (!readsMessage(action)) {
        setRuntimeMessage(std::nullopt);
        co_return;
    }
    const std::function<QCoro::Task<MailMessageRef>()> readSelected = m_env.selectedMetadataAsync;
    const std::function<QCoro::Task<MailMessageRef>(MailMessageRef)> hydrate = m_env.hydrateAsync;
    const std::optional<MailMessageRef> pinned = m_pinnedMessage;

    if (!pinned) {
        QCoro::Task<MailMessageRef> reading = readSelected();
        const MailMessageRef selected = co_await std::move(reading);
        checkCurrent();
        QCoro::Task<MailMessageRef> hydrating = hydrate(selected);
        const MailMessageRef hydrated = co_await std::move(hydrating);
        checkCurrent();
        // The identity is taken from the message as selected, and the loaded copy becomes the live
        // message. Later refreshes of the same message then keep that body. Reconciling resets
        // reply-all if the selection moved since the panel last read it.
        self->m_lastSeenSelectionIdentity = selectionIdentity(selected);
        self->m_selectionPublishSuppressed = false;
        self->setLiveMessage(hydrated);
        self->reconcileSelectionIdentityDependents();
        self->setRuntimeMessage(hydrated);
        co_return;
    }

    std::optional<MailMessageRef> selected;
    try {
        QCoro::Task<MailMessageRef> reading = readSelected();
        selected = co_await std::move(reading);
    } catch (...) {
        selected.reset(); // the pin does not need the selection
    }
    if (selected) {
        checkCurrent();
        self->m_lastSeenSelectionIdentity = selectionIdentity(selected);
        // Only the live message follows the selection here; the run keeps to the pin. A live
        // message with the same identity stays, since it may already hold its body.
        if (!self->m_liveMessage || selectionIdentity(self->m_liveMessage) != self->m_lastSeenSelectionIdentity) {
            self->setLiveMessage(selected);
            self->reconcileSelectionIdentityDependents();
        }
    }
    QCoro::Task<MailMessageRef> hydrating = hydrate(*pinned);
    const MailMessageRef hydrated = co_await std::move(hydrating);
    checkCurrent();
    // The loaded copy replaces the pin, so the pinned message carries its content from now on.
    self->setPinnedMessage(hydrated);
    self->reconcileSelectionIdentityDependents();
    self->setRuntimeMessage(hydrated);
}

void PanelViewModel::togglePin()
{
    // Pinning holds on to the live message and does nothing without one. Unpinning forces a read,
    // because the selection may have moved on while the pin was shown.
    if (!m_pinnedMessage) {
        if (!m_liveMessage)
            return;
        setPinnedMessage(m_liveMessage);
        reconcileSelectionIdentityDependents();
        return;
    }
    setPinnedMessage(std::nullopt);
    reconcileSelectionIdentityDependents();
    refreshContext(true);
}

// The user's own switch of reply-all. A window opened ahead was made for the other choice of
// recipients, so it is released; setReplyAllSelected by itself only stores the value.
void PanelViewModel::setReplyAll(bool value)
{
    if (value == m_replyAllSelected)
        return;
    setReplyAllSelected(value);
    releasePrewarm();
}

void PanelViewModel::panelDidClose()
{
    // A delivery may be using the window that was opened ahead, so closing the panel leaves it
    // alone until then.
    if (m_isDelivering)
        return;
    releasePrewarm();
}

// The stable identity is used when there is one, otherwise the message id with a prefix: id "abc"
// gives "rfc:abc". The selectedIdentity hook must form its text in the same way, because
// readSelection publishes a message only if the two are equal.
std::optional<QString> PanelViewModel::selectionIdentity(const std::optional<MailMessageRef>& message)
{
    if (!message)
        return std::nullopt;
    if (std::optional<QString> stable = message->stableCacheIdentity())
        return stable;
    return QStringLiteral("rfc:") + message->id;
}

// Call this after each change of the pinned or live message. The pin decides if there is one, so a
// moving selection behind a pin changes nothing. On a new identity, reply-all and the window
// opened ahead are dropped, since both were meant for the previous message.
void PanelViewModel::reconcileSelectionIdentityDependents()
{
    const std::optional<QString> identity = selectionIdentity(m_pinnedMessage ? m_pinnedMessage : m_liveMessage);
    if (identity == m_replyAllContextIdentity)
        return;
    m_replyAllContextIdentity = identity;
    if (m_replyAllSelected)
        setReplyAllSelected(false);
    releasePrewarm();
    clearOutputIfSelectionMovedAway(identity);
}

// The output goes only when the panel now shows a different message from the one it was written
// for. It stays while a stream or delivery runs, when nothing is selected, and when the run used
// no message.
void PanelViewModel::clearOutputIfSelectionMovedAway(const std::optional<QString>& newIdentity)
{
    const std::optional<QString> current = selectionIdentity(m_runtimeMessage);
    if (m_isStreaming || m_isDelivering)
        return;
    if (!newIdentity || !current || *newIdentity == *current)
        return;
    // This test needs the remembered request, so it has to come before that request is cleared at
    // the end.
    if (shouldClearInput(m_input, m_cueBehindVisibleOutput))
        setInput(QString());
    setStreamingOutput(QString());
    setGeneratedOutput(QString());
    setOutputWasEdited(false);
    setOutputGenerationID(QUuid::createUuid());
    setIsDone(false);
    setRuntimeMessage(std::nullopt);
    runtimeDraft.reset();
    m_cueBehindVisibleOutput.clear();
}

// ---- The reply window opened ahead ----

void PanelViewModel::releasePrewarm()
{
    applyPrewarmTransition(PrewarmReplyMachine::released(m_prewarmState));
}

// Called once the run's message is set, so the id is that of the message being answered. A run
// that is not eligible is reported as well, and the state machine decides what becomes of a window
// from an earlier run.
void PanelViewModel::startPrewarmIfNeeded(PanelAction action)
{
    const bool eligible = m_env.prewarmEnabled() && isReplyAction(action) && m_runtimeMessage.has_value();
    const QString id = m_runtimeMessage ? m_runtimeMessage->id : QString();
    applyPrewarmTransition(PrewarmReplyMachine::generationStarted(m_prewarmState, eligible, id, m_replyAllSelected));
}

// The new state is stored before the commands are carried out, because the open case may correct
// it again.
void PanelViewModel::applyPrewarmTransition(const PrewarmReplyTransition& transition)
{
    m_prewarmState = transition.state;
    for (const PrewarmReplyCommand& command : transition.commands) {
        switch (command.kind) {
        case PrewarmReplyCommand::Case::open:
            // The window is opened only for the message the run works on at this moment. If that
            // message is gone, no open will ever report back, so a pending state for it returns to
            // idle instead of waiting forever.
            if (m_runtimeMessage && m_runtimeMessage->id == command.messageID) {
                m_prewarmTargetMessage = m_runtimeMessage;
                executePrewarmOpen(command.messageID, command.replyAll);
            } else if (m_prewarmState.kind == PrewarmReplyState::Case::pending
                       && m_prewarmState.messageID == command.messageID) {
                m_prewarmState = PrewarmReplyState::idle();
            }
            break;
        case PrewarmReplyCommand::Case::close:
            executePrewarmClose(command.messageID);
            break;
        case PrewarmReplyCommand::Case::reuseFastPath:
            break;
        }
    }
}

// Expects the target message to be set already, as applyPrewarmTransition does. The open runs in
// the pool on a copy, and its result, with an exception counted as failure, goes back to the state
// machine through finishPrewarmOpen.
void PanelViewModel::executePrewarmOpen(const QString& messageID, bool replyAll)
{
    Q_UNUSED(messageID);
    detach([](QPointer<PanelViewModel> self, MailMessageRef message, bool replyAll,
              std::function<void(const MailMessageRef&, bool)> open) -> QCoro::Task<> {
        bool succeeded = false;
        try {
            QCoro::Task<> opening = runInPool([open, message, replyAll] { open(message, replyAll); });
            co_await std::move(opening);
            succeeded = true;
        } catch (...) {
            succeeded = false;
        }
        if (self)
            self->finishPrewarmOpen(message, replyAll, succeeded);
    }(QPointer<PanelViewModel>(this), *m_prewarmTargetMessage, replyAll, m_env.prewarmOpen));
}

void PanelViewModel::finishPrewarmOpen(const MailMessageRef& message, bool replyAll, bool succeeded)
{
    // The open took time, and the window may have been released meanwhile. The state machine
    // compares the result with its present state and can answer with a close command.
    const PrewarmReplyTransition transition =
        PrewarmReplyMachine::openFinished(m_prewarmState, message.id, replyAll, succeeded);
    m_prewarmState = transition.state;
    if (succeeded)
        recordCompose(m_env.activity(), "activity.prewarm_opened", message, std::nullopt,
                      QuorvaneActivityStatus::succeeded);
    // A window no longer wanted is closed through the open's own copy of the message: by now
    // neither the prewarm target nor the runtime message may name it.
    for (const PrewarmReplyCommand& command : transition.commands)
        if (command.kind == PrewarmReplyCommand::Case::close)
            closePrewarmed(message);
}

// Only the id is known here, so the message is looked up in the target first and then in the run.
// If neither has it, the window cannot be named to the mail program, and the record says that it
// was left open.
void PanelViewModel::executePrewarmClose(const QString& messageID)
{
    std::optional<MailMessageRef> message;
    if (m_prewarmTargetMessage && m_prewarmTargetMessage->id == messageID)
        message = m_prewarmTargetMessage;
    else if (m_runtimeMessage && m_runtimeMessage->id == messageID)
        message = m_runtimeMessage;
    if (!message) {
        recordCompose(m_env.activity(), "activity.prewarm_left_open", std::nullopt,
                      quorvane::tr("activity.prewarm_left_open_detail"), QuorvaneActivityStatus::partiallySucceeded);
        return;
    }
    closePrewarmed(*message);
}

// Does not use the model, only copies of the message and hooks, so a window is still closed and
// recorded after the model is gone. Unless the close is confirmed, the record says that the window
// stayed open.
void PanelViewModel::closePrewarmed(const MailMessageRef& message)
{
    detach([](MailMessageRef message, std::function<QCoro::Task<bool>()> isRunning,
              std::function<PrewarmCloseOutcome(const MailMessageRef&)> close,
              std::function<ActivityHistoryStore*()> activity) -> QCoro::Task<> {
        PrewarmCloseOutcome outcome = PrewarmCloseOutcome::leftOpen;
        try {
            QCoro::Task<bool> asking = isRunning();
            const bool running = co_await std::move(asking);
            // A mail program that is gone took its windows with it: closed, no script.
            if (!running) {
                outcome = PrewarmCloseOutcome::closed;
            } else {
                QCoro::Task<PrewarmCloseOutcome> closing = runInPool([close, message] { return close(message); });
                outcome = co_await std::move(closing);
            }
        } catch (...) {
            outcome = PrewarmCloseOutcome::leftOpen;
        }
        if (outcome == PrewarmCloseOutcome::closed)
            recordCompose(activity(), "activity.prewarm_closed", message, std::nullopt,
                          QuorvaneActivityStatus::succeeded);
        else
            recordCompose(activity(), "activity.prewarm_left_open", message, quorvane::tr("activity.prewarm_left_open_detail"),
                          QuorvaneActivityStatus::partiallySucceeded);
    }(message, m_env.isMailRunning, m_env.prewarmClose, m_env.activity));
}

// ---- Follow-ups and undo ----

QCoro::Task<std::optional<FollowUpCreationOutcome>> PanelViewModel::scheduleFollowUp(qint64 seconds)
{
    QPointer<PanelViewModel> self(this);
    // The message of the last run comes first, then the pin, then the selection. No value is
    // returned when there is no message or no store, and then nothing was scheduled.
    const std::optional<MailMessageRef> message =
        m_runtimeMessage ? m_runtimeMessage : (m_pinnedMessage ? m_pinnedMessage : m_liveMessage);
    FollowUpStoreAccess* store = m_env.followUps();
    if (!message || !store)
        co_return std::nullopt;

    const QDateTime now = m_env.now();
    FollowUpPendingAnchor anchor;
    anchor.accountID = message->accountID.value_or(QString()).trimmed();
    anchor.accountName = message->account;
    anchor.recipientAddresses = FollowUpIdentity::normalizedAddresses(
        {message->senderAddress.isEmpty() ? message->sender : message->senderAddress});
    anchor.subject = message->subject;
    anchor.createdAt = now;
    anchor.threadMessageIDs = FollowUpIdentity::normalizedMessageIDs({message->id});
    // The same reading of the clock serves as creation time and as the base of the due time; 86400
    // seconds give a due time exactly one day after creation.
    const QDateTime due = now.addSecs(seconds);

    QCoro::Task<FollowUpCreationOutcome> adding = store->addWaitingForReply(anchor, due, now);
    const FollowUpCreationOutcome outcome = co_await std::move(adding);
    // The follow-up is already with the store, so its outcome is returned even if the model is
    // gone; only the record and the refresh are skipped.
    if (!self)
        co_return outcome;

    const QString dueText = abbreviatedDate(outcome.dueAt);
    const QString tracking = quorvane::tr(outcome.trackingMode == FollowUpTrackingMode::replyAware
                                    ? "activity.waiting_on_reply_aware"
                                    : "activity.waiting_on_reminder_only");
    QString detail;
    QuorvaneActivityStatus status = QuorvaneActivityStatus::failed;
    // A follow-up that was not saved counts as failed whatever the notification says. One that was
    // saved but cannot remind the user is a partial success, and the detail names the due date so
    // that the user can keep it in mind.
    if (!outcome.persisted) {
        detail = quorvane::tr("panel.followup_save_failed");
    } else if (outcome.notificationDelivery == FollowUpNotificationDelivery::scheduled
               || outcome.notificationDelivery == FollowUpNotificationDelivery::notRequested) {
        // Not requested with the follow-up saved: it is already due (nothing to remind of
        // later) or reminders are off; either way it was scheduled as asked.
        detail = tracking;
        status = QuorvaneActivityStatus::succeeded;
        self->setLastError(std::nullopt);
    } else if (outcome.notificationDelivery == FollowUpNotificationDelivery::denied) {
        detail = tracking + u'\n' + trFormat("panel.followup_notifications_denied", dueText);
        status = QuorvaneActivityStatus::partiallySucceeded;
    } else {
        detail = tracking + u'\n' + trFormat("panel.followup_notification_failed", dueText);
        status = QuorvaneActivityStatus::partiallySucceeded;
    }
    if (ActivityHistoryStore* history = self->m_env.activity(); history && !history->writesBlockedByFactoryReset()) {
        const qint64 count = outcome.persisted ? 1 : 0;
        const QUuid id = history->add(
            QuorvaneActivityKind::waitingOn, QuorvaneActivityOrigin::user,
            quorvane::tr(outcome.persisted ? "activity.waiting_on_added" : "activity.waiting_on_save_failed"), message->subject,
            message->account, detail, count, QuorvaneActivityDestination::waitingOn);
        history->finish(id, status, detail, count);
    }
    self->refreshFollowUps();
    co_return outcome;
}

void PanelViewModel::refreshFollowUps()
{
    // Counts open follow-ups due by the end of the window. There is no lower limit, so overdue
    // ones are included.
    FollowUpStoreAccess* store = m_env.followUps();
    if (!store) {
        setFollowUpDueCount(0);
        return;
    }
    const QDateTime limit = m_env.now().addSecs(followUpDueWindowSeconds);
    int count = 0;
    for (const FollowUpDueItem& item : store->items())
        if ((item.state == FollowUpState::pending || item.state == FollowUpState::waiting) && item.dueAt <= limit)
            ++count;
    setFollowUpDueCount(count);
}

QCoro::Task<bool> PanelViewModel::undoArchive(MailMessageRef message, QString mailboxName)
{
    QPointer<PanelViewModel> self(this);
    // The hook is copied because the model may be gone after the wait. The move is then still
    // recorded; only the error message needs the model.
    const std::function<ActivityHistoryStore*()> activity = m_env.activity;
    std::exception_ptr failure;
    try {
        QCoro::Task<> moving = m_env.unarchive(message, mailboxName);
        co_await std::move(moving);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store is asked for after the wait, so a factory reset that began meanwhile is respected.
    ActivityHistoryStore* history = activity();
    const bool canRecord = history && !history->writesBlockedByFactoryReset();
    if (!failure) {
        if (canRecord) {
            const QString detail = trFormat("activity.archive_undone_detail", mailboxName);
            const QUuid id = history->add(QuorvaneActivityKind::compose, QuorvaneActivityOrigin::user,
                                          quorvane::tr("activity.archive_undone"), composeTarget(message), message.account,
                                          detail);
            history->finish(id, QuorvaneActivityStatus::undone, detail);
        }
        co_return true;
    }
    if (self)
        self->setLastError(describeError(failure));
    if (canRecord) {
        const QString detail = ActivityHistoryStore::safeErrorDetail(failure);
        const QUuid id = history->add(QuorvaneActivityKind::compose, QuorvaneActivityOrigin::user,
                                      quorvane::tr("activity.archive_undo_failed"), composeTarget(message), message.account,
                                      detail);
        history->finish(id, QuorvaneActivityStatus::failed, detail);
    }
    co_return false;
}

// ---- Published fields ----

void PanelViewModel::setInput(const QString& value)
{
    // An equal value sends no signal, which keeps a two-way binding with the text field from
    // looping. The new value is stored before the signal, so a receiver that reads the field gets
    // it. The setters below keep the same order.
    if (m_input == value)
        return;
    m_input = value;
    Q_EMIT inputChanged();
}

void PanelViewModel::setTone(quorvane::PanelTone value)
{
    if (m_tone == value)
        return;
    m_tone = value;
    Q_EMIT toneChanged();
}

void PanelViewModel::setLength(quorvane::PanelLength value)
{
    if (m_length == value)
        return;
    m_length = value;
    Q_EMIT lengthChanged();
}

// Stores the choice and nothing more; a caller must release the window opened ahead itself.
void PanelViewModel::setReplyAllSelected(bool value)
{
    if (m_replyAllSelected == value)
        return;
    m_replyAllSelected = value;
    Q_EMIT replyAllSelectedChanged();
}

void PanelViewModel::setRuntimeMessage(const std::optional<quorvane::MailMessageRef>& value)
{
    if (m_runtimeMessage == value)
        return;
    m_runtimeMessage = value;
    Q_EMIT runtimeMessageChanged();
}

void PanelViewModel::setPinnedMessage(const std::optional<quorvane::MailMessageRef>& value)
{
    if (m_pinnedMessage == value)
        return;
    m_pinnedMessage = value;
    Q_EMIT pinnedMessageChanged();
}

void PanelViewModel::setLiveMessage(const std::optional<quorvane::MailMessageRef>& value)
{
    if (m_liveMessage == value)
        return;
    m_liveMessage = value;
    Q_EMIT liveMessageChanged();
}

void PanelViewModel::setContextError(const std::optional<QString>& value)
{
    if (m_contextError == value)
        return;
    m_contextError = value;
    Q_EMIT contextErrorChanged();
}

void PanelViewModel::setCurrentInputMayPersist(bool value)
{
    if (m_currentInputMayPersist == value)
        return;
    m_currentInputMayPersist = value;
    Q_EMIT currentInputMayPersistChanged();
}

void PanelViewModel::setCurrentAction(quorvane::PanelAction value)
{
    if (m_currentAction == value)
        return;
    m_currentAction = value;
    Q_EMIT currentActionChanged();
}

// Replaces the whole text and sends only the general change signal. Single chunks are announced by
// appendStreamingOutput, so a view that follows chunks must also reload the text on this signal.
void PanelViewModel::setStreamingOutput(const QString& value)
{
    if (m_streamingOutput == value)
        return;
    m_streamingOutput = value;
    Q_EMIT streamingOutputChanged();
}

void PanelViewModel::setGeneratedOutput(const QString& value)
{
    if (m_generatedOutput == value)
        return;
    m_generatedOutput = value;
    Q_EMIT generatedOutputChanged();
}

void PanelViewModel::setOutputWasEdited(bool value)
{
    if (m_outputWasEdited == value)
        return;
    m_outputWasEdited = value;
    Q_EMIT outputWasEditedChanged();
}

// A fresh identifier marks a new output, even an empty one. Edits by the user keep the identifier,
// so they can still be matched to the answer they change.
void PanelViewModel::setOutputGenerationID(const QUuid& value)
{
    if (m_outputGenerationID == value)
        return;
    m_outputGenerationID = value;
    Q_EMIT outputGenerationIDChanged();
}

void PanelViewModel::setIsStreaming(bool value)
{
    if (m_isStreaming == value)
        return;
    m_isStreaming = value;
    Q_EMIT isStreamingChanged();
}

void PanelViewModel::setIsDelivering(bool value)
{
    if (m_isDelivering == value)
        return;
    m_isDelivering = value;
    Q_EMIT isDeliveringChanged();
}

void PanelViewModel::setIsDone(bool value)
{
    if (m_isDone == value)
        return;
    m_isDone = value;
    Q_EMIT isDoneChanged();
}

void PanelViewModel::setLastErrorRecovery(const std::optional<quorvane::PanelErrorRecovery>& value)
{
    if (m_lastErrorRecovery == value)
        return;
    m_lastErrorRecovery = value;
    Q_EMIT lastErrorRecoveryChanged();
}

void PanelViewModel::setProviderTrouble(const std::optional<quorvane::PanelProviderTrouble>& value)
{
    if (m_providerTrouble == value)
        return;
    m_providerTrouble = value;
    Q_EMIT providerTroubleChanged();
}

void PanelViewModel::setProviderFailureEvent(const std::optional<quorvane::PanelProviderFailureEvent>& value)
{
    if (m_providerFailureEvent == value)
        return;
    m_providerFailureEvent = value;
    Q_EMIT providerFailureEventChanged();
}

void PanelViewModel::setRegenerateCount(int value)
{
    if (m_regenerateCount == value)
        return;
    m_regenerateCount = value;
    Q_EMIT regenerateCountChanged();
}

void PanelViewModel::setShowClaudeNudge(bool value)
{
    if (m_showClaudeNudge == value)
        return;
    m_showClaudeNudge = value;
    Q_EMIT showClaudeNudgeChanged();
}

void PanelViewModel::setIndexerStatus(const QString& value)
{
    if (m_indexerStatus == value)
        return;
    m_indexerStatus = value;
    Q_EMIT indexerStatusChanged();
}

void PanelViewModel::setIndexerStatusColor(quorvane::IndexerStatusColor value)
{
    if (m_indexerStatusColor == value)
        return;
    m_indexerStatusColor = value;
    Q_EMIT indexerStatusColorChanged();
}

void PanelViewModel::setRecentCues(const QStringList& value)
{
    if (m_recentCues == value)
        return;
    m_recentCues = value;
    Q_EMIT recentCuesChanged();
}

void PanelViewModel::setFollowUpDueCount(int value)
{
    if (m_followUpDueCount == value)
        return;
    m_followUpDueCount = value;
    Q_EMIT followUpDueCountChanged();
}

void PanelViewModel::setLastError(const std::optional<QString>& value)
{
    if (m_lastError != value) {
        m_lastError = value;
        Q_EMIT lastErrorChanged();
    }
    // Done outside the comparison above, so a recovery offer left over without a message is
    // removed as well.
    if (!value)
        setLastErrorRecovery(std::nullopt);
}

void PanelViewModel::setVoiceIndexedForSelection(bool value)
{
    if (m_voiceIndexedForSelection == value)
        return;
    m_voiceIndexedForSelection = value;
    Q_EMIT voiceIndexedForSelectionChanged();
}

void PanelViewModel::setAccountResolvedForSelection(bool value)
{
    if (m_accountResolvedForSelection == value)
        return;
    m_accountResolvedForSelection = value;
    Q_EMIT accountResolvedForSelectionChanged();
}

void PanelViewModel::setVoiceAccountLabel(const std::optional<QString>& value)
{
    if (m_voiceAccountLabel == value)
        return;
    m_voiceAccountLabel = value;
    Q_EMIT voiceAccountLabelChanged();
}

// The callers limit the count to the range of int before they pass it.
void PanelViewModel::setVoiceSampleCount(int value)
{
    if (m_voiceSampleCount == value)
        return;
    m_voiceSampleCount = value;
    Q_EMIT voiceSampleCountChanged();
}

void PanelViewModel::setVoiceLearnedAnywhere(bool value)
{
    if (m_voiceLearnedAnywhere == value)
        return;
    m_voiceLearnedAnywhere = value;
    Q_EMIT voiceLearnedAnywhereChanged();
}

void PanelViewModel::setMessageShortened(bool value)
{
    if (m_messageShortened == value)
        return;
    m_messageShortened = value;
    Q_EMIT messageShortenedChanged();
}

void PanelViewModel::setShowMyStyleDefaultNote(bool value)
{
    if (m_showMyStyleDefaultNote == value)
        return;
    m_showMyStyleDefaultNote = value;
    Q_EMIT showMyStyleDefaultNoteChanged();
}

void PanelViewModel::setDictating(bool value)
{
    if (m_dictating == value)
        return;
    m_dictating = value;
    Q_EMIT dictatingChanged();
}

} // namespace quorvane
