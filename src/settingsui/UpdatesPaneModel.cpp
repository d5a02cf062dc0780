/*
 * Mirrors two updater switches for a settings view. Flipping one stores the value here, passes it
 * to the updater if there is one, and announces it; refresh() goes the other way and copies the
 * updater's values in.
 */
#include "settingsui/UpdatesPaneModel.h"

#include "platform/updater/Updater.h"
#include "settingsui/SettingsHost.h"

namespace quorvane {

UpdatesPaneModel::UpdatesPaneModel(Updater* updater, QString bundleVersion, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_bundleVersion(std::move(bundleVersion))
{
}

void UpdatesPaneModel::setAutoCheck(bool on)
{
    m_autoCheck = on;
    if (m_updater)
        m_updater->setAutomaticallyChecksForUpdates(on);
    // Announced even when unchanged, so a switch the user flipped shows the stored value.
    Q_EMIT mirrorsChanged();
}

void UpdatesPaneModel::setAutoInstall(bool on)
{
    m_autoInstall = on;
    if (m_updater)
        m_updater->setAutomaticallyDownloadsUpdates(on);
    Q_EMIT mirrorsChanged();
}

// Assigns the members directly, because going through the setters would write the values straight
// back to the updater.
void UpdatesPaneModel::refresh()
{
    if (!m_updater)
        return;
    m_autoCheck = m_updater->automaticallyChecksForUpdates();
    m_autoInstall = m_updater->automaticallyDownloadsUpdates();
    Q_EMIT mirrorsChanged();
}

// Goes through SettingsHost, not m_updater, so it does not depend on this model having an updater.
void UpdatesPaneModel::checkNow()
{
    SettingsHost::requestUpdateCheck();
}

} // namespace quorvane
