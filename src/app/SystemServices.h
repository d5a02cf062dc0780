#pragma once

// The running application's implementations of the seams, and the stand-ins that hold the
// place of services still to come: those do nothing but say in the log what would happen.

#include "app/Seams.h"
#include "platform/MailHostBus.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>

namespace quorvane {

class QtLaunchScheduler final : public LaunchScheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override;
};

class QtApplicationControl final : public ApplicationControl {
public:
    void terminate() override;
    bool hasModalWindow() const override;
    void activate() override;
};

// The mail program is the mail host, running while it owns its name on the session bus.
class DBusMailLifecycle final : public QObject, public MailLifecycle {
    Q_OBJECT

public:
    explicit DBusMailLifecycle(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QString service = mailhostbus::service, QObject* parent = nullptr);
    void observe(std::function<void(Change)> changed) override;
    std::optional<std::int32_t> runningMailPid() override;

private:
    QDBusConnection m_bus;
    QString m_service;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

// Until reply templates can be saved: none.
class EmptyTemplateSource final : public TemplateSource {
public:
    QList<MyActionTemplate> templates() const override { return {}; }
    bool hasPendingSave() const override { return false; }
    void save() override {}
};

class LoggingLaunchServices final : public LaunchServices {
public:
    void installServicesProvider() override;
    void installCrashReporter() override;
    void installComposeActionRouter() override;
    void syncToExtension() override;
    void refreshRemoteConfigIfStale() override;
    void startTelemetry() override;
    void recordTelemetry(const TelemetryEvent& event) override;
};

class LoggingLaunchPresentations final : public LaunchPresentations {
public:
    void showMailExtensionRestartRecoveryAlert() override;
    void startUpdaterWhenMailRecoveryAllows() override;
    void showAccessibilityUpgradeRecoveryWhenReady(int attemptsRemaining) override;
    void presentPendingWhatsNewWhenReady(const QString& currentBuild, int attemptsRemaining) override;
    void presentOnboardingWhenLaunchRecoveryAllows() override;
    void mailApplicationLifecycleChanged(MailLifecycle::Change change) override;
};

class LoggingApplicationCommands final : public ApplicationCommands {
public:
    void openWorkspace() override;
    void markSpam() override;
    void createSpamRule() override;
    void openSettings() override;
    void requestMailAccess() override;
    void diagnoseMail() override;
    void checkForUpdates() override;
    void openWhatsNew() override;
    void openHelp() override;
    void showAbout() override;
};

// Until upgrades are announced: nothing to present, nothing to restart.
class NoWhatsNewDelivery final : public WhatsNewDelivery {
public:
    void registerLaunch(const std::optional<QString>&, const QString&) override {}
    WhatsNewDecision automaticDecision(const QString&, bool, int) override { return {}; }
};

class NoMailExtensionRestart final : public MailExtensionRestartBookkeeping {
public:
    bool registerLaunch(const std::optional<QString>&, const QString&, std::optional<std::int32_t>,
                        const QDateTime&) override
    {
        return false;
    }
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
    bool isTrusted() override;
};

// The harmless request that tells whether the mail program may be automated: it starts the
// mail program when needed and lets it ask the user.
bool probeMailAutomation(std::chrono::seconds budget);

} // namespace quorvane
