// What the application shows after launch, each once nothing blocks it: the updater start,
// onboarding, what's new and the recovery of an accessibility permission an upgrade lost.
// The mail plug-in's restart offer goes first; the others wait for it, its restart and any
// modal window.
#include "app/AppDelegate.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"

namespace quorvane {

// Leaves out the accessibility recovery flag on purpose: that recovery asks this same question
// before its own alert and would otherwise wait for itself. As a result the updater and onboarding
// do not wait for it, while what's new does, through whatsNewBlockers().
bool AppDelegate::recoveryOrModalPending() const
{
    return m_mailExtensionRestartRecoveryPending || m_launchMailLookupPending || m_env.application->hasModalWindow();
}

// Polls every 500 ms with no limit on attempts, so the updater starts late rather than being
// dropped when a recovery or a modal window lasts long.
void AppDelegate::startUpdaterWhenMailRecoveryAllows()
{
    if (recoveryOrModalPending()) {
        after(presentationRetryInterval, [this] { startUpdaterWhenMailRecoveryAllows(); });
        return;
    }
    m_env.updater->start();
}

void AppDelegate::presentOnboardingWhenLaunchRecoveryAllows()
{
    // Asked again on every retry, so a user who completes onboarding during the wait ends the
    // polling.
    if (m_env.settings->hasCompletedOnboarding())
        return;
    if (recoveryOrModalPending()) {
        after(presentationRetryInterval, [this] { presentOnboardingWhenLaunchRecoveryAllows(); });
        return;
    }
    AppWindow* window = m_env.windows->window(ControllerWindow::onboarding);
    if (!window)
        return;
    // The controller keeps its own close handling; the delegate's runs beside it.
    adoptWindow(*window);
    m_env.application->activate();
    window->makeKeyAndOrderFront();
    bringForward(*window);
}

int AppDelegate::whatsNewBlockers() const
{
    int blockers = 0;
    // Either recovery sets the same bit, so the decision cannot tell which one is holding it back.
    if (m_accessibilityRecoveryPending || m_mailExtensionRestartRecoveryPending)
        blockers |= WhatsNewDeliveryBlocker::recoveryPending;
    if (m_env.application->hasModalWindow())
        blockers |= WhatsNewDeliveryBlocker::modalWindow;
    return blockers;
}

// Works the decision out afresh on each call. Blocked with n attempts left allows n more checks
// one second apart: with 2 left it checks again at 2 - 1 = 1 and then at 0, where a further block
// ends the retries.
void AppDelegate::presentPendingWhatsNewWhenReady(const QString& currentBuild, int attemptsRemaining)
{
    const WhatsNewDecision decision =
        m_env.whatsNew->automaticDecision(currentBuild, m_env.settings->hasCompletedOnboarding(), whatsNewBlockers());
    switch (decision.kind) {
    case WhatsNewDecision::Kind::ready:
        // A second gate after the decision. When it refuses, the chain ends here without a retry.
        if (m_env.whatsNew->shouldBeginAutomaticPresentation(currentBuild)) {
            presentWhatsNewWindow(decision.pendingPreviousBuild);
            markWhatsNewPresentedWhenVisible(currentBuild);
        }
        return;
    case WhatsNewDecision::Kind::blocked:
        if (attemptsRemaining < 1)
            return;
        // The build is captured by value because the reference parameter may be gone by the time
        // the timer fires.
        after(whatsNewRetryInterval,
              [this, currentBuild, attemptsRemaining] { presentPendingWhatsNewWhenReady(currentBuild, attemptsRemaining - 1); });
        return;
    case WhatsNewDecision::Kind::nothing:
        return;
    }
}

// The in-flight latch keeps repeated requests from bringing the window forward twice. A visible
// window is reused without preparing it again, so previousBuild matters only when it is not yet
// showing.
void AppDelegate::presentWhatsNewWindow(const std::optional<QString>& previousBuild)
{
    AppWindow* window = m_env.windows->window(ControllerWindow::whatsNew);
    if (window && window->isVisible()) {
        adoptWindow(*window);
        if (window->isKeyWindow()) {
            window->orderFrontRegardless();
        } else if (!m_whatsNewPresentationInFlight) {
            m_whatsNewPresentationInFlight = true;
            bringForward(*window);
            clearWhatsNewPresentationLatch();
        }
        return;
    }
    if (m_whatsNewPresentationInFlight)
        return; // a presentation is on its way
    m_env.windows->prepareWhatsNew(previousBuild);
    // Looked up again because the pointer fetched before the preparation may be null or out of
    // date.
    window = m_env.windows->window(ControllerWindow::whatsNew);
    if (!window)
        return;
    adoptWindow(*window);
    m_whatsNewPresentationInFlight = true;
    bringForward(*window);
    clearWhatsNewPresentationLatch();
}

// A request by the user skips the automatic decision and its blockers, but still marks the build
// as presented, so it also settles a pending automatic presentation.
void AppDelegate::openWhatsNew()
{
    presentWhatsNewWindow(m_env.defaults->string(WhatsNewDelivery::pendingPreviousBuildKey));
    markWhatsNewPresentedWhenVisible(WhatsNewDelivery::releaseBuild);
}

void AppDelegate::clearWhatsNewPresentationLatch()
{
    // Runs on time alone, whether or not the window appeared. The latch is set only while clear,
    // so no two of these timers overlap.
    after(whatsNewLatchLifetime, [this] { m_whatsNewPresentationInFlight = false; });
}

void AppDelegate::markWhatsNewPresentedWhenVisible(const QString& build)
{
    // Queued behind the bring-forward step that orders the window front.
    after(std::chrono::milliseconds(0), [this, build] {
        AppWindow* window = m_env.windows->window(ControllerWindow::whatsNew);
        if (!window || !window->isVisible())
            return; // still pending: the next chance presents it
        // Both keys change only once the window is seen to be visible; writing them earlier would
        // lose the notice if the window never came up.
        m_env.defaults->setString(WhatsNewDelivery::lastPresentedBuildKey, build);
        m_env.defaults->remove(WhatsNewDelivery::pendingPreviousBuildKey);
    });
}

QCoro::Task<> AppDelegate::checkAccessibilityAfterUpgrade(bool upgraded)
{
    // The delegate may be destroyed while the coroutine is suspended, so members are touched only
    // after this pointer is checked. The local shared pointer keeps the trust check alive across
    // the wait.
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<AccessibilityTrustCheck> trust = m_env.accessibility;
    const bool trustedNow = co_await trust->isTrusted();
    if (!self)
        co_return;
    DefaultsStore& defaults = *m_env.defaults;
    // Read before the next line overwrites it, or the loss of a permission could not be noticed.
    // The new value is stored even without an upgrade, as the baseline for the next launch.
    const bool trustedBefore = defaults.boolean(lastSeenAccessibilityTrustedKey);
    defaults.setBool(lastSeenAccessibilityTrustedKey, trustedNow);
    if (!upgraded || trustedNow)
        co_return;
    if (trustedBefore) {
        // Set now rather than when the alert opens, so what's new is already held back during the
        // 1.6 s delay.
        m_accessibilityRecoveryPending = true;
        after(accessibilityRecoveryDelay, [this] { showAccessibilityUpgradeRecoveryWhenReady(presentationAttempts); });
    } else if (m_env.settings->hasCompletedOnboarding()) {
        // The permission was not on record as granted, so this case gets a second look after 8 s
        // before any alert.
        m_accessibilityRecoveryPending = true;
        after(accessibilityRecheckDelay, [this] { recheckAccessibilityAfterUpgrade(); });
    }
}

QCoro::Task<> AppDelegate::recheckAccessibilityAfterUpgrade()
{
    QPointer<AppDelegate> self(this);
    const std::shared_ptr<AccessibilityTrustCheck> trust = m_env.accessibility;
    const bool trusted = co_await trust->isTrusted();
    if (!self)
        co_return;
    // Clearing the flag lets a waiting what's-new presentation through.
    if (trusted)
        m_accessibilityRecoveryPending = false;
    else
        showAccessibilityUpgradeRecoveryWhenReady(presentationAttempts);
}

// Starting with 120 attempts at 500 ms, it waits about 60 s for the way to clear.
void AppDelegate::showAccessibilityUpgradeRecoveryWhenReady(int attemptsRemaining)
{
    if (!m_accessibilityRecoveryPending)
        return; // settled meanwhile
    if (!recoveryOrModalPending()) {
        showAccessibilityUpgradeRecoveryAlert();
        return;
    }
    // Giving up leaves the flag set: what's new keeps waiting for the rest of this run.
    if (attemptsRemaining < 1)
        return;
    after(presentationRetryInterval,
          [this, attemptsRemaining] { showAccessibilityUpgradeRecoveryWhenReady(attemptsRemaining - 1); });
}

void AppDelegate::showAccessibilityUpgradeRecoveryAlert()
{
    const int answer = runAlert({AlertSpec::Style::warning, QStringLiteral("ax.upgrade_recovery_title"),
                                 quorvane::tr("ax.upgrade_recovery_body"),
                                 {quorvane::tr("ax.upgrade_recovery_fix"), quorvane::tr("ax.upgrade_recovery_later")},
                                 /*activates=*/false});
    // Answer 0 is the first button, the fix; any other answer ends the recovery.
    if (answer != 0) {
        m_accessibilityRecoveryPending = false;
        return;
    }
    m_env.permissions->resetAccessibility();
    m_env.permissions->openSettingsPane(Permissions::accessibilityAnchor, Permissions::accessibilityAnchor);
    // The pending flag stays set until the second step is answered, so what's new cannot come up
    // between the two alerts.
    after(accessibilityStep2Delay, [this] { showAccessibilityUpgradeRecoveryStep2(); });
}

void AppDelegate::showAccessibilityUpgradeRecoveryStep2()
{
    const int answer =
        runAlert({AlertSpec::Style::warning, QStringLiteral("ax.upgrade_recovery_step2_title"),
                  quorvane::tr("ax.upgrade_recovery_step2_body"),
                  {quorvane::tr("ax.upgrade_recovery_relaunch"), quorvane::tr("ax.upgrade_recovery_skip")},
                  /*activates=*/false});
    // Cleared after either answer, and only once the alert has returned, so what's new stays
    // blocked while it is open.
    m_accessibilityRecoveryPending = false;
    if (answer == 0)
        m_env.permissions->relaunch();
}

} // namespace quorvane
