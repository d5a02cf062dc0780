#pragma once

// The App tab's own state as the tab is built: its three groups (behaviour, updates, setup)
// open, and whether the application starts at login, as the desktop's autostart entry says
// (there is no "waiting for approval" on Linux). Main thread.

#include <QObject>

#include <functional>

namespace quorvane {

struct BundleInfo;

// The updates group's version line: "<short version> (<build>)", with "1.0.0" and "?" for
// what the bundle does not state.
QString bundleVersionLine(const BundleInfo& bundle);

class AppPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool behaviorExpanded READ behaviorExpanded WRITE setBehaviorExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool updatesExpanded READ updatesExpanded WRITE setUpdatesExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool setupExpanded READ setupExpanded WRITE setSetupExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString bundleVersion READ bundleVersion CONSTANT)

public:
    // `loginItemEnabled` answers whether the autostart entry is in place (LoginItem::isEnabled
    // when not given); `bundle` is the running application's when not given.
    explicit AppPaneModel(std::function<bool()> loginItemEnabled = {}, QObject* parent = nullptr);
    AppPaneModel(std::function<bool()> loginItemEnabled, const BundleInfo& bundle, QObject* parent = nullptr);

    bool behaviorExpanded() const { return m_behaviorExpanded; }
    bool updatesExpanded() const { return m_updatesExpanded; }
    bool setupExpanded() const { return m_setupExpanded; }
    void setBehaviorExpanded(bool expanded);
    void setUpdatesExpanded(bool expanded);
    void setSetupExpanded(bool expanded);

    bool launchAtLogin() const { return m_launchAtLogin; }
    QString bundleVersion() const { return m_bundleVersion; }

Q_SIGNALS:
    void expandedChanged();
    void launchAtLoginChanged();

private:
    void setFlag(bool& flag, bool value);

    bool m_behaviorExpanded = true;
    bool m_updatesExpanded = true;
    bool m_setupExpanded = true;
    bool m_launchAtLogin = false;
    QString m_bundleVersion;
};

} // namespace quorvane
