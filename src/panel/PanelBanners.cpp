/*
 * Keeps the state behind four panel banners and carries out the actions of their buttons. Every
 * change announced by the settings, permissions, keys, readiness, remote rules or view leads to
 * one function, which works out the whole state again, stores it and emits a single signal if
 * something differs. Button handlers mostly leave that state alone: they change a setting, a view
 * flag or a permission, and the resulting signal brings the banner up to date. Work that can block
 * runs in a pool as a coroutine, which checks that the object still exists before touching it
 * again.
 */
#include "panel/PanelBanners.h"

#include "drafting/PanelViewModel.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "providers/LocalProviderReadinessStore.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTab.h"
#include "shell/AlertPresenter.h"
#include "shell/Permissions.h"
#include "shell/PermissionWatcher.h"

#include <QPointer>

namespace quorvane {

namespace {

// The injected opener, when set, replaces the system call entirely; both receive the anchor for
// their two arguments.
void openPane(const std::function<void(const QString&, const QString&)>& opener, const QString& anchor)
{
    if (opener)
        opener(anchor, anchor);
    else
        Permissions::openSettingsPane(anchor, anchor);
}

void hidePanel()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->hidePanel();
}

} // namespace

// Wires every source that is present to recompute(). The pointers in the environment may be null,
// and a missing one just contributes no updates. The view and the model are held by reference, so
// they must outlive this object.
PanelBanners::PanelBanners(PanelView& view, PanelViewModel& model, Environment environment, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_env(std::move(environment))
{
    if (AppSettings* settings = m_env.settings) {
        // One loop can hold these signals because their member pointers all have the same type; a
        // signal with other parameters needs its own connect.
        for (auto signal : {&AppSettings::activeProviderChanged, &AppSettings::modelOverridesChanged,
                            &AppSettings::completionsByProviderChanged, &AppSettings::claudeUpgradeTipDismissedChanged})
            connect(settings, signal, this, &PanelBanners::recompute);
    }
    if (PermissionWatcher* perms = m_env.permissions) {
        connect(perms, &PermissionWatcher::mailAutomationChanged, this, &PanelBanners::recompute);
        connect(perms, &PermissionWatcher::accessibilityChanged, this, &PanelBanners::recompute);
    }
    if (m_env.keyPresence)
        connect(m_env.keyPresence, &ProviderKeyPresence::changed, this, &PanelBanners::recompute);
    if (m_env.services.readiness)
        connect(m_env.services.readiness, &LocalProviderReadinessStore::statesChanged, this, &PanelBanners::recompute);
    // This connect is by name and resolved at run time, so recompute() has to stay a declared slot
    // and renaming either side would not fail to compile.
    if (m_env.services.remoteConfig)
        connect(m_env.services.remoteConfig, SIGNAL(versionChanged()), this, SLOT(recompute()));
    connect(&m_view, &PanelView::providerFailuresChanged, this, &PanelBanners::recompute);
    connect(&m_view, &PanelView::awaitingAccessRestartChanged, this, &PanelBanners::recompute);
    connect(&m_view, &PanelView::layoutChanged, this, &PanelBanners::recompute);
    // Gives the banners their first state without waiting for a source to change.
    recompute();
}

// Builds the new state in locals, compares it with the members and then stores it, so that calls
// which change nothing stay silent however often the sources fire.
void PanelBanners::recompute()
{
    AppSettings* settings = m_env.settings;
    const AIProviderKind active = settings ? settings->activeProvider() : AIProviderKind::ollama;

    std::optional<QString> reason;
    if (settings && m_env.services.brokenRule) {
        if (const auto rule = m_env.services.brokenRule(active, settings->model(active)))
            reason = rule->reason;
    }

    // Failures younger than the window, strictly.
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
    int recent = 0;
    for (const QDateTime& at : m_view.providerFailures().value(rawValue(active))) {
        // The window is 300 s, or 300000 ms: a failure 299 s old counts, one exactly 300 s old
        // does not. A time later than now gives a negative age and counts too.
        if (at.msecsTo(now) < std::chrono::milliseconds(failureWindow).count())
            ++recent;
    }
    std::optional<AIProviderKind> alternative;
    // The first usable provider in the order of allAIProviderKinds wins, so that order is the
    // order of preference.
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (kind == active || kind == AIProviderKind::apple)
            continue;
        bool usable = false;
        if (isCloudProvider(kind)) {
            // Without a key cache no cloud provider is offered, whereas a local one without a
            // readiness store is taken as ready.
            usable = m_env.keyPresence && m_env.keyPresence->hasKey(kind);
        } else {
            // A local server is offered unless its last verdict says it cannot answer.
            const auto verdict = m_env.services.readiness ? m_env.services.readiness->state(kind).kind()
                                                          : ProviderReadinessState::Kind::ready;
            usable = verdict != ProviderReadinessState::Kind::setupNeeded
                && verdict != ProviderReadinessState::Kind::unavailable;
        }
        if (usable) {
            alternative = kind;
            break;
        }
    }

    PermissionState permission = PermissionState::none;
    if (PermissionWatcher* perms = m_env.permissions) {
        // Missing mail automation hides the accessibility state until it is granted. After that, a
        // granted accessibility permission ends the banner even if the view still waits for a
        // restart.
        if (!perms->mailAutomation())
            permission = PermissionState::mailAutomation;
        else if (perms->accessibility())
            permission = PermissionState::none;
        else if (m_view.awaitingAccessRestart())
            permission = PermissionState::restartPending;
        else
            permission = PermissionState::accessibility;
    }

    // Needs the full layout, the on-device provider active, at least 3 completions with it and no
    // earlier dismissal; without settings it stays hidden.
    const bool suggestion = settings && !m_view.usesSimpleLayout() && active == AIProviderKind::apple
        && settings->completionCount(AIProviderKind::apple) >= suggestionThreshold
        && !settings->claudeUpgradeTipDismissed();

    // Must be read before the members are overwritten, since failureShown() looks at
    // m_recentFailures.
    const bool wasFailing = failureShown();
    const bool different = reason != m_killSwitchReason || recent != m_recentFailures || alternative != m_alternative
        || permission != m_permissionState || suggestion != m_suggestionShown;
    m_killSwitchReason = reason;
    m_recentFailures = recent;
    m_alternative = alternative;
    m_permissionState = permission;
    m_suggestionShown = suggestion;
    // An unchanged state plans no further look, so a burst of signals does not pile up timers.
    if (failureShown() && (!wasFailing || different))
        scheduleAgeOut();
    // Emitted after all members are stored, so a listener reading several properties sees one
    // consistent state.
    if (different)
        Q_EMIT changed();
}

void PanelBanners::scheduleAgeOut()
{
    // Looks again when the oldest counted failure leaves the window, so the banner goes on
    // time even when nothing else changes.
    if (!m_env.scheduler || !m_env.settings)
        return;
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
    const qint64 window = std::chrono::milliseconds(failureWindow).count();
    // Takes the first failure inside the window, which is the oldest as long as the list runs from
    // old to new. With ages of 290, 100 and 10 s the wait is 10 s; by then the first is 300 s old,
    // the count falls from 3 to 2 and the banner goes.
    for (const QDateTime& at : m_view.providerFailures().value(rawValue(m_env.settings->activeProvider()))) {
        const qint64 age = at.msecsTo(now);
        if (age < window) {
            m_env.scheduler->schedule(std::chrono::milliseconds(window - age), this, [this] { recompute(); });
            return;
        }
    }
}

// The kill switch.

void PanelBanners::openProvidersSettings()
{
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openSettings(SettingsTab::providers);
}

// Repeated failures.

QString PanelBanners::failureTitle() const
{
    if (!m_env.settings)
        return {};
    return trFormat("panel.switch_provider_title", displayName(m_env.settings->activeProvider()),
                    QString::number(m_recentFailures));
}

QString PanelBanners::failureAction() const
{
    return m_alternative ? trFormat("panel.switch_provider_action", displayName(*m_alternative)) : QString();
}

void PanelBanners::switchToAlternative()
{
    if (!m_alternative || !m_env.settings)
        return;
    // Remembered before the switch, because afterwards activeProvider() names the new provider and
    // the wrong record would be cleared.
    const AIProviderKind failing = m_env.settings->activeProvider();
    m_env.settings->setActiveProvider(*m_alternative);
    m_view.clearProviderFailures(failing);
}

// Permissions.

QString PanelBanners::permissionStateName() const
{
    switch (m_permissionState) {
    case PermissionState::mailAutomation: return QStringLiteral("mailAutomation");
    case PermissionState::accessibility: return QStringLiteral("accessibility");
    case PermissionState::restartPending: return QStringLiteral("restartPending");
    case PermissionState::none: break;
    }
    return QStringLiteral("none");
}

QVariantMap PanelBanners::permissionTexts() const
{
    // The order is title, detail, secondary, primary. Each case fills all four, and the state
    // without a banner returns before the null entries could reach the translation.
    const char* keys[4] = {};
    switch (m_permissionState) {
    case PermissionState::mailAutomation:
        keys[0] = "panel.banner.mail_title";
        keys[1] = "panel.banner.mail_detail";
        keys[2] = "panel.banner.restart";
        keys[3] = "panel.banner.grant";
        break;
    case PermissionState::accessibility:
        keys[0] = "panel.banner.access_title";
        keys[1] = "panel.banner.access_detail";
        keys[2] = "panel.banner.access_reset";
        keys[3] = "panel.banner.grant";
        break;
    case PermissionState::restartPending:
        keys[0] = "panel.banner.access_after_title";
        keys[1] = "panel.banner.access_after_detail";
        keys[2] = "panel.banner.cancel";
        keys[3] = "panel.banner.restart";
        break;
    case PermissionState::none: return {};
    }
    // The qualified name is needed: inside this class a plain tr would find QObject::tr.
    return QVariantMap{{QStringLiteral("title"), quorvane::tr(keys[0])},
                       {QStringLiteral("detail"), quorvane::tr(keys[1])},
                       {QStringLiteral("secondary"), quorvane::tr(keys[2])},
                       {QStringLiteral("primary"), quorvane::tr(keys[3])}};
}

// The actions here and in permissionPrimary() must match the labels permissionTexts() gives for
// the same state, so change them together.
void PanelBanners::permissionSecondary()
{
    switch (m_permissionState) {
    case PermissionState::mailAutomation: restart(); break;
    case PermissionState::accessibility: resetAccessibility(); break;
    case PermissionState::restartPending: cancelRestartWait(); break;
    case PermissionState::none: break;
    }
}

void PanelBanners::permissionPrimary()
{
    switch (m_permissionState) {
    case PermissionState::mailAutomation: grantMailAutomation(); break;
    case PermissionState::accessibility: grantAccessibility(); break;
    case PermissionState::restartPending: restart(); break;
    case PermissionState::none: break;
    }
}

void PanelBanners::restart()
{
    // A missing relaunch function counts as a failed start and leads to the same toast.
    const bool started = m_env.services.relaunch && m_env.services.relaunch();
    // Quitting without a new instance would leave none: this one stays and says so.
    if (!started)
        m_view.showToast(quorvane::tr("panel.banner.restart_failed"), 5);
}

void PanelBanners::grantMailAutomation()
{
    hidePanel();
    // The returned task is dropped on purpose; the coroutine goes on without it.
    runMailAutomationGrant();
}

QCoro::Task<> PanelBanners::runMailAutomationGrant()
{
    // The object may be destroyed while the coroutine waits, and this pointer then turns null.
    QPointer<PanelBanners> self(this);
    // A copy, so that the worker thread never reads a member of this object.
    const std::function<bool()> request = m_env.services.requestMailAutomation;
    if (request) {
        // It may wait for the user's answer, or for the mail program: never here.
        QCoro::Task<bool> asking = runInPool([request] { return request(); });
        (void)co_await std::move(asking);
    }
    if (!self)
        co_return;
    // The pane opens whatever the request answered. The banner changes through the watcher, which
    // is asked to look again next.
    openPane(m_env.openSettingsPane, Permissions::automationAnchor);
    if (m_env.permissions)
        m_env.permissions->refresh();
    m_vm.refreshContext(true);
}

void PanelBanners::grantAccessibility()
{
    hidePanel();
    if (m_env.services.promptAccessibility) {
        // The system's own request; its answer arrives through the watcher.
        [](std::function<QCoro::Task<bool>()> prompt) -> QCoro::Task<> {
            // The function comes in as a parameter, not a capture: parameters are kept in the
            // coroutine's frame, while captures would die with the temporary lambda at the end of
            // the statement.
            QCoro::Task<bool> asking = prompt();
            (void)co_await std::move(asking);
        }(m_env.services.promptAccessibility);
    }
    openPane(m_env.openSettingsPane, Permissions::accessibilityAnchor);
    // Set without waiting for the prompt's answer. Through the view's signal the banner moves from
    // accessibility to restartPending, unless the permission is already there.
    m_view.setAwaitingAccessRestart(true);
    if (m_env.permissions)
        m_env.permissions->refresh();
}

void PanelBanners::resetAccessibility() { runAccessibilityReset(); }

QCoro::Task<> PanelBanners::runAccessibilityReset()
{
    QPointer<PanelBanners> self(this);
    const std::function<void()> reset = m_env.services.resetAccessibility;
    if (reset) {
        // The reset waits for the mail program: off this thread, then back.
        QCoro::Task<bool> resetting = runInPool([reset] {
            reset();
            // The value carries no meaning and is discarded by the caller; it just gives the task
            // a result.
            return true;
        });
        (void)co_await std::move(resetting);
    }
    if (!self)
        co_return;
    openPane(m_env.openSettingsPane, Permissions::accessibilityAnchor);
    // Leaves 600 ms between opening the pane and the alert. Without a scheduler the alert does not
    // appear.
    if (m_env.scheduler)
        m_env.scheduler->schedule(resetAlertDelay, this, [this] { askToRelaunchAfterReset(); });
}

void PanelBanners::askToRelaunchAfterReset()
{
    const AlertSpec alert{AlertSpec::Style::informational, QStringLiteral("onb.access_reset_alert_title"),
                          quorvane::tr("onb.access_reset_alert_body"),
                          {quorvane::tr("onb.access_reset_alert_relaunch"), quorvane::tr("onb.access_reset_alert_cancel")}};
    const std::shared_ptr<AlertPresenter> alerts = m_env.alerts ? m_env.alerts : AlertPresenter::shared();
    // 0 stands for the first button in the list above, the relaunch one, so the order of the
    // buttons matters. Any other result leaves the app running.
    if (AlertPresenter::run(alerts, alert) == 0)
        restart();
}

// Clearing the flag brings back the accessibility state if that permission is still missing.
void PanelBanners::cancelRestartWait() { m_view.setAwaitingAccessRestart(false); }

// The suggestion.

void PanelBanners::acceptSuggestion()
{
    if (m_env.settings)
        m_env.settings->setActiveProvider(AIProviderKind::claude);
    openProvidersSettings();
    // Posted after the settings are opened, since a pane that did not exist yet could not have
    // received it.
    if (m_env.notifications)
        m_env.notifications->post(notifications::aiPaneFocusProvider, notificationObject(AIProviderKind::claude));
}

void PanelBanners::dismissSuggestion()
{
    // Nothing is hidden here directly: the setting's change signal runs recompute(), which drops
    // the suggestion.
    if (m_env.settings)
        m_env.settings->setClaudeUpgradeTipDismissed(true);
}

QVariantMap PanelBanners::texts()
{
    QVariantMap map;
    // Dots become underscores so that a key can be used as a plain property name:
    // "panel.claude_upgrade_title" is stored as "panel_claude_upgrade_title".
    for (const char* key : {"panel.killswitch_banner_title", "panel.killswitch_switch_provider",
                            "panel.switch_provider_body", "panel.claude_upgrade_title", "panel.claude_upgrade_body",
                            "panel.claude_upgrade_action", "panel.claude_upgrade_dismiss"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
