// The program entry of the assistant: a tray application with one instance per session.
//
// Environment:
//   QUORVANE_SECRET_STORE=memory  keeps API keys in memory for this run instead of the
//                                 desktop keyring (tests and throw-away sessions).

#include "app/AppDelegate.h"
#include "app/DBusInstanceRegistry.h"
#include "app/SystemServices.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SecretStore.h"
#include "platform/notifier/DesktopNotifier.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"
#include "shell/RelaunchHandoff.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM (a session ending, `kill`) and SIGINT quit the application the ordinary way, so
// that it saves what is pending and releases its hotkeys.
void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setDesktopFileName(QStringLiteral("ai.quorvane.app"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::installTranslations();
    quitOnTerminationSignals(app);

    if (qEnvironmentVariable("QUORVANE_SECRET_STORE") == QLatin1String("memory"))
        quorvane::SecretStore::setShared(std::make_shared<quorvane::InMemorySecretStore>());

    // Services the lower layers reach through process-wide hooks.
    static quorvane::DesktopNotifier notifier;
    quorvane::setDefaultNotifier(&notifier);
    quorvane::Permissions::setMailProbe(&quorvane::probeMailAutomation);

    // A relaunch hands over the id of the instance it replaces: that one must be gone before
    // this one looks for other instances.
    if (!quorvane::RelaunchHandoff::awaitReplacedProcess(QCoreApplication::arguments()))
        quorvane::logLine(QStringLiteral("the instance being replaced is still running"));

    quorvane::AppEnvironment environment = quorvane::AppEnvironment::system();
    auto* registry = dynamic_cast<quorvane::DBusInstanceRegistry*>(environment.instances.get());
    auto application = environment.application;
    // The settings report a change of provider as a usage event.
    environment.settings->setTelemetryRecorder([services = environment.services](const quorvane::TelemetryEvent& event) {
        services->recordTelemetry(event);
    });
    quorvane::AppDelegate delegate(std::move(environment));

    // A later launch asks this one to come forward.
    if (registry) {
        QObject::connect(registry, &quorvane::DBusInstanceRegistry::activationRequested, &delegate, [&delegate, application] {
            application->activate();
            delegate.applicationDidBecomeActive();
        });
    }
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
