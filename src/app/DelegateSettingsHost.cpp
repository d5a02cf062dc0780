/*
 * Passes the settings window's requests to the application delegate, looked up anew for each call.
 * Most are plain forwards; showing onboarding also works directly on the environment's application
 * and windows.
 */
#include "app/DelegateSettingsHost.h"

#include "app/AppDelegate.h"

namespace quorvane {

void DelegateSettingsHost::reindex()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->reindex();
}

void DelegateSettingsHost::cancelReindex()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->cancelReindex();
}

bool DelegateSettingsHost::isReindexing() const
{
    const AppDelegate* delegate = AppDelegate::shared();
    // With no delegate there is no reindex either, so the answer is false.
    return delegate && delegate->reindexInProgress();
}

void DelegateSettingsHost::showOnboarding()
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate)
        return;
    const AppEnvironment& env = delegate->environment();
    env.application->activate();
    // The window is shown before it is looked up below. That lookup can give null, as can the main
    // menu, and then the menu step is skipped.
    env.windows->showWindow(ControllerWindow::onboarding);
    // Shown again from settings, it carries the main menu as at launch.
    if (AppWindow* window = env.windows->window(ControllerWindow::onboarding); window && delegate->mainMenu())
        window->showMainMenu(*delegate->mainMenu());
}

void DelegateSettingsHost::relaunch()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->environment().permissions->relaunch();
}

void DelegateSettingsHost::checkForUpdates()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->checkForUpdates();
}

} // namespace quorvane
