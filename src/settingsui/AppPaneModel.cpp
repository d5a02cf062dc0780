/*
 * Backs the App tab with three view flags, a cached copy of the autostart state and a simple-panel
 * value read from the settings on each call. The autostart state is fetched at construction, after
 * a switch and on refresh, while changes to the panel setting arrive through a forwarded signal.
 */
#include "settingsui/AppPaneModel.h"

#include "foundation/BundleInfo.h"
#include "settings/AppSettings.h"
#include "settingsui/UpdatesPaneModel.h"
#include "shell/LoginItem.h"

namespace quorvane {

QString bundleVersionLine(const BundleInfo& bundle)
{
    // Both values are filled in one call. A short version of "2.1" without a build gives "2.1
    // (?)".
    return QStringLiteral("%1 (%2)").arg(bundle.shortVersion.value_or(QStringLiteral("1.0.0")),
                                         bundle.build.value_or(QStringLiteral("?")));
}

AppPaneModel::Environment AppPaneModel::Environment::system()
{
    return Environment{&LoginItem::isEnabled, &LoginItem::setEnabled, nullptr};
}

AppPaneModel::AppPaneModel(AppSettings& settings, Environment environment, QObject* parent)
    : AppPaneModel(settings, std::move(environment), BundleInfo::main(), parent)
{
}

// m_env is declared before m_updates, so it already holds the moved environment when its updater
// is read.
AppPaneModel::AppPaneModel(AppSettings& settings, Environment environment, const BundleInfo& bundle,
                           QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_env(std::move(environment))
    , m_updates(new UpdatesPaneModel(m_env.updater, bundleVersionLine(bundle), this))
{
    // Either function may be left empty by the caller; the gaps must be filled before the first
    // call below.
    if (!m_env.loginItemEnabled)
        m_env.loginItemEnabled = &LoginItem::isEnabled;
    if (!m_env.setLoginItemEnabled)
        m_env.setLoginItemEnabled = &LoginItem::setEnabled;
    m_launchAtLogin = m_env.loginItemEnabled();
    connect(&m_settings, &AppSettings::panelSimpleModeChanged, this, &AppPaneModel::simplePanelChanged);
}

AppPaneModel::~AppPaneModel() = default;

void AppPaneModel::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT expandedChanged();
}

void AppPaneModel::setBehaviorExpanded(bool expanded)
{
    setFlag(m_behaviorExpanded, expanded);
}

void AppPaneModel::setUpdatesExpanded(bool expanded)
{
    setFlag(m_updatesExpanded, expanded);
}

void AppPaneModel::setSetupExpanded(bool expanded)
{
    setFlag(m_setupExpanded, expanded);
}

void AppPaneModel::setLaunchAtLogin(bool enabled)
{
    // Writing the autostart entry is one small file in the user's folder.
    m_launchAtLogin = m_env.setLoginItemEnabled(enabled);
    // Announced even when unchanged: a refused switch springs back to the real state.
    Q_EMIT launchAtLoginChanged();
}

void AppPaneModel::refreshLaunchAtLogin()
{
    const bool enabled = m_env.loginItemEnabled();
    // Unlike the setter, this announces only a real change, as no switch is waiting to spring
    // back.
    if (enabled == m_launchAtLogin)
        return;
    m_launchAtLogin = enabled;
    Q_EMIT launchAtLoginChanged();
}

bool AppPaneModel::simplePanel() const
{
    // A stored false wins over a launch layout of true; only an absent setting falls through.
    return m_settings.panelSimpleMode().value_or(m_settings.panelSimpleModeAtLaunch());
}

void AppPaneModel::setSimplePanel(bool simple)
{
    m_settings.setPanelSimpleMode(simple);
    // Announced here as well as through the connected settings signal, so listeners may hear it
    // twice for one change.
    Q_EMIT simplePanelChanged();
}

QString AppPaneModel::bundleVersion() const
{
    return m_updates->bundleVersion();
}

QObject* AppPaneModel::updatesPaneObject() const
{
    return m_updates;
}

} // namespace quorvane
