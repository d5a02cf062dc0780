/*
 * Drives the onboarding window step by step, holding its state and reaching the clipboard,
 * permissions, settings, keyring and provider checks through the callbacks and pointers in
 * m_services. Outside events arrive as signals, scheduler callbacks or finished coroutines; they
 * update a member, emit a change signal and, for steps with a checkable goal, may lead to
 * autoAdvanceIfSatisfied(). A one-shot tick that rearms itself runs between viewAppeared() and
 * viewDisappeared(). Coroutines may outlive the object, so they hold a QPointer and test it after
 * a wait before touching members. On the connect step, setCatch() moves the key capture on and
 * decides whether the clipboard is watched.
 */
#include "onboarding/OnboardingViewModel.h"
#include "foundation/DetachedTask.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/OnboardingDemo.h"
#include "onboarding/OnboardingHost.h"
#include "providers/ProviderCatalogue.h"
#include "providers/ProviderReadiness.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexerStatus.h"
#include "settings/ProviderChoice.h"

#include <QUrl>
#include <QVariantMap>

namespace quorvane {

using aiprovider::AIProviderKind;

namespace {


} // namespace

// The watcher is built from m_services, not from the parameter, which has been moved from by then.
// That holds only while m_services is declared before m_watcher in the class, because members are
// initialised in declaration order.
OnboardingViewModel::OnboardingViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_watcher(std::make_unique<ClipboardKeyWatcher>(m_services.clipboard, m_services.scheduler))
{
    // The handler keeps its own copy of the caught text, so the reference given to
    // handleCaughtKey() stays valid when that method clears the watcher. A change to empty does
    // nothing.
    connect(m_watcher.get(), &ClipboardKeyWatcher::caughtChanged, this, [this] {
        if (const std::optional<QString> caught = m_watcher->caught())
            handleCaughtKey(*caught);
    });
    if (PermissionWatcher* perms = m_services.permissions) {
        connect(perms, &PermissionWatcher::mailAutomationChanged, this, [this] {
            Q_EMIT mailAutomationChanged();
            autoAdvanceIfSatisfied();
        });
        connect(perms, &PermissionWatcher::accessibilityChanged, this, [this] {
            Q_EMIT accessibilityChanged();
            // The escape is for a trust that does not take effect; once it does, it goes.
            if (accessibility())
                setRelaunchHint(false);
            // Sent whatever became of the hint: setRelaunchHint() is silent when its value does
            // not change.
            Q_EMIT relaunchEscapeChanged();
            // Granted in the mail host's settings window: onboarding comes back to the front.
            if (accessibility() && m_step == OnboardingStep::permissionAccessibility)
                Q_EMIT permissionAnswered();
            autoAdvanceIfSatisfied();
        });
    }
    if (StyleIndexerStatus* status = m_services.indexerStatus) {
        // One loop can connect these signals because they share a pointer type; one with other
        // parameters would break the deduction of the list. They only announce the change: whether
        // the teachVoice goal is met is tested by tick().
        for (auto signal : {&StyleIndexerStatus::isRunningChanged, &StyleIndexerStatus::lastErrorChanged,
                            &StyleIndexerStatus::lastIndexedAtChanged, &StyleIndexerStatus::progressCurrentChanged,
                            &StyleIndexerStatus::progressTotalChanged,
                            &StyleIndexerStatus::latestSampleSentenceChanged})
            connect(status, signal, this, &OnboardingViewModel::voiceChanged);
    }
    if (AppSettings* settings = m_services.settings) {
        // A new active provider is announced at once with the verdict known so far, then checked
        // afresh.
        connect(settings, &AppSettings::activeProviderChanged, this, [this] {
            Q_EMIT readinessChanged();
            if (m_services.refreshReadiness)
                detach(m_services.refreshReadiness(m_services.settings->activeProvider()));
        });
        // Address and model changes only announce themselves here. For an address typed in this
        // window the new check comes from setLocalServerAddress(), after its delay.
        connect(settings, &AppSettings::ollamaBaseURLChanged, this, &OnboardingViewModel::readinessChanged);
        connect(settings, &AppSettings::localOpenAIBaseURLChanged, this, &OnboardingViewModel::readinessChanged);
        connect(settings, &AppSettings::modelOverridesChanged, this, &OnboardingViewModel::readinessChanged);
    }
    // The panes follow every verdict and key as it arrives: nothing waits for "Check again".
    if (m_services.observeProviderState)
        m_services.observeProviderState(this, [this] { Q_EMIT readinessChanged(); });
}

// Defined here, where ClipboardKeyWatcher is a complete type, as the unique_ptr needs that to
// delete it.
OnboardingViewModel::~OnboardingViewModel() = default;

// Without a permission watcher the permission counts as not granted, so the step's goal cannot
// hold. accessibility() follows the same rule.
bool OnboardingViewModel::mailAutomation() const
{
    return m_services.permissions && m_services.permissions->mailAutomation();
}

bool OnboardingViewModel::accessibility() const
{
    return m_services.permissions && m_services.permissions->accessibility();
}

// Takes a plain number from outside and ignores it unless it lies from 0 to onboardingStepCount -
// 1, so the cast cannot yield a step beyond the known ones.
void OnboardingViewModel::goToStepIndex(int target)
{
    if (target >= 0 && target < onboardingStepCount)
        goToStep(OnboardingStep(target));
}

// Leaving the connect step is handled while m_step still names it; the new step's own work starts
// after the signals. Going to the current step does nothing, so its seconds are not reset and no
// check is repeated.
void OnboardingViewModel::goToStep(OnboardingStep target)
{
    if (target == m_step)
        return;
    if (m_step == OnboardingStep::connect) {
        // A key that passed its test stays so; any capture under way ends with the step.
        if (m_catch.state != GroqCatchState::validated)
            setCatch(GroqCatch::idle());
        stopWatcher();
    }
    // Worked out before m_step is overwritten, since it compares the old step with the new. Going
    // back from connect applies no provider decision.
    const bool forwardOutOfConnect = m_step == OnboardingStep::connect && int(target) > int(m_step);
    m_step = target;
    m_secondsOnStep = 0;
    // The count first: a pane that comes on screen already shows its own step's time.
    Q_EMIT secondsOnStepChanged();
    Q_EMIT stepChanged();
    if (target == OnboardingStep::mailExtension)
        refreshExtensionPresence();
    // Both local servers are checked on entry, whichever provider is active, because
    // localServers() lists the two of them.
    if (target == OnboardingStep::connect && m_services.refreshReadiness) {
        for (const AIProviderKind kind : {AIProviderKind::ollama, AIProviderKind::localopenai})
            detach(m_services.refreshReadiness(kind));
    }
    // The decision starts its own work and is not awaited: the step has already changed.
    if (forwardOutOfConnect) {
        if (m_services.connectDecision)
            m_services.connectDecision();
        else
            detach(applyConnectStepDecision());
    }
}

// Tells whether the user has done what a step asks, from live state and not from a remembered
// result. A permission withdrawn later makes the goal fail again.
bool OnboardingViewModel::goalHolds(OnboardingStep step) const
{
    switch (step) {
    case OnboardingStep::permissionMail:
        return mailAutomation();
    case OnboardingStep::permissionAccessibility:
        return accessibility();
    case OnboardingStep::mailExtension:
        return m_extensionPresence == MailExtensionPresence::enabled;
    case OnboardingStep::teachVoice: {
        // A style learned before onboarding counts only after a run started here.
        const StyleIndexerStatus* status = m_services.indexerStatus;
        return m_voiceTeachStarted && status && !status->isRunning() && !status->lastError() &&
               status->lastIndexedAt().isValid();
    }
    // The other steps have no goal to test, so they are left by the user's own action and not by
    // auto-advance.
    default:
        return false;
    }
}

// Moves on from a step whose goal holds, at most once per step. It is called from signals and from
// each tick, so m_autoAdvanced is what stops repeated calls from queuing several moves. It also
// lets a user go back to a finished step without being pushed forward again.
void OnboardingViewModel::autoAdvanceIfSatisfied()
{
    const OnboardingStep noted = m_step;
    if (!isCheckableStep(noted) || !goalHolds(noted) || m_autoAdvanced.contains(int(noted)))
        return;
    // Noted before the delay starts. If it were noted in the callback, the ticks in between would
    // each schedule another advance.
    m_autoAdvanced.insert(int(noted));
    if (!m_services.scheduler)
        return;
    m_services.scheduler->after(autoAdvanceDelay, this, [this, noted] {
        // A user who moved meanwhile keeps the step they chose; this step's chance is spent.
        if (m_step == noted)
            goToStep(stepAfter(noted));
    });
}

// Polls what sends no signal of its own: the extension's presence is looked up again on its step,
// and goals such as a finished voice run are noticed here.
void OnboardingViewModel::tick()
{
    ++m_secondsOnStep;
    Q_EMIT secondsOnStepChanged();
    if (m_step == OnboardingStep::mailExtension)
        refreshExtensionPresence();
    autoAdvanceIfSatisfied();
}

// Schedules a single tick, whose callback schedules the next. The generation number ends old
// chains: if the window is hidden and shown again within one interval, the number goes from 1 to 2
// to 3, the waiting callback still holds 1 and returns, and only the chain started with 3 goes on.
// Without it two chains would run and the seconds would count double.
void OnboardingViewModel::scheduleTick()
{
    if (!m_services.scheduler)
        return;
    const int generation = m_tickGeneration;
    m_services.scheduler->after(tickInterval, this, [this, generation] {
        if (generation != m_tickGeneration)
            return;
        tick();
        scheduleTick();
    });
}

// Repeated calls while the window is shown are ignored, so there is one tick chain. m_shown must
// be set before updateWatching(), which refuses to start the clipboard watcher for a hidden
// window.
void OnboardingViewModel::viewAppeared()
{
    if (m_shown)
        return;
    m_shown = true;
    ++m_tickGeneration;
    scheduleTick();
    updateWatching();
    // Polling of both permissions; nothing when it already runs.
    if (m_services.permissions)
        m_services.permissions->start();
    detach(prepareProviderReadiness());
    // The first start, before anyone chose a provider: look for a server already running.
    if (!m_discoveryStarted && m_services.discoverLocalModel && m_services.settings
        && !hasChosenProvider(*m_services.settings))
        detach(discoverLocalServer());
}

// Looks for a local model server and adopts it if the user has not decided meanwhile. Choosing a
// provider on the connect step cancels m_discovery, and the result is then dropped.
QCoro::Task<> OnboardingViewModel::discoverLocalServer()
{
    // Set before the first wait. A QCoro task runs at once up to its first suspension, so a second
    // viewAppeared() during the search already sees the flag and starts no other.
    m_discoveryStarted = true;
    QPointer<OnboardingViewModel> self(this);
    // The callable is copied because the object, and m_services with it, may be gone while the
    // search is still running.
    const auto discover = m_services.discoverLocalModel;
    QCoro::Task<std::optional<LoopbackModelDiscovery::Found>> looking = discover(m_discovery.token());
    const std::optional<LoopbackModelDiscovery::Found> found = co_await std::move(looking);
    // The test of self must come first, as the conditions after it read members.
    if (!self || !found || m_discovery.isCancelled() || m_connectChoice || !m_services.settings)
        co_return;
    // A choice made meanwhile, here or in the settings window, wins.
    if (!LoopbackModelDiscovery::adopt(*m_services.settings, *found))
        co_return;
    m_found = found;
    Q_EMIT readinessChanged();
    // Its address and model changed even where the kind stayed the same (Ollama is the default).
    if (m_services.refreshReadiness) {
        QCoro::Task<> refreshing = m_services.refreshReadiness(found->kind);
        co_await std::move(refreshing);
    }
}

// Builds one entry for each local kind, Ollama first. The string keys are the contract with
// whoever reads the list, so renaming one means changing its readers too.
QVariantList OnboardingViewModel::localServers() const
{
    QVariantList servers;
    AppSettings* settings = m_services.settings;
    for (const AIProviderKind kind : {AIProviderKind::ollama, AIProviderKind::localopenai}) {
        // With no source of verdicts a server shows as being checked, which keeps it from being
        // offered. activeProviderReadiness() falls back to ready instead.
        const ProviderReadinessState state =
            m_services.readinessState ? m_services.readinessState(kind) : ProviderReadinessState::checking();
        // The settings name an active provider even before anyone chose one, so the kind alone is
        // not enough: a mere default is not marked active.
        const bool active = settings && hasChosenProvider(*settings) && settings->activeProvider() == kind;
        // An Ollama server that runs but lacks the configured model is not ready, yet has the
        // issue ollamaModelMissing. So answers is true and, if it is not active, canMakeActive is
        // true; makeLocalServerActive() then picks a model.
        const std::optional<ProviderReadinessIssue>& issue = state.issue();
        // Ollama answering without the configured model still counts: its first model is taken.
        const bool answers = state.isReady()
            || (issue && issue->kind() == ProviderReadinessIssue::Kind::ollamaModelMissing);
        QString stateName;
        switch (state.kind()) {
        case ProviderReadinessState::Kind::setupNeeded: stateName = QStringLiteral("setupNeeded"); break;
        case ProviderReadinessState::Kind::unavailable: stateName = QStringLiteral("unavailable"); break;
        case ProviderReadinessState::Kind::checking: stateName = QStringLiteral("checking"); break;
        case ProviderReadinessState::Kind::ready: stateName = QStringLiteral("ready"); break;
        }
        const bool ollama = kind == AIProviderKind::ollama;
        servers.append(QVariantMap{
            {QStringLiteral("kind"), rawValue(kind)},
            {QStringLiteral("name"), displayName(kind)},
            {QStringLiteral("baseURL"), settings ? (ollama ? settings->ollamaBaseURL() : settings->localOpenAIBaseURL()) : QString()},
            {QStringLiteral("placeholder"), ollama ? QStringLiteral("http://127.0.0.1:11434") : QStringLiteral("http://127.0.0.1:8000")},
            {QStringLiteral("state"), stateName},
            {QStringLiteral("label"), state.localizedStatusLabel()},
            {QStringLiteral("detail"), state.isReady() ? QString() : state.localizedDetail(kind)},
            {QStringLiteral("active"), active},
            {QStringLiteral("canMakeActive"), answers && !active},
        });
    }
    return servers;
}

// Stores the address at once but delays the check until typing pauses. Unknown text and kinds
// other than the two local ones change nothing.
void OnboardingViewModel::setLocalServerAddress(const QString& kindText, const QString& address)
{
    const std::optional<AIProviderKind> kind = aiProviderKindFromRawValue(kindText);
    AppSettings* settings = m_services.settings;
    if (!kind || !settings)
        return;
    // Stored as typed; the loopback rule applies where the address is used.
    if (*kind == AIProviderKind::ollama)
        settings->setOllamaBaseURL(address);
    else if (*kind == AIProviderKind::localopenai)
        settings->setLocalOpenAIBaseURL(address);
    else
        return;
    // Counts the edits per kind, so that typing in one field does not cancel the other's check.
    // After three quick edits the callbacks hold 1, 2 and 3 while the counter stands at 3, so only
    // the last one starts a check.
    const int edit = ++m_addressEdits[*kind];
    if (!m_services.scheduler || !m_services.refreshReadiness)
        return;
    m_services.scheduler->after(addressSettleDelay, this, [this, kind = *kind, edit] {
        if (m_addressEdits.value(kind) == edit && m_services.refreshReadiness)
            detach(m_services.refreshReadiness(kind));
    });
}

// Makes a local server the active provider on the user's request. If Ollama lacks the configured
// model, its first listed model is stored as the override first. If the list cannot be fetched or
// is empty, the override stays as it was and the provider is still switched.
void OnboardingViewModel::makeLocalServerActive(const QString& kindText)
{
    const std::optional<AIProviderKind> kind = aiProviderKindFromRawValue(kindText);
    if (!kind || (*kind != AIProviderKind::ollama && *kind != AIProviderKind::localopenai) || !m_services.settings)
        return;
    // Stops the automatic search before anything is awaited, so that its result cannot replace the
    // server chosen here.
    m_discovery.cancel();
    // The pointer and the kind are parameters, not captures: a coroutine copies its parameters
    // into its own frame, while captures die with the temporary lambda at the end of this
    // statement. Up to the first wait the body runs inside this call, so self is still valid
    // there.
    detach([](QPointer<OnboardingViewModel> self, AIProviderKind kind) -> QCoro::Task<> {
        AppSettings* settings = self->m_services.settings;
        const ProviderReadinessState state = self->m_services.readinessState
                                                 ? self->m_services.readinessState(kind)
                                                 : ProviderReadinessState::ready();
        if (state.issue() && state.issue()->kind() == ProviderReadinessIssue::Kind::ollamaModelMissing) {
            QCoro::Task<std::optional<QStringList>> listing =
                ProviderReadinessProbe::listedModels(kind, settings->ollamaBaseURL());
            const std::optional<QStringList> models = co_await std::move(listing);
            if (!self)
                co_return;
            if (models && !models->isEmpty()) {
                ModelOverrides overrides = self->m_services.settings->modelOverrides();
                overrides.insert(kind, models->first());
                self->m_services.settings->setModelOverrides(overrides);
            }
        }
        // The choice is recorded as well as stored: applyConnectStepDecision() applies it again
        // when the user goes on, and discoverLocalServer() gives way to it.
        self->m_connectChoice = kind;
        self->m_services.settings->setActiveProvider(kind);
        // Checked again with the model chosen here, also when the kind was already active.
        if (self->m_services.refreshReadiness)
            detach(self->m_services.refreshReadiness(kind));
        if (self->m_catch.state != GroqCatchState::validated)
            self->setCatch(GroqCatch::idle());
        self->stopWatcher();
        Q_EMIT self->connectChanged();
        Q_EMIT self->readinessChanged();
    }(QPointer<OnboardingViewModel>(this), *kind));
}

QString OnboardingViewModel::foundServerLine() const
{
    if (!m_found)
        return {};
    return trFormat("onb.local_found", displayName(m_found->kind), m_found->baseURL, m_found->model);
}

// True when onboarding would end without a usable model: nobody chose a provider, the default is
// not a cloud one, no cloud key is stored, and the default needs setup or is unavailable. While
// the check is still running the answer is false, so the ready pane does not ask for a choice too
// early.
bool OnboardingViewModel::readyNeedsModelChoice() const
{
    AppSettings* settings = m_services.settings;
    if (!settings || hasChosenProvider(*settings))
        return false;
    const AIProviderKind active = settings->activeProvider();
    if (isCloudProvider(active))
        return false;
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (isCloudProvider(kind) && m_services.hasStoredKey && m_services.hasStoredKey(kind))
            return false;
    }
    const ProviderReadinessState::Kind state = activeProviderReadiness().kind();
    return state == ProviderReadinessState::Kind::setupNeeded || state == ProviderReadinessState::Kind::unavailable;
}

// Raising the generation makes the pending tick return without effect. m_shown goes false first,
// so a later change of the capture state cannot start the watcher again behind a hidden window.
void OnboardingViewModel::viewDisappeared()
{
    if (!m_shown)
        return;
    m_shown = false;
    ++m_tickGeneration;
    stopWatcher();
}

// Checks the on-device model first, then the active provider, one after the other, and announces
// each result. The active provider is read after the first wait, so a change made during it is
// respected.
QCoro::Task<> OnboardingViewModel::prepareProviderReadiness()
{
    QPointer<OnboardingViewModel> self(this);
    const auto refresh = m_services.refreshReadiness;
    if (!refresh)
        co_return;
    QCoro::Task<> onDevice = refresh(AIProviderKind::apple);
    co_await std::move(onDevice);
    if (!self)
        co_return;
    // A kind never checked counts as ready; from here on the store's verdict stands.
    Q_EMIT readinessChanged();
    AppSettings* settings = m_services.settings;
    if (!settings)
        co_return;
    QCoro::Task<> active = refresh(settings->activeProvider());
    co_await std::move(active);
    if (self)
        Q_EMIT readinessChanged();
}

bool OnboardingViewModel::onDeviceModelAvailable() const
{
    return m_services.isReady && m_services.isReady(AIProviderKind::apple);
}

// Lets one lookup run at a time. The tick calls this again and again on the extension step, and
// lookups slower than the tick would otherwise pile up. Both dates are needed for a verdict, so
// nothing starts when either source is absent.
void OnboardingViewModel::refreshExtensionPresence()
{
    if (m_presenceLookupRunning || !m_services.mailLaunchDate || !m_services.extensionLastSeen)
        return;
    detach(refreshPresence());
}

QCoro::Task<> OnboardingViewModel::refreshPresence()
{
    QPointer<OnboardingViewModel> self(this);
    // Set before the first suspension, so the guard in refreshExtensionPresence() holds from the
    // moment the task is started.
    m_presenceLookupRunning = true;
    const auto launchLookup = m_services.mailLaunchDate;
    const auto lastSeenLookup = m_services.extensionLastSeen;
    QCoro::Task<std::optional<QDateTime>> launching = launchLookup();
    const std::optional<QDateTime> launchedAt = co_await std::move(launching);
    if (!self)
        co_return;
    QCoro::Task<std::optional<QDateTime>> seeing = lastSeenLookup();
    const std::optional<QDateTime> lastSeen = co_await std::move(seeing);
    if (!self)
        co_return;
    m_presenceLookupRunning = false;
    // Read after both waits, so the two dates are judged against the present and not against the
    // time when the lookup began.
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime::currentDateTimeUtc();
    setExtensionPresence(mailextensionpresence::resolve(lastSeen, launchedAt, now));
}

// An unchanged result is silent, which matters as the lookup repeats. The signal goes out before
// the auto-advance, so the pane can show the new state during the delay.
void OnboardingViewModel::setExtensionPresence(MailExtensionPresence presence)
{
    if (presence == m_extensionPresence)
        return;
    m_extensionPresence = presence;
    Q_EMIT extensionPresenceChanged();
    autoAdvanceIfSatisfied();
}

void OnboardingViewModel::setRelaunchHint(bool shown)
{
    if (m_showAccessibilityRelaunchHint == shown)
        return;
    m_showAccessibilityRelaunchHint = shown;
    Q_EMIT relaunchEscapeChanged();
}

void OnboardingViewModel::finishOnboarding()
{
    if (m_services.settings)
        m_services.settings->setHasCompletedOnboarding(true);
    if (m_closeWindow)
        m_closeWindow();
}

void OnboardingViewModel::requestMailAutomation()
{
    detach(askForMailAutomation());
}

// The answer is written to the permission watcher, from which mailAutomation() reads it.
// permissionAnswered() follows a refusal as well as a grant, because the question took the front
// in both cases.
QCoro::Task<> OnboardingViewModel::askForMailAutomation()
{
    QPointer<OnboardingViewModel> self(this);
    const auto request = m_services.requestMailAutomation;
    if (!request)
        co_return;
    QCoro::Task<bool> asking = request();
    const bool allowed = co_await std::move(asking);
    if (!self)
        co_return;
    if (m_services.permissions)
        m_services.permissions->setMailAutomation(allowed);
    // The mail host's question took the front; the answer given, onboarding takes it back.
    Q_EMIT permissionAnswered();
}

void OnboardingViewModel::showAutomationPaneAgain()
{
    if (m_services.openSettingsPane)
        m_services.openSettingsPane(Permissions::automationAnchor);
}

// Asks for the system prompt, opens the settings pane and refreshes the permission, then looks
// again after relaunchCheckDelay. If the permission is still missing by then, the hint to relaunch
// appears; the constructor's handler takes it away once access is granted.
void OnboardingViewModel::requestAccessibility()
{
    if (m_services.promptAccessibilityTrust)
        m_services.promptAccessibilityTrust();
    if (m_services.openSettingsPane)
        m_services.openSettingsPane(Permissions::accessibilityAnchor);
    if (m_services.permissions)
        m_services.permissions->refresh();
    // Every press starts its own check.
    if (m_services.scheduler)
        m_services.scheduler->after(relaunchCheckDelay, this, [this] {
            if (!accessibility())
                setRelaunchHint(true);
        });
}

void OnboardingViewModel::showAccessibilityPaneAgain()
{
    if (m_services.openSettingsPane)
        m_services.openSettingsPane(Permissions::accessibilityAnchor);
}

void OnboardingViewModel::relaunch()
{
    if (m_services.relaunch)
        m_services.relaunch();
}

void OnboardingViewModel::resetAccessibilityAndRelaunch()
{
    detach(resetAccessibilityThenAlert());
}

// Waits for the reset to finish before opening the pane, so the user does not meet the old entry
// there. With no reset callback the pane and the alert still follow.
QCoro::Task<> OnboardingViewModel::resetAccessibilityThenAlert()
{
    QPointer<OnboardingViewModel> self(this);
    if (const auto reset = m_services.resetAccessibility) {
        QCoro::Task<> resetting = reset();
        co_await std::move(resetting);
    }
    if (!self)
        co_return;
    showAccessibilityPaneAgain();
    if (!m_services.scheduler)
        co_return;
    m_services.scheduler->after(resetAlertDelay, this, [this] {
        AlertSpec alert;
        alert.style = AlertSpec::Style::informational;
        alert.id = QStringLiteral("onb.access_reset_alert_title");
        alert.informativeText = quorvane::tr("onb.access_reset_alert_body");
        alert.buttons = {quorvane::tr("onb.access_reset_alert_relaunch"), quorvane::tr("onb.access_reset_alert_cancel")};
        // The result is the index into alert.buttons, so 0 means relaunch and 1 means cancel. The
        // order of the buttons must stay in step with the test below. With nothing to show the
        // alert, the answer counts as cancel.
        const int chosen = m_services.runAlert ? m_services.runAlert(alert) : 1;
        if (chosen == 0)
            relaunch();
    });
}

void OnboardingViewModel::openMailApp()
{
    if (m_services.openMailApp)
        m_services.openMailApp();
}

// The flag is set before the run begins, as goalHolds() and voiceBlock() use it to tell a run
// started here from older results. It stays set, so pressing again after an error only asks for
// another run.
void OnboardingViewModel::startTeachVoice()
{
    if (!m_voiceTeachStarted) {
        m_voiceTeachStarted = true;
        Q_EMIT voiceChanged();
    }
    if (const std::shared_ptr<OnboardingHost> host = OnboardingHost::shared())
        host->reindex();
}

// The order of the tests is the order of precedence: a run under way hides an earlier error, and
// an error of the user's own run hides an older success. For example, a failed run with a valid
// lastIndexedAt gives error if it was started here, otherwise done.
OnboardingViewModel::VoiceBlock OnboardingViewModel::voiceBlock() const
{
    const StyleIndexerStatus* status = m_services.indexerStatus;
    if (!status)
        return VoiceBlock::start;
    if (status->isRunning())
        return VoiceBlock::running;
    // A failure left from before the user's own start is not theirs to retry here.
    if (m_voiceTeachStarted && status->lastError())
        return VoiceBlock::error;
    if (status->lastIndexedAt().isValid())
        return VoiceBlock::done;
    return VoiceBlock::start;
}

bool OnboardingViewModel::voiceProgressDeterminate() const
{
    return m_services.indexerStatus && m_services.indexerStatus->progressTotal() > 0;
}

// The determinate test also rules out division by zero. The clamp covers counts that do not match:
// 12 of 10 gives 1.0, not 1.2.
double OnboardingViewModel::voiceProgressFraction() const
{
    if (!voiceProgressDeterminate())
        return 0.0;
    const StyleIndexerStatus& status = *m_services.indexerStatus;
    return std::clamp(double(status.progressCurrent()) / double(status.progressTotal()), 0.0, 1.0);
}

QString OnboardingViewModel::voiceProgressText() const
{
    if (!voiceProgressDeterminate())
        return QString();
    const StyleIndexerStatus& status = *m_services.indexerStatus;
    return trFormat("panel.my_style_learning_progress", status.progressCurrent(), status.progressTotal());
}

QString OnboardingViewModel::voiceSampleSentence() const
{
    return m_services.indexerStatus ? m_services.indexerStatus->latestSampleSentence() : QString();
}

QString OnboardingViewModel::voiceErrorText() const
{
    return m_services.indexerStatus ? m_services.indexerStatus->lastErrorText() : QString();
}

QVariantList OnboardingViewModel::demoPairs() const
{
    QVariantList list;
    for (const OnboardingDemoPair& pair : onboardingdemo::pairs())
        list.append(QVariantMap{{QStringLiteral("keywords"), pair.keywords}, {QStringLiteral("reply"), pair.reply}});
    return list;
}

// Shows the page as host and path alone; scheme, query and fragment are left out of the caption.
QString OnboardingViewModel::groqKeysPageCaption() const
{
    const QUrl page = keyURL(AIProviderKind::groq);
    return page.host() + page.path();
}

// m_groqPanel must be set before capture is armed, because shouldWatchClipboard() tests it.
// Leaving the catchIt panel for any other ends the capture.
void OnboardingViewModel::setGroqPanel(GroqPanel panel)
{
    if (panel == m_groqPanel)
        return;
    m_groqPanel = panel;
    Q_EMIT connectChanged();
    if (panel == GroqPanel::catchIt)
        armCapture();
    else
        disarmCapture();
}

// Changes the state alone; the other fields, such as the key, are carried over.
void OnboardingViewModel::setCatchState(GroqCatchState state)
{
    GroqCatch next = m_catch;
    next.state = state;
    setCatch(next);
}

// The one place here that assigns m_catch, so the signal and the watcher cannot fall out of step
// with it. Moving to caught stops the watcher while the key is tested, and moving to failed starts
// it again.
void OnboardingViewModel::setCatch(const GroqCatch& value)
{
    if (value == m_catch)
        return;
    m_catch = value;
    Q_EMIT connectChanged();
    updateWatching();
}

// A failed attempt still watches, so the user can simply copy another key without arming the
// capture again.
bool OnboardingViewModel::shouldWatchClipboard() const
{
    return m_step == OnboardingStep::connect && m_groqPanel == GroqPanel::catchIt &&
           (m_catch.state == GroqCatchState::watching || m_catch.state == GroqCatchState::failed);
}

// Starts or stops the watcher to match the current state and may be called after any change. It
// stops only a running watcher, so the extra stop callback is not called on each change.
void OnboardingViewModel::updateWatching()
{
    // Only while the window is on screen: a hidden or minimised window reads no clipboard.
    if (shouldWatchClipboard() && m_shown)
        m_watcher->start();
    else if (m_watcher->isRunning())
        stopWatcher();
}

void OnboardingViewModel::stopWatcher()
{
    m_watcher->stop();
    if (m_services.stopClipboardWatcher)
        m_services.stopClipboardWatcher();
}

// A validated key is kept when the panel is opened again; any other state starts afresh.
void OnboardingViewModel::armCapture()
{
    if (m_catch.state != GroqCatchState::validated)
        setCatch(GroqCatch::watching());
    // Needed although setCatch() does the same: that method returns early when the state is
    // already watching.
    updateWatching();
}

void OnboardingViewModel::disarmCapture()
{
    if (m_catch.state != GroqCatchState::validated)
        setCatch(GroqCatch::idle());
    stopWatcher();
}

// Takes text from the clipboard and starts a test if it contains a key. The caught text is cleared
// first, whether or not it proves useful, so the watcher does not hold on to it.
void OnboardingViewModel::handleCaughtKey(const QString& text)
{
    m_watcher->clearCaught();
    // Text equal to the key tried last is dropped, so copying a refused key again does not send it
    // for another test.
    if (m_lastAttemptedKey == text)
        return;
    QString key;
    switch (m_catch.state) {
    case GroqCatchState::watching:
    case GroqCatchState::failed: {
        const std::optional<QString> found = GroqKeyShape::firstGroqKey(text);
        if (!found)
            return;
        key = *found;
        break;
    }
    case GroqCatchState::caught:
        key = m_catch.key;
        break;
    case GroqCatchState::idle:
    case GroqCatchState::validated:
        return;
    }
    m_lastAttemptedKey = key;
    setGroqKeyDraft(key);
    // The state must be caught before the test starts, since connectGroq() reports its result in
    // m_catch only from that state.
    setCatch(GroqCatch::caught(key));
    detach(connectGroq(key));
}

// The shape of a typed key is judged by GroqCatchMachine. Its verdict is shown in either case, but
// only a caught result goes on to the network.
void OnboardingViewModel::submitManualGroqKey()
{
    const GroqCatch next = GroqCatchMachine::manualSubmit(m_catch, m_groqKeyDraft);
    setCatch(next);
    if (next.state == GroqCatchState::caught)
        detach(connectGroq(next.key));
}

// Stores and tests a key, and puts the previous one back if it does not pass. Until the test of
// self, it works on local copies of the callbacks and does not stop when the object is gone:
// otherwise closing onboarding in the middle of a test could leave a refused key in the keyring.
QCoro::Task<> OnboardingViewModel::connectGroq(QString key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer<OnboardingViewModel> self(this);
    const Services& services = m_services;
    const auto networkDown = services.networkUnsatisfied;
    const auto readStored = services.readStoredGroqKey;
    const auto saveAndTest = services.saveAndTestGroq;
    const auto restore = services.restoreGroqKey;
    setGroqValidating(true);
    const bool offlineBefore = networkDown && networkDown();

    // The key stored before, so that a rejected one does not replace it. A keyring that
    // cannot be read leaves nothing to put back: the new key is then not written at all.
    std::optional<Services::StoredKey> previous = Services::StoredKey{};
    if (readStored) {
        QCoro::Task<std::optional<Services::StoredKey>> reading = readStored();
        previous = co_await std::move(reading);
    }
    bool passed = false;
    bool kept = true;
    ProviderFailure cause;
    if (previous && saveAndTest) {
        QCoro::Task<ProviderKeyValidation::Outcome> testing = saveAndTest(trimmed);
        const ProviderKeyValidation::Outcome outcome = co_await std::move(testing);
        passed = outcome.kind == ProviderKeyValidation::Outcome::Kind::success;
        cause = outcome.cause;
        // Connected only with the key really in the keyring: read it back.
        if (passed && readStored) {
            QCoro::Task<std::optional<Services::StoredKey>> rereading = readStored();
            const std::optional<Services::StoredKey> after = co_await std::move(rereading);
            // A key the service accepted still fails if the keyring cannot be read or returns
            // something else. In that case passed turns false, the earlier key is restored and the
            // user sees notKept, not a failure of the service.
            kept = after && after->key == trimmed;
            passed = kept;
        }
        if (!passed && restore) {
            QCoro::Task<> restoring = restore(previous->key);
            co_await std::move(restoring);
        }
    }
    if (!self)
        co_return;
    if (passed) {
        setGroqKeyDraft(QString());
        m_discovery.cancel();
        m_connectChoice = AIProviderKind::groq;
        if (m_services.settings)
            m_services.settings->setActiveProvider(AIProviderKind::groq);
        // The user may have left the step or the panel during the test, which sets the capture to
        // idle. The key then still becomes the active choice, but the capture state is left alone.
        if (m_catch.state == GroqCatchState::caught)
            setCatch(GroqCatch::validated());
        stopWatcher();
    } else {
        // Only an earlier choice of Groq is withdrawn; another provider chosen during the test
        // stands.
        if (m_connectChoice == AIProviderKind::groq)
            m_connectChoice.reset();
        // The network is asked before and after the test, so a connection lost or regained in
        // between still counts as offline and does not put the blame on the key.
        const bool offline = offlineBefore || (networkDown && networkDown()) || cause.kind == ProviderFailure::Kind::offline;
        if (m_catch.state == GroqCatchState::caught)
            setCatch(kept ? groqFailure(offline, cause) : GroqCatch::failed(GroqCatchFailure::notKept));
    }
    setGroqValidating(false);
    // Sent without a condition because m_connectChoice has no setter that signals, and
    // setGroqValidating() is silent when its value is unchanged.
    Q_EMIT connectChanged();
}

// Being offline outranks the reported cause: a keyRejected cause with offline true gives offline.
// A plain rejection carries no extra text, while the unreachable and service failures carry the
// cause's own message.
GroqCatch OnboardingViewModel::groqFailure(bool offline, const ProviderFailure& cause)
{
    // Only a refused key is the key's fault; anything else keeps the key in doubt.
    if (offline)
        return GroqCatch::failed(GroqCatchFailure::offline);
    switch (cause.kind) {
    case ProviderFailure::Kind::keyRejected:
        return GroqCatch::failed(GroqCatchFailure::rejectedByGroq);
    case ProviderFailure::Kind::unreachable:
    case ProviderFailure::Kind::offline:
        return GroqCatch::failed(GroqCatchFailure::unreachable, cause.message(AIProviderKind::groq));
    case ProviderFailure::Kind::rateLimited:
    case ProviderFailure::Kind::serverTrouble:
    case ProviderFailure::Kind::other:
        break;
    }
    return GroqCatch::failed(GroqCatchFailure::serviceTrouble, cause.message(AIProviderKind::groq));
}

// Two reasons share one text; the message that groqFailure() attaches is what tells them apart.
// The last return serves a value outside the enumeration.
QString OnboardingViewModel::groqFailureMessage(GroqCatchFailure reason)
{
    switch (reason) {
    case GroqCatchFailure::wrongShape:
        return quorvane::tr("onb.groq_fail_shape");
    case GroqCatchFailure::rejectedByGroq:
        return quorvane::tr("onb.groq_fail_rejected");
    case GroqCatchFailure::offline:
        return quorvane::tr("onb.groq_fail_offline");
    case GroqCatchFailure::unreachable:
    case GroqCatchFailure::serviceTrouble:
        return quorvane::tr("onb.groq_fail_unreachable");
    case GroqCatchFailure::notKept:
        return quorvane::tr("onb.groq_fail_not_kept");
    }
    return {};
}

// Settles the provider when the user goes on from the connect step and no connectDecision callback
// takes over. A choice made on this step comes first; otherwise the on-device model is taken if it
// is available and no provider was ever stored. The check is awaited first, because
// onDeviceModelAvailable() depends on its verdict.
QCoro::Task<> OnboardingViewModel::applyConnectStepDecision()
{
    QPointer<OnboardingViewModel> self(this);
    const auto refresh = m_services.refreshReadiness;
    if (refresh) {
        QCoro::Task<> refreshing = refresh(AIProviderKind::apple);
        co_await std::move(refreshing);
    }
    if (!self)
        co_return;
    Q_EMIT readinessChanged();
    AppSettings* settings = m_services.settings;
    if (!settings)
        co_return;
    if (m_connectChoice) {
        settings->setActiveProvider(*m_connectChoice);
        co_return;
    }
    // A provider chosen before, here or in the settings window, is kept.
    if (onDeviceModelAvailable() && !settings->defaults().contains(QStringLiteral("activeProvider")))
        settings->setActiveProvider(AIProviderKind::apple);
}

// Only notes the choice, unlike the Groq and local server paths, which change the active provider
// at once. The setting follows when the user goes on and applyConnectStepDecision() runs.
void OnboardingViewModel::chooseOnDevice()
{
    if (!onDeviceModelAvailable())
        return;
    m_connectChoice = AIProviderKind::apple;
    m_discovery.cancel();
    if (m_catch.state != GroqCatchState::validated)
        setCatch(GroqCatch::idle());
    stopWatcher();
    Q_EMIT connectChanged();
}

// Moves to the makeIt panel as well, which ends any capture under way. openGroqKeysPageOnly()
// leaves the panel and the capture as they are.
void OnboardingViewModel::openGroqKeysPage()
{
    openGroqKeysPageOnly();
    setGroqPanel(GroqPanel::makeIt);
}

void OnboardingViewModel::openGroqKeysPageOnly()
{
    if (m_services.openUrl)
        m_services.openUrl(keyURL(AIProviderKind::groq));
}

QString OnboardingViewModel::onDeviceReadinessDetail() const
{
    return m_services.readinessDetail ? m_services.readinessDetail(AIProviderKind::apple) : QString();
}

// An equal draft is silent, so a text field that writes back the value it was just given sets off
// no further signal.
void OnboardingViewModel::setGroqKeyDraft(const QString& draft)
{
    if (draft == m_groqKeyDraft)
        return;
    m_groqKeyDraft = draft;
    Q_EMIT connectChanged();
}

void OnboardingViewModel::setGroqValidating(bool validating)
{
    if (validating == m_groqValidating)
        return;
    m_groqValidating = validating;
    Q_EMIT connectChanged();
}

// A cloud provider counts as ready as soon as a key is stored; the key is not tested here. Other
// kinds use the last verdict, or ready when there is no source of verdicts.
ProviderReadinessState OnboardingViewModel::activeProviderReadiness() const
{
    const AIProviderKind kind = m_services.settings ? m_services.settings->activeProvider() : AIProviderKind::ollama;
    if (isCloudProvider(kind)) {
        // The presence cache, never the keyring: this is read on every drawing.
        const bool stored = m_services.hasStoredKey && m_services.hasStoredKey(kind);
        return stored ? ProviderReadinessState::ready()
                      : ProviderReadinessState::setupNeeded(ProviderReadinessIssue::Kind::apiKeyMissing);
    }
    return m_services.readinessState ? m_services.readinessState(kind) : ProviderReadinessState::ready();
}

// The missing choice is tested first, so the user is asked to choose a model and not shown the
// trouble of a default they never picked. readyDetail(), selectedProviderLine() and
// readyPrimaryAction() start with the same test, which keeps title, text and button in agreement.
QString OnboardingViewModel::readyTitle() const
{
    if (readyNeedsModelChoice())
        return quorvane::tr("onb.choose_model_title");
    const ProviderReadinessState state = activeProviderReadiness();
    return state.isReady() ? quorvane::tr("onb.ready") : state.localizedStatusLabel();
}

QString OnboardingViewModel::readyDetail() const
{
    if (readyNeedsModelChoice())
        return quorvane::tr("onb.choose_model_detail");
    const ProviderReadinessState state = activeProviderReadiness();
    if (state.isReady())
        return quorvane::tr("onb.ready_subtitle");
    const AIProviderKind kind = m_services.settings ? m_services.settings->activeProvider() : AIProviderKind::ollama;
    return state.localizedDetail(kind);
}

QString OnboardingViewModel::selectedProviderLine() const
{
    if (readyNeedsModelChoice())
        return quorvane::tr("onb.no_model_chosen");
    const AIProviderKind kind = m_services.settings ? m_services.settings->activeProvider() : AIProviderKind::ollama;
    return trFormat("onb.ai_selected_provider", displayName(kind));
}

void OnboardingViewModel::setLaunchAtLogin(bool enabled)
{
    // The switch shows what the system did, so a refused change springs back.
    const bool now = m_services.setLaunchAtLogin ? m_services.setLaunchAtLogin(enabled) : false;
    m_launchAtLogin = now;
    // Sent even when the value is the same: if the user turns the switch on and the system
    // refuses, m_launchAtLogin stays false, and only this signal makes the switch return.
    Q_EMIT launchAtLoginChanged();
}

// Reads the login setting afresh, since it can change outside this window, and has the pane read
// the provider's readiness again.
void OnboardingViewModel::readyPaneShown()
{
    const bool status = m_services.launchAtLoginStatus && m_services.launchAtLoginStatus();
    if (status != m_launchAtLogin) {
        m_launchAtLogin = status;
        Q_EMIT launchAtLoginChanged();
    }
    Q_EMIT readinessChanged();
}

// Onboarding is marked complete and its window closed before the panel with the sample text is
// asked for. Without a host the window still closes.
void OnboardingViewModel::tryAssistant()
{
    finishOnboarding();
    if (const std::shared_ptr<OnboardingHost> host = OnboardingHost::shared())
        host->showPanelWithCue(trySampleText, false, true);
}

void OnboardingViewModel::openProviderSettings()
{
    if (const std::shared_ptr<OnboardingHost> host = OnboardingHost::shared())
        host->openSettings(SettingsTab::providers);
    // The kind as it is now, not as it may be when the delay ends.
    const AIProviderKind kind = m_services.settings ? m_services.settings->activeProvider() : AIProviderKind::ollama;
    const auto post = m_services.postFocusProvider;
    if (!post || !m_services.scheduler)
        return;
    // The callback holds copies of the function and the kind, so it does not depend on what
    // m_services or the settings contain when it runs.
    m_services.scheduler->after(focusProviderDelay, this, [post, kind] { post(kind); });
}

void OnboardingViewModel::checkAgain()
{
    if (!m_services.refreshReadiness || !m_services.settings)
        return;
    QPointer<OnboardingViewModel> self(this);
    // The check is started as an argument, before the coroutine takes it over. Pointer and task
    // are parameters, so they live in the coroutine's frame and not in the temporary lambda.
    detach([](QPointer<OnboardingViewModel> self, QCoro::Task<> refreshing) -> QCoro::Task<> {
        co_await std::move(refreshing);
        if (self)
            Q_EMIT self->readinessChanged();
    }(self, m_services.refreshReadiness(m_services.settings->activeProvider())));
}

// Acts on the state the pane shows: back to connect when no model is chosen, finish when ready,
// provider settings when something needs attention. During a check the button does nothing, so
// onboarding cannot be finished on a verdict that has not arrived.
void OnboardingViewModel::readyPrimaryAction()
{
    if (readyNeedsModelChoice()) {
        goToStep(OnboardingStep::connect);
        return;
    }
    switch (activeProviderReadiness().kind()) {
    case ProviderReadinessState::Kind::ready:
        finishOnboarding();
        break;
    case ProviderReadinessState::Kind::checking:
        break;
    case ProviderReadinessState::Kind::setupNeeded:
    case ProviderReadinessState::Kind::unavailable:
        openProviderSettings();
        break;
    }
}

} // namespace quorvane
