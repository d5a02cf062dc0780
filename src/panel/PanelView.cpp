/*
 * Holds the panel's shared state and decides which sections are laid out, while child objects
 * built in the constructor handle the request box, banners, context, output and footer. Changes
 * arrive as signals from the model, settings and permission watcher, or as named notifications;
 * their handlers update a member and then emit a signal. A change that can alter the layout goes
 * through layoutChanged, which recomputes the section list before later listeners read it.
 * Services come in through the environment struct, and most of them may be null. Toasts, the tour,
 * the provider suggestion and follow-up reminders are driven from here too.
 */
#include "panel/PanelView.h"
#include "foundation/DetachedTask.h"

#include "drafting/PanelNotifications.h"
#include "drafting/PanelViewModel.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/Localization.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelBanners.h"
#include "panel/PanelFooter.h"
#include "panel/PanelOutput.h"
#include "panel/PanelPostOutput.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelRequest.h"
#include "platform/DefaultsStore.h"
#include "platform/announcer/Announcer.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/ProviderCatalogue.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTab.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexerStatus.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QGuiApplication>
#include <QKeySequence>
#include <QVariantMap>

#include <cmath>
#include <memory>
#include <mutex>

namespace quorvane {

namespace {


// Held only while the stored reader is replaced or copied, never while it runs.
std::mutex readerLock;
std::function<InboxResetRecoveryIndicator()>& recoveryReader()
{
    // A function-local static is built on first use, so a reader can be installed during start-up
    // whatever order other globals are initialised in.
    static std::function<InboxResetRecoveryIndicator()> reader;
    return reader;
}

InboxResetRecoveryIndicator readRecoveryIndicator()
{
    // The reader is copied under the lock and called outside it. A slow reader then holds up
    // nobody, and one that installs another reader does not deadlock on this non-recursive mutex.
    // With no reader installed the answer is none.
    std::function<InboxResetRecoveryIndicator()> reader;
    {
        std::lock_guard guard(readerLock);
        reader = recoveryReader();
    }
    return reader ? reader() : InboxResetRecoveryIndicator::none;
}

QString shortcutText(QKeyCombination keys)
{
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

} // namespace

PanelViewEnvironment PanelViewEnvironment::system()
{
    PanelViewEnvironment env;
    env.settings = &AppSettings::shared();
    env.defaults = &DefaultsStore::shared();
    env.notifications = &NotificationCenter::defaultCenter();
    env.permissions = &PermissionWatcher::shared();
    env.refreshReadiness = [](AIProviderKind kind, CancellationToken token) {
        // The coroutine lambda takes its values as parameters because those are copied into the
        // coroutine's frame. Captures would live in the lambda object, a temporary that is gone
        // before the awaited refresh ends.
        detach([](AIProviderKind kind, CancellationToken token) -> QCoro::Task<> {
            QCoro::Task<ProviderReadinessState> refreshing =
                LocalProviderReadinessStore::shared().refresh(kind, true, token);
            (void)co_await std::move(refreshing);
        }(kind, token));
    };
    env.scheduler = &QtOneShotScheduler::shared();
    env.openLink = [](const QUrl& url) {
        // The address is passed as a parameter here too, so that it outlives this call while the
        // opener is awaited.
        detach([](QUrl url) -> QCoro::Task<> {
            std::shared_ptr<SettingsOpener> opener = SettingsOpener::shared();
            QCoro::Task<bool> opening = opener->open(url);
            (void)co_await std::move(opening);
        }(url));
    };
    env.now = [] { return QDateTime::currentDateTimeUtc(); };
    env.indexerStatus = &StyleIndexerStatus::shared();
    env.reindex = [] {
        // The delegate is looked up at each call rather than stored, so one that is set later is
        // still found; with none the request is dropped.
        if (PanelDelegate* delegate = PanelDelegate::shared())
            delegate->reindexSentMail();
    };
    env.keyPresence = &ProviderKeyPresence::shared();
    env.status = PanelStatusServices::system();
    env.context = PanelContextEnvironment::system();
    return env;
}

const QStringList& PanelView::allSections()
{
    // The order here is the order of the computed list. computePresentSections compares these
    // names as text, so a name changed here but not there loses its rule and the section is then
    // listed in every state.
    static const QStringList sections{
        QStringLiteral("killSwitchBanner"),        QStringLiteral("providerFailureBanner"),
        QStringLiteral("permissionBanner"),        QStringLiteral("claudeUpgradeBanner"),
        QStringLiteral("contextChip"),             QStringLiteral("inboxCleanupTeaser"),
        QStringLiteral("inputBlock"),              QStringLiteral("actionPills"),
        QStringLiteral("freeformContextDisclosure"), QStringLiteral("modifierRow"),
        QStringLiteral("myStyleDefaultSwapNote"),  QStringLiteral("actionWhyLine"),
        QStringLiteral("myStyleVoiceDependencyRow"), QStringLiteral("outputArea"),
        QStringLiteral("graduationOfferRow"),      QStringLiteral("errorRow"),
        QStringLiteral("spacer"),                  QStringLiteral("footer"),
        QStringLiteral("simpleFooter")};
    return sections;
}

void PanelView::refreshOnEveryModelChange(PanelViewModel& model, QObject* receiver)
{
    // The receiver needs a slot or invokable named refresh without parameters; a private slot is
    // found as well, since the lookup goes through the meta-object. Without one the index is -1,
    // the method is invalid and none of these connections work.
    const QMetaObject* receiverMeta = receiver->metaObject();
    const QMetaMethod refresh = receiverMeta->method(receiverMeta->indexOfMethod("refresh()"));
    const QMetaObject* modelMeta = model.metaObject();
    // Starting at propertyOffset leaves out inherited properties such as QObject's objectName. A
    // property added to the model with a notify signal is picked up without a change here.
    for (int i = modelMeta->propertyOffset(); i < modelMeta->propertyCount(); ++i) {
        const QMetaProperty property = modelMeta->property(i);
        if (property.hasNotifySignal() && qstrcmp(property.name(), "streamingOutput") != 0)
            QObject::connect(&model, property.notifySignal(), receiver, refresh);
    }
    // A streaming answer changes its text once per piece, thousands of times; what the sections
    // decide from the text while it streams is only whether there is any. Once the stream has
    // ended (its own change refreshes them), every edit counts again.
    auto hadText = std::make_shared<bool>(!model.streamingOutput().isEmpty());
    // While streaming, going from empty to "He" refreshes, "He" to "Hello" does not, and clearing
    // the text refreshes again. The flag sits behind a shared pointer because the lambda's own
    // captures are const. With the receiver as context, the connection ends when either object is
    // destroyed.
    QObject::connect(&model, &PanelViewModel::streamingOutputChanged, receiver,
                     [&model, receiver, refresh, hadText] {
                         const bool hasText = !model.streamingOutput().isEmpty();
                         if (model.isStreaming() && hasText == *hadText)
                             return;
                         *hadText = hasText;
                         refresh.invoke(receiver);
                     });
}

void PanelView::installRecoveryIndicatorReader(std::function<InboxResetRecoveryIndicator()> reader)
{
    std::lock_guard guard(readerLock);
    recoveryReader() = std::move(reader);
}

// The order of the body matters: the flags and remembered settings come first, then the layout
// listener and the first section list, then the subscriptions, and the child objects last, because
// they receive this view and may read its state while being built.
PanelView::PanelView(PanelViewModel& model, PanelViewEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_vm(model)
    , m_env(std::move(environment))
{
    // The defaults are read once per run: a dismissal shows from the next run on.
    if (m_env.defaults) {
        // Without a defaults store neither flag is touched here, so both keep the values they were
        // declared with.
        m_showTour = !m_env.defaults->boolean(tourDismissedKey);
        m_showInboxCleanupTeaser = !m_env.defaults->boolean(teaserDismissedKey);
    }
    m_cleanupRecoveryIndicator = readRecoveryIndicator();
    if (m_env.settings) {
        // These copies are what localServerSettingsChanged compares against. Taking them now keeps
        // the first unrelated settings signal from looking like a new address or model.
        m_ollamaURL = m_env.settings->ollamaBaseURL();
        m_ollamaModel = m_env.settings->model(AIProviderKind::ollama);
        m_localOpenAIURL = m_env.settings->localOpenAIBaseURL();
        m_localOpenAIModel = m_env.settings->model(AIProviderKind::localopenai);
    }
    // First among the layout's listeners, so every later one reads the new list.
    connect(this, &PanelView::layoutChanged, this, [this] {
        // The exchange stores the new list and hands back the old one for the comparison, so a
        // layoutChanged that leaves the list as it was does not reach presentSectionsChanged
        // listeners.
        QStringList present = computePresentSections();
        if (std::exchange(m_presentSections, std::move(present)) != m_presentSections)
            Q_EMIT presentSectionsChanged();
    });
    // Set directly because no layoutChanged has been emitted yet. It reads the teaser flag, so it
    // has to come after the defaults are loaded.
    m_presentSections = computePresentSections();
    observe();
    m_request = new PanelRequest(*this, m_vm,
                                 PanelRequestEnvironment{m_env.settings, m_env.openLink, m_env.indexerStatus,
                                                         m_env.reindex, m_env.keyPresence, m_env.voice,
                                                         m_env.alerts, m_env.openSettingsPane},
                                 this);
    m_footer = new PanelFooter(*this, m_vm, m_env.settings, m_env.notifications, m_env.scheduler, m_env.status, this);
    m_banners = new PanelBanners(*this, m_vm,
                                 PanelBanners::Environment{m_env.settings, m_env.notifications, m_env.permissions,
                                                           m_env.keyPresence, m_env.scheduler, m_env.alerts,
                                                           m_env.openSettingsPane, m_env.now, m_env.status},
                                 this);
    // Works on a copy: entries the context environment already has win, and only the empty ones
    // are filled from the panel's own services. This lets a caller replace one service for the
    // context alone.
    PanelContextEnvironment context = m_env.context;
    if (!context.settings)
        context.settings = m_env.settings;
    if (!context.notifications)
        context.notifications = m_env.notifications;
    if (!context.permissions)
        context.permissions = m_env.permissions;
    if (!context.announcer)
        context.announcer = m_env.announcer;
    if (!context.alerts)
        context.alerts = m_env.alerts;
    if (!context.scheduler)
        context.scheduler = m_env.scheduler;
    if (!context.indexerStatus)
        context.indexerStatus = m_env.indexerStatus;
    m_context = new PanelContext(*this, m_vm, std::move(context), this);
    m_output = new PanelOutput(*this, m_vm, m_env.scheduler, m_env.now, this);
    PanelActionItemsEnvironment actionItems = m_env.actionItems;
    // The action items use the panel's clock unless they were given their own, so a fixed clock
    // set for the panel applies to both.
    if (!actionItems.now)
        actionItems.now = m_env.now;
    // Built before the post-output section, which takes it by reference.
    m_actionItems = new PanelActionItems(*this, m_vm, std::move(actionItems), this);
    m_postOutput = new PanelPostOutput(*this, m_vm, *m_actionItems, m_env.defaults, this);
}

PanelView::~PanelView() = default;

QObject* PanelView::modelObject() const { return &m_vm; }
QObject* PanelView::requestObject() const { return m_request; }
QObject* PanelView::footerObject() const { return m_footer; }
QObject* PanelView::bannersObject() const { return m_banners; }
QObject* PanelView::contextObject() const { return m_context; }
QObject* PanelView::outputObject() const { return m_output; }
QObject* PanelView::postOutputObject() const { return m_postOutput; }
QObject* PanelView::actionItemsObject() const { return m_actionItems; }

void PanelView::dismissInboxCleanupTeaser()
{
    // The dismissal is stored even when the teaser is already hidden, for example after inbox
    // cleanup was opened, since that path hides it without writing the default.
    if (m_env.defaults)
        m_env.defaults->setBool(teaserDismissedKey, true);
    if (!std::exchange(m_showInboxCleanupTeaser, false))
        return;
    Q_EMIT showInboxCleanupTeaserChanged();
    Q_EMIT layoutChanged();
}

void PanelView::observe()
{
    // Notification handlers are not tied to this object's lifetime as Qt connections are. The
    // QPointer turns null when the view is destroyed, and a late delivery then does nothing.
    QPointer<PanelView> self(this);
    if (AppSettings* settings = m_env.settings) {
        connect(settings, &AppSettings::activeProviderChanged, this, &PanelView::activeProviderChanged);
        connect(settings, &AppSettings::ollamaBaseURLChanged, this, &PanelView::localServerSettingsChanged);
        connect(settings, &AppSettings::localOpenAIBaseURLChanged, this, &PanelView::localServerSettingsChanged);
        connect(settings, &AppSettings::modelOverridesChanged, this, &PanelView::localServerSettingsChanged);
        // The tour is shown only in the full layout, so a change of mode affects its visibility as
        // well as the section list.
        connect(settings, &AppSettings::panelSimpleModeChanged, this, [this] {
            Q_EMIT layoutChanged();
            Q_EMIT tourVisibleChanged();
        });
        connect(settings, &AppSettings::hasCompletedOnboardingChanged, this, &PanelView::tourVisibleChanged);
    }
    if (PermissionWatcher* perms = m_env.permissions) {
        connect(perms, &PermissionWatcher::mailAutomationChanged, this, [this, perms] {
            // Only a grant matters here, because the mail context can then be read; losing the
            // permission triggers no refresh.
            if (perms->mailAutomation())
                m_vm.refreshContext(true);
        });
    }
    connect(&m_vm, &PanelViewModel::providerFailureEventChanged, this, [this] {
        // The signal also fires when the event is cleared, and that must not count as a failure.
        if (const auto& event = m_vm.providerFailureEvent())
            recordProviderFailure(event->provider);
    });
    connect(&m_vm, &PanelViewModel::isDoneChanged, this, [this] {
        // isDone also changes back to false when it is reset, which is not a finished answer.
        if (m_vm.isDone())
            modelFinished();
    });
    connect(&m_vm, &PanelViewModel::currentActionChanged, this, &PanelView::layoutChanged);
    connect(&m_vm, &PanelViewModel::liveMessageChanged, this, &PanelView::layoutChanged);
    connect(&m_vm, &PanelViewModel::pinnedMessageChanged, this, &PanelView::layoutChanged);
    connect(&m_vm, &PanelViewModel::showClaudeNudgeChanged, this, &PanelView::providerSwitchShownChanged);
    // The cast gives null when there is no application object or only a QCoreApplication, as in a
    // test without a GUI; the view then simply does not follow activation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_vm.refreshContext(true);
        });
    }

    NotificationCenter* center = m_env.notifications;
    // Everything above is already connected, so a view without a notification centre still follows
    // the model, settings and permissions.
    if (!center)
        return;
    // This helper captures by reference because it is used only inside observe. The observer it
    // registers outlives the call and therefore holds its own copies of self and the handler.
    auto on = [&](const QString& name, std::function<void(PanelView&, const Notification&)> handler) {
        m_observers.push_back(center->addObserver(
            name, nullptr, NotificationDelivery::MainThread, [self, handler](const Notification& note) {
                if (self)
                    handler(*self, note);
            }));
    };
    on(notifications::panelFocusInput, [](PanelView& view, const Notification&) {
        view.setInputFocused(true);
        view.m_vm.refreshContext(true);
    });
    on(notifications::panelOpenAction, [](PanelView& view, const Notification& note) {
        const QVariant raw = note.userInfo.value(QStringLiteral("action"));
        // Both the type and the value are checked before anything happens: a missing action, one
        // that is not a string or an unknown name leaves the model untouched, without even a
        // context refresh.
        if (raw.typeId() != QMetaType::QString)
            return;
        const std::optional<PanelAction> action = panelActionFromRawValue(raw.toString());
        if (!action)
            return;
        view.m_vm.refreshContext(true);
        view.m_vm.run(*action);
    });
    on(notifications::panelUseCue, [](PanelView& view, const Notification& note) {
        const QVariant cue = note.userInfo.value(QStringLiteral("cue"));
        if (cue.typeId() != QMetaType::QString)
            return;
        const QVariant persist = note.userInfo.value(QStringLiteral("persistInRecents"));
        // A missing value, or one that is not a bool, counts as true. A note with only a cue is
        // therefore kept in the recents, and the sender has to pass an explicit false to prevent
        // that.
        const bool persistInRecents = persist.typeId() == QMetaType::Bool ? persist.toBool() : true;
        view.m_vm.useExternalCue(cue.toString(), persistInRecents, false);
        view.setInputFocused(true);
    });
    on(notifications::panelClearRecentCues,
       [](PanelView& view, const Notification&) { view.m_vm.setRecentCues({}); });
    on(notifications::inboxCleanupDidOpen, [](PanelView& view, const Notification&) {
        // Hides the teaser for this run only; no default is written, unlike in
        // dismissInboxCleanupTeaser. A second opening finds the flag already false and emits
        // nothing.
        if (!std::exchange(view.m_showInboxCleanupTeaser, false))
            return;
        Q_EMIT view.showInboxCleanupTeaserChanged();
        Q_EMIT view.layoutChanged();
    });
    on(inboxCleanupRecoveryDidChange, [](PanelView& view, const Notification&) {
        // The notification only says that something changed; the value is read again through the
        // installed reader, as in the constructor and appear.
        view.setCleanupRecoveryIndicator(readRecoveryIndicator());
    });
}

// Lifecycle.

void PanelView::appear()
{
    m_vm.start();
    // Read again because the state may have changed between construction and the panel being
    // shown.
    setCleanupRecoveryIndicator(readRecoveryIndicator());
    setInputFocused(true);
    // The watcher's start asks at once and then every 2 s, or every 10 s once both
    // permissions are granted; a second start does nothing.
    if (m_env.permissions)
        m_env.permissions->start();
    refreshActiveReadiness();
}

void PanelView::pointerHovered() { m_vm.refreshContext(false); }

void PanelView::refreshActiveReadiness()
{
    // The empty token is not linked to m_readinessRefreshTask, so cancelling a pending debounced
    // probe does not stop this refresh.
    if (m_env.refreshReadiness && m_env.settings)
        m_env.refreshReadiness(m_env.settings->activeProvider(), {});
}

void PanelView::recordProviderFailure(AIProviderKind provider)
{
    // Falls back to the system clock in UTC when the environment has none, the same source that
    // the default environment uses.
    const auto now = [this] { return m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc(); };
    QList<QDateTime>& failures = m_providerFailures[rawValue(provider)];
    failures.append(now());
    // Only the failures of the window count; the clock is read again for each.
    failures.removeIf([&](const QDateTime& at) {
        // The limit is inclusive: a failure exactly as old as the window is dropped, one a
        // millisecond younger stays. The entry just appended goes through the same test.
        return at.msecsTo(now()) >= std::chrono::milliseconds(PanelBanners::failureWindow).count();
    });
    Q_EMIT providerFailuresChanged();
}

void PanelView::clearProviderFailures(AIProviderKind provider)
{
    // Empties only this provider's list, and the signal goes out even if it was empty already. A
    // change of active provider clears the lists of all providers instead.
    m_providerFailures[rawValue(provider)].clear();
    Q_EMIT providerFailuresChanged();
}

void PanelView::activeProviderChanged()
{
    // Failures are forgotten for every provider, so returning to an earlier one starts its count
    // from zero.
    m_providerFailures.clear();
    Q_EMIT providerFailuresChanged();
    // A debounced probe still waiting was meant for the provider that was active before. It is
    // cancelled, and the new provider is checked at once without the delay.
    if (m_readinessRefreshTask)
        m_readinessRefreshTask->cancel();
    refreshActiveReadiness();
}

void PanelView::localServerSettingsChanged()
{
    AppSettings* settings = m_env.settings;
    if (!settings)
        return;
    const QString ollamaURL = settings->ollamaBaseURL();
    const QString ollamaModel = settings->model(AIProviderKind::ollama);
    const QString localURL = settings->localOpenAIBaseURL();
    const QString localModel = settings->model(AIProviderKind::localopenai);
    const bool ollamaChanged = ollamaURL != std::exchange(m_ollamaURL, ollamaURL)
        || ollamaModel != std::exchange(m_ollamaModel, ollamaModel);
    const bool localChanged = localURL != std::exchange(m_localOpenAIURL, localURL)
        || localModel != std::exchange(m_localOpenAIModel, localModel);
    // Only the provider in use is probed. An edit to the other local server starts nothing,
    // because switching to it later refreshes its readiness through activeProviderChanged.
    const AIProviderKind active = settings->activeProvider();
    if (ollamaChanged && active == AIProviderKind::ollama)
        scheduleLocalServerReadinessRefresh(AIProviderKind::ollama);
    if (localChanged && active == AIProviderKind::localopenai)
        scheduleLocalServerReadinessRefresh(AIProviderKind::localopenai);
}

void PanelView::scheduleLocalServerReadinessRefresh(AIProviderKind provider)
{
    if (m_readinessRefreshTask)
        m_readinessRefreshTask->cancel();
    // A new source is needed for each request, since a cancelled one stays cancelled. Its token
    // goes both to the wait below and to the refresh itself, so a later edit can also cancel a
    // probe that has already started.
    m_readinessRefreshTask.emplace();
    if (!m_env.scheduler || !m_env.refreshReadiness)
        return;
    // Typing an address probes once, after the last keystroke; a cancelled wait ends quietly.
    m_env.scheduler->schedule(readinessRefreshDebounce, this,
                              [refresh = m_env.refreshReadiness, provider, token = m_readinessRefreshTask->token()] {
                                  // Earlier timers are not removed from the scheduler. Three edits
                                  // within the delay leave three timers; the first two find their
                                  // own token cancelled, and only the third probes.
                                  if (!token.isCancelled())
                                      refresh(provider, token);
                              });
}

void PanelView::modelFinished()
{
    AppSettings* settings = m_env.settings;
    // The flag is kept in the settings, so the hint appears once and not once per panel. The
    // checks that follow return before it is set: a summary or a blank answer does not use the
    // hint up.
    if (!settings || settings->hasShownInsertHint())
        return;
    const PanelAction action = m_vm.currentAction();
    if (action != PanelAction::reply && action != PanelAction::replyStyled)
        return;
    if (m_vm.streamingOutput().trimmed().isEmpty())
        return;
    settings->setHasShownInsertHint(true);
    showToast(quorvane::tr("panel.toast_first_insert_hint"), firstInsertHintSeconds);
}

// Plain state.

void PanelView::setInputFocused(bool focused)
{
    // Set again while already set it still asks the field for the keyboard.
    m_inputFocused = focused;
    Q_EMIT inputFocusedChanged();
}

void PanelView::setAwaitingAccessRestart(bool value)
{
    // The exchange stores the new value and returns the old one, so the signal goes out only on a
    // real change and its listeners already read the new value. The setters below follow the same
    // pattern.
    if (std::exchange(m_awaitingAccessRestart, value) != value)
        Q_EMIT awaitingAccessRestartChanged();
}

void PanelView::setShowCheatSheet(bool value)
{
    if (std::exchange(m_showCheatSheet, value) != value)
        Q_EMIT showCheatSheetChanged();
}

void PanelView::setShowDraftDiff(bool value)
{
    if (std::exchange(m_showDraftDiff, value) != value)
        Q_EMIT showDraftDiffChanged();
}

void PanelView::setShowActionReview(bool value)
{
    if (std::exchange(m_showActionReview, value) != value)
        Q_EMIT showActionReviewChanged();
}

void PanelView::setCleanupRecoveryIndicator(InboxResetRecoveryIndicator indicator)
{
    if (std::exchange(m_cleanupRecoveryIndicator, indicator) != indicator)
        Q_EMIT cleanupRecoveryIndicatorChanged();
}

void PanelView::setRevealedFullPanelThisSession(bool value)
{
    if (std::exchange(m_revealedFullPanelThisSession, value) == value)
        return;
    // There is no signal for this flag itself. It matters only through usesSimpleLayout, on which
    // both the section list and the tour's visibility depend.
    Q_EMIT layoutChanged();
    Q_EMIT tourVisibleChanged();
}

void PanelView::setShowGraduationOffer(bool value)
{
    if (std::exchange(m_showGraduationOffer, value) != value)
        Q_EMIT layoutChanged();
}

void PanelView::setShowTour(bool value)
{
    if (std::exchange(m_showTour, value) == value)
        return;
    // The tour is not one of the sections, so layoutChanged is not needed, but tourVisible is
    // derived from this flag and has to be announced separately.
    Q_EMIT showTourChanged();
    Q_EMIT tourVisibleChanged();
}

// Layout.

bool PanelView::usesSimpleLayout() const
{
    // The reveal outranks everything: even with simple mode chosen in the settings, a revealed
    // panel is full. Next comes the user's explicit choice, and only when there is none the value
    // from launch. A view without settings is full.
    if (m_revealedFullPanelThisSession)
        return false;
    if (!m_env.settings)
        return false;
    if (const std::optional<bool> chosen = m_env.settings->panelSimpleMode())
        return *chosen;
    return m_env.settings->panelSimpleModeAtLaunch();
}

QStringList PanelView::computePresentSections() const
{
    const bool full = !usesSimpleLayout();
    // Every value read in this function needs a layoutChanged when it changes, otherwise the list
    // goes stale. That is why observe forwards the action and both message signals to it.
    const bool messageShown = m_vm.pinnedMessage().has_value() || m_vm.liveMessage().has_value();
    QStringList present;
    for (const QString& section : allSections()) {
        // Sections without a rule below, such as errorRow, are listed in every state. With no
        // message, no freeform action and no graduation offer, the full layout lists 15 of the 19
        // names and the simple one 12.
        bool shown = true;
        if (section == u"claudeUpgradeBanner" || section == u"actionPills" || section == u"modifierRow"
            || section == u"footer")
            shown = full;
        else if (section == u"simpleFooter")
            shown = !full;
        else if (section == u"inboxCleanupTeaser")
            shown = full && m_showInboxCleanupTeaser && messageShown;
        else if (section == u"freeformContextDisclosure")
            shown = m_vm.currentAction() == PanelAction::freeform;
        else if (section == u"graduationOfferRow")
            shown = !full && m_showGraduationOffer;
        if (shown)
            present.append(section);
    }
    return present;
}

bool PanelView::tourVisible() const
{
    // All four conditions have to hold. A tour that is still due therefore stays hidden until
    // onboarding is completed, and also while the simple layout is used.
    return m_showTour && m_env.settings && m_env.settings->hasCompletedOnboarding() && !usesSimpleLayout();
}

bool PanelView::providerSwitchShown() const { return m_vm.showClaudeNudge(); }

// Toasts.

void PanelView::setToast(std::optional<QString> message, Action undo)
{
    // Message and undo action are replaced together, so an undo from an earlier toast can never
    // end up under a newer message.
    m_toastMessage = std::move(message);
    m_toastUndoAction = std::move(undo);
    Q_EMIT toastChanged();
}

void PanelView::showToast(const QString& message, double seconds, Action undo)
{
    setToast(message, std::move(undo));
    if (m_env.announcer)
        m_env.announcer->announce(message, Announcer::Priority::high);
    // Without a scheduler the toast has no expiry and stays until another one replaces it or its
    // undo is run.
    if (!m_env.scheduler)
        return;
    // Seconds are rounded to whole milliseconds, so 2.5 becomes 2500. A negative duration is
    // raised to zero and does not reach the scheduler.
    const auto delay = std::chrono::milliseconds(qint64(std::llround(std::max(0.0, seconds) * 1000)));
    // Never cancelled: each expiry compares texts only, so a toast that repeats an earlier
    // text goes with the earlier expiry.
    m_env.scheduler->schedule(delay, this, [self = QPointer<PanelView>(this), message] {
        // With "A" shown at 0 s and "B" at 4 s, each for 6 s, the first timer fires at 6 s, finds
        // "B" and leaves it alone; "B" goes at 10 s.
        if (self && self->m_toastMessage && *self->m_toastMessage == message)
            self->setToast(std::nullopt, {});
    });
}

void PanelView::runToastUndo()
{
    // The action is taken out first because setToast overwrites the member. It runs only after the
    // toast is cleared, so a toast shown by the undo itself is not wiped.
    Action undo = std::move(m_toastUndoAction);
    setToast(std::nullopt, {});
    if (undo)
        undo();
}

// The tour.

void PanelView::dismissTour()
{
    if (m_env.defaults)
        m_env.defaults->setBool(tourDismissedKey, true);
    setShowTour(false);
}

// The stored dismissal is left as it is, so the tour comes back for this run only. Whether it can
// be seen still depends on the other conditions in tourVisible.
void PanelView::showTourAgain() { setShowTour(true); }

QVariantList PanelView::tourRows()
{
    // Each row holds an icon name, a title key and a body key. Only keys are static; the texts are
    // looked up at each call.
    static const char* const rows[][3] = {
        {"envelope.fill", "panel.tour.b1_title", "panel.tour.b1_body"},
        {"arrowshape.turn.up.left", "panel.tour.b2_title", "panel.tour.b2_body"},
        {"text.bubble", "panel.tour.b3_title", "panel.tour.b3_body"},
        {"ellipsis.circle", "panel.tour.b4_title", "panel.tour.b4_body"},
        {"menubar.rectangle", "panel.tour.b5_title", "panel.tour.b5_body"},
        {"keyboard", "panel.tour.b6_title", "panel.tour.b6_body"},
    };
    QVariantList list;
    for (const auto& row : rows)
        list.append(QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(row[0])},
                                {QStringLiteral("title"), quorvane::tr(row[1])},
                                {QStringLiteral("body"), quorvane::tr(row[2])}});
    return list;
}

// The cheat sheet.

QVariantList PanelView::cheatSheetRows()
{
    struct Row {
        QString shortcut;
        const char* label;
    };
    QList<Row> rows;
    // The position gives the digit: the first entry is Ctrl+1 and the seventh, freeform, is
    // Ctrl+7. The loop's limit has to match the number of entries, and the order has to match the
    // shortcuts the pills answer to.
    const char* const actions[] = {"panel.cheat_reply",   "panel.cheat_reply_styled", "panel.cheat_summarize",
                                   "panel.cheat_actions", "panel.cheat_translate",    "panel.cheat_improve",
                                   "panel.pill_freeform"};
    for (int i = 0; i < 7; ++i)
        rows.append({shortcutText(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), actions[i]});
    rows.append({shortcutText(Qt::CTRL | Qt::SHIFT | Qt::Key_R), "panel.regenerate"});
    rows.append({shortcutText(Qt::CTRL | Qt::SHIFT | Qt::Key_M), "panel.cheat_panel"});
    // One row for the nine template keys: the first one's name with the range's end.
    rows.append({shortcutText(Qt::CTRL | Qt::ALT | Qt::Key_1) + QStringLiteral("\u20139"), "my_actions.title"});
    rows.append({shortcutText(QKeyCombination(Qt::Key_Escape)), "panel.cheat_dismiss"});
    QVariantList list;
    // Indexes 0 to 6 are the digit rows and 7 is the regenerate row, so the separator follows that
    // one. Adding or removing an action row above shifts this index.
    for (qsizetype i = 0; i < rows.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("shortcut"), rows[i].shortcut},
                                {QStringLiteral("label"), quorvane::tr(rows[i].label)},
                                {QStringLiteral("separatorAfter"), i == 7}});
    return list;
}

QVariantMap PanelView::texts()
{
    QVariantMap map;
    // Dots become underscores so that QML can read an entry as a plain property:
    // "panel.tour.got_it" is found as panel_tour_got_it.
    for (const char* key :
         {"action.undo", "panel.cheatsheet_title", "panel.tour.welcome", "panel.tour.close", "panel.tour.got_it",
          "panel.claude_nudge.title", "panel.claude_nudge.subtitle", "panel.claude_nudge.body",
          "panel.claude_nudge.console_link", "panel.claude_nudge.bring_back", "panel.claude_nudge.keep_apple",
          "panel.claude_nudge.switch_now"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

// The provider-switch suggestion.

void PanelView::switchToClaude()
{
    // The provider is changed before the settings open, and the request to focus its row is posted
    // after that. The suggestion is closed last, whether or not the optional services are there.
    if (m_env.settings)
        m_env.settings->setActiveProvider(AIProviderKind::claude);
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openSettings(SettingsTab::providers);
    if (m_env.notifications)
        m_env.notifications->post(notifications::aiPaneFocusProvider, notificationObject(AIProviderKind::claude));
    m_vm.setShowClaudeNudge(false);
}

void PanelView::keepCurrentProvider() { m_vm.setShowClaudeNudge(false); }

void PanelView::openClaudeConsole()
{
    // Opens the provider's key page and leaves the suggestion on screen, so the user can still
    // decide afterwards.
    if (m_env.openLink)
        m_env.openLink(keyURL(AIProviderKind::claude));
}

bool PanelView::handleOverlayKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is ignored because Enter on the number pad carries it. Any other modifier,
    // as in Ctrl+Return, makes the key pass through unhandled.
    const bool plain = (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain)
        return false;
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The suggestion is asked first, so while it is shown Return never reaches a tour that is
    // visible at the same time. Keys other than Escape and Return are reported as unhandled.
    if (providerSwitchShown()) {
        if (key == Qt::Key_Escape) {
            keepCurrentProvider();
            return true;
        }
        if (isReturn) {
            switchToClaude();
            return true;
        }
        return false;
    }
    // Only Return is taken for the tour; Escape gives false and is left to the caller.
    if (tourVisible() && isReturn) {
        dismissTour();
        return true;
    }
    return false;
}

// Follow-ups.

QCoro::Task<> PanelView::scheduleVisibleFollowUp(qint64 seconds)
{
    // The view may be destroyed while the reminder is being scheduled. The model is used only
    // before the wait, and after it everything goes through this guarded pointer.
    QPointer<PanelView> self(this);
    QCoro::Task<std::optional<FollowUpCreationOutcome>> scheduling = m_vm.scheduleFollowUp(seconds);
    const std::optional<FollowUpCreationOutcome> outcome = co_await std::move(scheduling);
    // No outcome means there is nothing to report, so no toast appears.
    if (!self || !outcome)
        co_return;
    const QString due = abbreviatedDate(outcome->dueAt);
    QString text;
    double shownFor = 6;
    // A failed save is reported first, whatever the delivery says. Success is shown for 2 s, a
    // failed save for 5 s, and the two cases where the reminder was stored but no notification
    // will come keep the default of 6 s.
    if (!outcome->persisted) {
        text = quorvane::tr("panel.followup_save_failed");
        shownFor = 5;
    } else if (outcome->notificationDelivery == FollowUpNotificationDelivery::scheduled) {
        text = trFormat("panel.followup_scheduled", due);
        shownFor = 2;
    } else if (outcome->notificationDelivery == FollowUpNotificationDelivery::denied) {
        text = trFormat("panel.followup_notifications_denied", due);
    } else {
        // Failed, and also not requested: the reminder is not on its way either way.
        text = trFormat("panel.followup_notification_failed", due);
    }
    self->showToast(text, shownFor);
}

} // namespace quorvane
