#include "app/SystemServices.h"

#include "foundation/Log.h"
#include "mail/MailBridge.h"
#include "platform/axtrust/AxTrust.h"
#include "shell/GlobalHotkey.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QTimer>
#include <QWindow>

namespace quorvane {

void QtLaunchScheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    // A timer bound to the context is dropped with it.
    QTimer::singleShot(delay, context, std::move(step));
}

void QtApplicationControl::terminate()
{
    // Queued, so that it also ends an application whose event loop has not started yet.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool QtApplicationControl::hasModalWindow() const
{
    return QApplication::activeModalWidget() != nullptr || QGuiApplication::modalWindow() != nullptr;
}

void QtApplicationControl::activate()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            window->raise();
            window->requestActivate();
        }
    }
}

DBusMailLifecycle::DBusMailLifecycle(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{
}

void DBusMailLifecycle::observe(std::function<void(Change)> changed)
{
    m_watcher = std::make_unique<QDBusServiceWatcher>(
        m_service, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [changed](const QString&) { changed(Change::terminated); });
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [changed](const QString&) { changed(Change::launched); });
}

std::optional<std::int32_t> DBusMailLifecycle::runningMailPid()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return std::nullopt;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(m_service);
    if (!pid.isValid())
        return std::nullopt;
    return std::int32_t(pid.value());
}

void LoggingLaunchServices::installServicesProvider()
{
    logLine(QStringLiteral("services for other programs: not available yet"));
}
void LoggingLaunchServices::installCrashReporter()
{
    logLine(QStringLiteral("crash reporter: not available yet"));
}
void LoggingLaunchServices::installComposeActionRouter()
{
    logLine(QStringLiteral("compose-window requests: not served yet"));
}
void LoggingLaunchServices::syncToExtension()
{
    logLine(QStringLiteral("compose plug-in values: not published yet"));
}
void LoggingLaunchServices::refreshRemoteConfigIfStale()
{
    logLine(QStringLiteral("remote configuration: not fetched yet"));
}
void LoggingLaunchServices::startTelemetry()
{
    logLine(QStringLiteral("usage events: not recorded yet"));
}
void LoggingLaunchServices::recordTelemetry(const TelemetryEvent&) {}

void LoggingLaunchPresentations::showMailExtensionRestartRecoveryAlert()
{
    logLine(QStringLiteral("the mail program would be offered a restart"));
}
void LoggingLaunchPresentations::startUpdaterWhenMailRecoveryAllows()
{
    logLine(QStringLiteral("updates: no updater yet"));
}
void LoggingLaunchPresentations::showAccessibilityUpgradeRecoveryWhenReady(int)
{
    logLine(QStringLiteral("the accessibility permission was lost with the upgrade; its recovery would open"));
}
void LoggingLaunchPresentations::presentPendingWhatsNewWhenReady(const QString& currentBuild, int)
{
    logLine(QStringLiteral("what's new in build %1 would open").arg(currentBuild));
}
void LoggingLaunchPresentations::presentOnboardingWhenLaunchRecoveryAllows()
{
    logLine(QStringLiteral("onboarding would open"));
}
void LoggingLaunchPresentations::mailApplicationLifecycleChanged(MailLifecycle::Change change)
{
    logLine(change == MailLifecycle::Change::launched ? QStringLiteral("the mail program started")
                                                      : QStringLiteral("the mail program stopped"));
}

namespace {
void notYet(const char* command)
{
    logLine(QStringLiteral("%1: not available yet").arg(QLatin1String(command)));
}
} // namespace

void LoggingApplicationCommands::openWorkspace()
{
    notYet("workspace");
}
void LoggingApplicationCommands::markSpam()
{
    notYet("mark as spam");
}
void LoggingApplicationCommands::createSpamRule()
{
    notYet("spam rule");
}
void LoggingApplicationCommands::openSettings()
{
    notYet("settings window");
}
void LoggingApplicationCommands::requestMailAccess()
{
    notYet("mail access request");
}
void LoggingApplicationCommands::diagnoseMail()
{
    notYet("mail diagnostics");
}
void LoggingApplicationCommands::checkForUpdates()
{
    notYet("update check");
}
void LoggingApplicationCommands::openWhatsNew()
{
    notYet("what's new");
}
void LoggingApplicationCommands::openHelp()
{
    notYet("help");
}
void LoggingApplicationCommands::showAbout()
{
    notYet("about window");
}

bool GlobalHotkeyRegistry::registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action)
{
    const bool registered = GlobalHotkey::shared().registerKey(id, keyCode, modifiers, std::move(action));
    if (!registered)
        sayWhenUnavailable();
    return registered;
}

bool GlobalHotkeyRegistry::unregisterKey(quint32 id)
{
    return GlobalHotkey::shared().unregisterKey(id);
}

void GlobalHotkeyRegistry::registerMyActionSlots(const std::map<int, Action>& bindings)
{
    GlobalHotkey::shared().registerMyActionSlots(bindings);
    if (!bindings.empty() && !GlobalHotkey::shared().unavailableMyActionSlots().empty())
        sayWhenUnavailable();
}

void GlobalHotkeyRegistry::unregisterAll()
{
    GlobalHotkey::shared().unregisterAll();
}

void GlobalHotkeyRegistry::sayWhenUnavailable()
{
    if (m_said || GlobalHotkey::shared().isAvailable())
        return;
    m_said = true;
    logLine(GlobalHotkey::unavailableExplanation());
}

bool MailHostAccessibilityTrust::isTrusted()
{
    return AxTrust::shared()->trusted(false);
}

bool probeMailAutomation(std::chrono::seconds budget)
{
    // The mail host answers its "echo" family for probes; the request passes its consent
    // check like any other.
    const MailScript probe{QStringLiteral("tell application \"Mail\" to count windows"), QStringLiteral("echo"),
                           nlohmann::json{{"text", "0"}}};
    try {
        MailBridge::runScript(probe, double(budget.count()));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace quorvane
