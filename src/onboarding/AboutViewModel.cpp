/*
 * Reads the active provider from the settings on each call and keeps no copy of it, while the
 * bundle's values are moved in once and stay fixed for the object's life.
 */
#include "onboarding/AboutViewModel.h"

#include "foundation/Localization.h"
#include "settings/AppSettings.h"

namespace quorvane {

AboutViewModel::AboutViewModel(AppSettings& settings, BundleInfo bundle, bool hasIcon, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_bundle(std::move(bundle))
    , m_hasIcon(hasIcon)
{
    // One signal serves the kind, the text and the on-device flag, as all three derive from the
    // active provider.
    connect(&m_settings, &AppSettings::activeProviderChanged, this, &AboutViewModel::providerChanged);
}

QString AboutViewModel::versionText() const
{
    return trFormat("about.version_format", m_bundle.shortVersion.value_or(QString()), m_bundle.build.value_or(QString()));
}

QString AboutViewModel::providerKind() const
{
    return rawValue(m_settings.activeProvider());
}

QString AboutViewModel::poweredByText() const
{
    return trFormat("about.powered_by", displayName(m_settings.activeProvider()));
}

bool AboutViewModel::onDevice() const
{
    return m_settings.activeProvider() == AIProviderKind::apple;
}

} // namespace quorvane
