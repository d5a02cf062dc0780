#include "settingsui/AppPaneModel.h"

#include "foundation/BundleInfo.h"
#include "shell/LoginItem.h"

namespace quorvane {

QString bundleVersionLine(const BundleInfo& bundle)
{
    return QStringLiteral("%1 (%2)").arg(bundle.shortVersion.value_or(QStringLiteral("1.0.0")),
                                         bundle.build.value_or(QStringLiteral("?")));
}

AppPaneModel::AppPaneModel(std::function<bool()> loginItemEnabled, QObject* parent)
    : AppPaneModel(std::move(loginItemEnabled), BundleInfo::main(), parent)
{
}

AppPaneModel::AppPaneModel(std::function<bool()> loginItemEnabled, const BundleInfo& bundle, QObject* parent)
    : QObject(parent)
    , m_launchAtLogin(loginItemEnabled ? loginItemEnabled() : LoginItem::isEnabled())
    , m_bundleVersion(bundleVersionLine(bundle))
{
}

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

} // namespace quorvane
