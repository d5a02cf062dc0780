/*
 * Passes onboarding's requests to the application delegate, looked up anew for each call, and
 * reaches the updater through the delegate's environment.
 */
#include "app/DelegateOnboardingHost.h"

#include "app/AppDelegate.h"

namespace quorvane {

void DelegateOnboardingHost::showMenubarHint()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->showMenubarHintPopover();
}

void DelegateOnboardingHost::reindex()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->reindex();
}

void DelegateOnboardingHost::openSettings(SettingsTab tab)
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->openSettings(tab);
}

void DelegateOnboardingHost::startUpdater()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->environment().updater->start();
}

void DelegateOnboardingHost::showPanelWithCue(const QString& cue, bool persistInRecents, bool asReply)
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate)
        return;
    // ensurePanel() rather than panel(), because onboarding may be the first to need one. The cue
    // goes in before the panel is shown, so it is already there when the panel appears.
    FloatingPanelHost& panel = delegate->ensurePanel();
    panel.useExternalCue(cue, persistInRecents, asReply);
    panel.showWithCues();
}

} // namespace quorvane
