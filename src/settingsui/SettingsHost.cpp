/*
 * Keeps one application-supplied host in a static slot and forwards static requests to it, so
 * callers such as the My Style model need no pointer to the application.
 */
#include "settingsui/SettingsHost.h"

namespace quorvane {

namespace {

// Main thread only, like every caller.
std::shared_ptr<SettingsHost>& slot()
{
    static std::shared_ptr<SettingsHost> host;
    return host;
}

} // namespace

std::shared_ptr<SettingsHost> SettingsHost::installed()
{
    return slot();
}

void SettingsHost::install(std::shared_ptr<SettingsHost> host)
{
    slot() = std::move(host);
}

void SettingsHost::requestReindex()
{
    // The local shared_ptr keeps the host alive through the call, even if install replaces it
    // meanwhile.
    if (const std::shared_ptr<SettingsHost> host = installed())
        host->reindex();
}

void SettingsHost::requestCancelReindex()
{
    if (const std::shared_ptr<SettingsHost> host = installed())
        host->cancelReindex();
}

bool SettingsHost::reindexRunning()
{
    const std::shared_ptr<SettingsHost> host = installed();
    // Without a host this is false, so MyStylePaneModel::stopReindex sends no cancel request.
    return host && host->isReindexing();
}

void SettingsHost::requestOnboarding()
{
    if (const std::shared_ptr<SettingsHost> host = installed())
        host->showOnboarding();
}

void SettingsHost::requestRelaunch()
{
    if (const std::shared_ptr<SettingsHost> host = installed())
        host->relaunch();
}

void SettingsHost::requestUpdateCheck()
{
    if (const std::shared_ptr<SettingsHost> host = installed())
        host->checkForUpdates();
}

} // namespace quorvane
