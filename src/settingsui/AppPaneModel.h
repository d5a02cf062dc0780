#pragma once

// The App tab's own state: its three groups (behaviour, updates, setup), open at first; the
// behaviour rows that are not plain settings (launch at login, as the desktop's autostart
// entry says; the simple panel, whose setting may still be absent); and the updates group's
// model. Main thread.

#include <QObject>

#include <functional>

namespace quorvane {

class AppSettings;
class Updater;
class UpdatesPaneModel;
struct BundleInfo;

// The updates group's version line: "<short version> (<build>)", with "1.0.0" and "?" for
// what the bundle does not state.
QString bundleVersionLine(const BundleInfo& bundle);

class AppPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool behaviorExpanded READ behaviorExpanded WRITE setBehaviorExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool updatesExpanded READ updatesExpanded WRITE setUpdatesExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool setupExpanded READ setupExpanded WRITE setSetupExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool simplePanel READ simplePanel WRITE setSimplePanel NOTIFY simplePanelChanged)
    Q_PROPERTY(QString bundleVersion READ bundleVersion CONSTANT)
    Q_PROPERTY(QObject* updatesPane READ updatesPaneObject CONSTANT)

public:
    struct Environment {
        // Whether the autostart entry is in place.
        std::function<bool()> loginItemEnabled;
        // Asks for the entry on or off; answers whether it is on afterwards.
        std::function<bool(bool)> setLoginItemEnabled;
        // The application's updater, not owned; may be null.
        Updater* updater = nullptr;

        // The desktop's login item, no updater (the application gives its own).
        static Environment system();
    };

    AppPaneModel(AppSettings& settings, Environment environment, QObject* parent = nullptr);
    AppPaneModel(AppSettings& settings, Environment environment, const BundleInfo& bundle, QObject* parent = nullptr);
    ~AppPaneModel() override;

    bool behaviorExpanded() const { return m_behaviorExpanded; }
    bool updatesExpanded() const { return m_updatesExpanded; }
    bool setupExpanded() const { return m_setupExpanded; }
    void setBehaviorExpanded(bool expanded);
    void setUpdatesExpanded(bool expanded);
    void setSetupExpanded(bool expanded);

    // What the desktop reported last; after a switch, what it reports then, not what was asked.
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool enabled);
    // The row came on screen: read the desktop's entry again.
    Q_INVOKABLE void refreshLaunchAtLogin();

    // The stored choice, else the layout the panel chose at launch.
    bool simplePanel() const;
    // Always stores a value: the setting never goes back to absent.
    void setSimplePanel(bool simple);

    QString bundleVersion() const;
    UpdatesPaneModel& updatesPane() const { return *m_updates; }

Q_SIGNALS:
    void expandedChanged();
    void launchAtLoginChanged();
    void simplePanelChanged();

private:
    void setFlag(bool& flag, bool value);
    QObject* updatesPaneObject() const;

    AppSettings& m_settings;
    Environment m_env;
    bool m_behaviorExpanded = true;
    bool m_updatesExpanded = true;
    bool m_setupExpanded = true;
    bool m_launchAtLogin = false;
    UpdatesPaneModel* m_updates;
};

} // namespace quorvane
