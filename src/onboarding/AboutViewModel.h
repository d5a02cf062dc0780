#pragma once

// What the About window shows: whether there is an application icon, the version line from
// the bundle's values, and the pill naming the active provider, which follows a change of
// the setting at once. Main thread.

#include "foundation/BundleInfo.h"

#include <QObject>
#include <QString>

namespace quorvane {

class AppSettings;

class AboutViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasIcon READ hasIcon CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString providerKind READ providerKind NOTIFY providerChanged)
    Q_PROPERTY(QString poweredByText READ poweredByText NOTIFY providerChanged)
    Q_PROPERTY(bool onDevice READ onDevice NOTIFY providerChanged)

public:
    AboutViewModel(AppSettings& settings, BundleInfo bundle, bool hasIcon, QObject* parent = nullptr);

    bool hasIcon() const { return m_hasIcon; }
    // "about.version_format" with the version and the build ("" for a missing one).
    QString versionText() const;
    // The active provider's raw value, for its logo.
    QString providerKind() const;
    QString poweredByText() const;
    // The active provider runs on this machine without a key of ours: the brand pill.
    bool onDevice() const;

Q_SIGNALS:
    void providerChanged();

private:
    AppSettings& m_settings;
    BundleInfo m_bundle;
    bool m_hasIcon;
};

} // namespace quorvane
