#pragma once

#include "mailhost/core/ComposeFamilies.h"
#include "mailhost/core/Compose.h"
#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/HostConfig.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <functional>

namespace quorvane::mailhost {

class AxTree;
class ComposePlugins;
class ComposeWindow;
class KeyInjector;
class MailStore;
class MainWindow;
class PrivacySettingsWindow;
class ScriptEndpoint;
class SelectionModel;
class WindowRegistry;

// The running mail host: store, selection, windows, accessibility tree, keys,
// consent and the script endpoint, all owned here and driven from the main thread.
class Host : public QObject {
    Q_OBJECT
public:
    Host(const HostConfig& config, const QString& dataDir, QObject* parent = nullptr);
    ~Host() override;

    MailStore* store() const { return m_store; }
    SelectionModel* selection() const { return m_selection; }
    ConsentStore* consent() const { return m_consent; }
    ConsentGate* consentGate() const { return m_gate; }
    ScriptEndpoint* scripts() const { return m_scripts; }
    WindowRegistry* windows() const { return m_windows; }
    AxTree* accessibility() const { return m_ax; }
    KeyInjector* keys() const { return m_keys; }
    MainWindow* mainWindow() const { return m_main; }
    ComposePlugins* plugins() const { return m_plugins; }

    // Loads the compose plug-ins of a folder; every compose window opened later gets them.
    void loadPlugins(const QString& folder);

    // Shows the viewer and starts indexing.
    void start();

    // A reply window; without `activate` it opens behind the window the user works in.
    ComposeWindow* openReply(qint64 id, bool replyAll, QString* error = nullptr, bool activate = true);
    ComposeWindow* openNewMessage(const QStringList& to, const QString& subject, const QString& body,
                                  const QString& accountId = {});
    QList<ComposeWindow*> composeWindows() const;

    // Quits the way a user does: closes every window (compose windows with changes ask
    // first) and ends once none is left. False, doing nothing, while a modal question is up.
    bool requestQuit();

    // Writes every compose window holding changes into its account's Drafts (replacing the
    // window's earlier draft, as Save Draft does) on a thread of its own. A message whose
    // draft cannot be written by `deadline` (no Drafts, no room, no time) is kept as a file
    // in the data folder and reopened at the next start. `done` runs on the main thread
    // once every window is handled.
    void saveChangedCompose(QDeadlineTimer deadline, std::function<void()> done = {});
    // The end of the host on a signal: what compose windows hold is kept as above, then the
    // host ends, all within kEndBound.
    void endSession(int signal);
    // A desktop logout: what compose windows hold is kept before the session goes on; the
    // windows stay open (the logout may yet be cancelled).
    void saveForLogout();
    // Reopens what compose windows held when the host last ended without saving it.
    void reopenRecovered();
    static constexpr std::chrono::milliseconds kEndBound{2800};

    // Asks the user in a window of the host (used unless a test installs its own).
    void useWindowPrompts();

    // Shows the privacy settings on the pane of a service ("automation", "accessibility"),
    // creating the window on first use.
    PrivacySettingsWindow* showPrivacySettings(const QString& service);

private:
    ComposeWindowAccess composeWindowAccess();
    ComposeWindow* openCompose(const ComposeContent& content, bool activate = true);

    MailStore* m_store;
    SelectionModel* m_selection;
    ConsentStore* m_consent;
    ConsentGate* m_gate;
    ScriptEndpoint* m_scripts;
    WindowRegistry* m_windows;
    AxTree* m_ax;
    KeyInjector* m_keys;
    MainWindow* m_main;
    ComposePlugins* m_plugins;
    QPointer<PrivacySettingsWindow> m_privacy;
    QList<QPointer<ComposeWindow>> m_compose;
    QString m_dataDir;
    QPointer<QThread> m_saver;
    QList<std::function<void()>> m_afterSave; // what waits for the save under way
    bool m_ending = false;
};

} // namespace quorvane::mailhost
