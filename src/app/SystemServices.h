#pragma once

// The running application's implementations of the seams, and the stand-ins that hold the
// place of services still to come: what the user asks of those says on screen that it is not
// built yet; what start-up asks of them is only noted in the log.

#include "app/Seams.h"
#include "compose/DraftActions.h"
#include "compose/MailboxActions.h"
#include "platform/MailHostBus.h"
#include "shell/FolderChooser.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <map>
#include <memory>

namespace quorvane {

class StyleIndexer;

class QtLaunchScheduler final : public LaunchScheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override;
};

// The application on a Linux desktop. Its policy needs no call of its own: a watched window
// has a taskbar entry while it is shown, the floating panel never has one.
class QtApplicationControl final : public ApplicationControl {
public:
    void terminate() override;
    bool hasModalWindow() const override;
    void activate() override;
    void setActivationPolicy(ActivationPolicy) override {}
    void copyToPasteboard(const QString& text) override;
};

// The mail program is the mail host, running while it owns its name on the session bus; it
// quits when asked over the bus and is started again from the program and arguments it
// was started with.
class DBusMailLifecycle final : public QObject, public MailLifecycle {
    Q_OBJECT

public:
    explicit DBusMailLifecycle(QDBusConnection bus = QDBusConnection::sessionBus(),
                               std::shared_ptr<Workspace> workspace = nullptr, QObject* parent = nullptr);
    void observe(std::function<void(Change)> changed) override;
    QCoro::Task<QList<RunningMail>> runningMail() override;
    QCoro::Task<> activate(std::int32_t pid) override;
    QCoro::Task<bool> requestQuit(std::int32_t pid) override;
    ApplicationLocation defaultLocation() override;
    void open(const ApplicationLocation& location, std::function<void(std::optional<QString> error)> completion) override;

    // The program and arguments a process was started with (from /proc); nothing when the
    // process is gone or cannot be read.
    static std::optional<ApplicationLocation> processLocation(qint64 pid);

private:
    QDBusConnection m_bus;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

// The crash reporter, the remote configuration, usage telemetry, the compose-window
// requests, the plug-in's store and the text services other programs reach over the
// session bus are the process's own shared services.
class SystemLaunchServices final : public LaunchServices {
public:
    void installServicesProvider() override;
    void installCrashReporter() override;
    void installComposeActionRouter() override;
    void installFollowUps() override;
    void syncToExtension() override;
    void refreshRemoteConfigIfStale() override;
    void startTelemetry() override;
    void recordTelemetry(const TelemetryEvent& event) override;
};

// The windows of parts still to come: each a plain window saying that its part is not built
// yet, made on first use. The log notes a placeholder when it is really shown.
class PlaceholderWindowControllers final : public WindowControllers {
public:
    PlaceholderWindowControllers();
    ~PlaceholderWindowControllers() override;
    AppWindow* window(ControllerWindow which) override;
    void showWindow(ControllerWindow which) override;
    void fitInboxResetToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight) override;
    void prepareInboxResetForPresentation() override;
    void prepareWhatsNew(const std::optional<QString>& previousBuild) override;

private:
    std::map<ControllerWindow, std::unique_ptr<AppWindow>> m_windows;
};

// The mailbox commands on the selected message, asking and reporting through the
// application's alerts. Follow-ups are not kept yet, so there is nothing to advance.
class SystemProductActions final : public ProductActions {
public:
    explicit SystemProductActions(std::shared_ptr<AlertPresenter> alerts);
    QCoro::Task<> markSelectionAsSpam() override;
    QCoro::Task<> createSpamRuleFromSelection() override;
    void advanceOverdueFollowUps(const QDateTime& now) override;

private:
    Actions::MailboxActionServices mailboxServices() const;
    std::shared_ptr<AlertPresenter> m_alerts;
};

// Style learning by the style indexer (the shared one unless another is given, which must
// outlive this). Its failures reach the launcher with their localized descriptions. The
// status setters write the shared style status that every view observes.
class SentMailStyleIndexing final : public StyleIndexing {
public:
    explicit SentMailStyleIndexing(StyleIndexer* indexer = nullptr);
    QCoro::Task<bool> reindex(int limitPerAccount, bool replacingProfiles, CancellationToken token) override;
    QCoro::Task<> reloadConversationMemory() override;
    void setRunning(bool running) override;
    void setLastError(const std::optional<QString>& error) override;
    void setStatusText(const QString& text) override;
    void setStatusColor(StatusColor color) override;
    QString currentStatusText() const override;
    StatusColor currentStatusColor() const override;

private:
    StyleIndexer* m_indexer;
};

// Mail automation through the script runner, the permissions and their watcher.
class SystemMailAccess final : public MailAccess {
public:
    QString runScript(const MailScript& script, std::chrono::seconds budget) override;
    bool isMailRunning() override;
    void resetAutomation() override;
    bool ensureMailAutomation(bool prompt) override;
    void setMailAutomation(bool allowed) override;
};

class SystemPermissionActions final : public PermissionActions {
public:
    void resetAccessibility() override;
    void openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor) override;
    void relaunch() override;
};

// Alerts as message boxes.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override;
};

// The desktop's folder dialog.
class FileDialogFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& title, const QString& start) override;
};

// The desktop's system-wide hotkeys (GlobalHotkey). Where the session has none, the log
// says so once, in the words the user sees elsewhere.
class GlobalHotkeyRegistry final : public HotkeyRegistry {
public:
    bool registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action) override;
    bool unregisterKey(quint32 id) override;
    void registerMyActionSlots(const std::map<int, Action>& bindings) override;
    void unregisterAll() override;

private:
    void sayWhenUnavailable();
    bool m_said = false;
};

// The mail program's answer about this process's accessibility trust, without prompting.
class MailHostAccessibilityTrust final : public AccessibilityTrustCheck {
public:
    QCoro::Task<bool> isTrusted() override;
};

// The harmless request that tells whether the mail program may be automated: it starts the
// mail program when needed and lets it ask the user.
bool probeMailAutomation(std::chrono::seconds budget);

} // namespace quorvane
