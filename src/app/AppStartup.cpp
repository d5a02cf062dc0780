#include "app/AppStartup.h"

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/DBusInstanceRegistry.h"
#include "app/SystemServices.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SecretStore.h"
#include "platform/notifier/DesktopNotifier.h"
#include "platform/notifier/StoreNoticeDelivery.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"
#include "shell/RelaunchHandoff.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <variant>

namespace quorvane {

struct AppStartup::Running {
    std::unique_ptr<AppDelegate> delegate;
};

AppStartup::AppStartup() = default;

AppStartup::~AppStartup()
{
    // The delegate goes while the process-wide services it reached are still in place.
    if (m_running)
        m_running->delegate.reset();
}

AppDelegate* AppStartup::delegate() const { return m_running ? m_running->delegate.get() : nullptr; }

std::optional<int> AppStartup::start(const QStringList& arguments, std::optional<ProviderOptionsIO> io)
{
    if (!io) {
        io = ProviderOptionsIO{
            .readKeyLine = &readKeyLineFromStandardInput,
            .storeKey = &storeKeyInKeyring,
            .say = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); },
        };
    }
    // A refused option ends the program before anything else is touched.
    const std::variant<ProviderOptions, QString> parsed = parseProviderOptions(arguments);
    if (const QString* refusal = std::get_if<QString>(&parsed)) {
        io->say(*refusal);
        return 2;
    }
    const ProviderOptions& options = std::get<ProviderOptions>(parsed);

    if (qEnvironmentVariable("QUORVANE_SECRET_STORE") == QLatin1String("memory"))
        SecretStore::setShared(std::make_shared<InMemorySecretStore>());

    // Services the lower layers reach through process-wide hooks.
    static DesktopNotifier notifier;
    setDefaultNotifier(&notifier);
    // A store file that had to be set aside at start is told once, not left to a log line:
    // damaged settings must not pass for a first start.
    static StoreNoticeDelivery storeNotices(notifier, [](std::function<void()> step) { postToMain(std::move(step)); });
    Permissions::setMailProbe(&probeMailAutomation);

    // A relaunch hands over the id of the instance it replaces: that one must be gone before
    // this one looks for other instances.
    if (!RelaunchHandoff::awaitReplacedProcess(arguments))
        logLine(QStringLiteral("the instance being replaced is still running"));

    // The options apply before start-up goes on, and only in the instance that stays (which
    // claims the bus name here).
    std::shared_ptr<DBusInstanceRegistry> instances;
    if (options.any()) {
        // The folders of the earlier product names move first: a setting written before
        // would make the data folder and keep the earlier one from moving in.
        AppDelegate::migrateLegacyAppDataIfNeeded();
        instances = std::make_shared<DBusInstanceRegistry>();
        if (!applyProviderOptions(options, AppSettings::shared(), *instances, *io))
            return 1;
    }

    AppEnvironment environment = AppEnvironment::system();
    if (instances)
        environment.instances = instances;
    environment.launchedInBackground = arguments.contains(QStringLiteral("--background"));
    auto* registry = dynamic_cast<DBusInstanceRegistry*>(environment.instances.get());
    auto application = environment.application;
    // The settings report a change of provider as a usage event.
    environment.settings->setTelemetryRecorder([services = environment.services](const TelemetryEvent& event) {
        services->recordTelemetry(event);
    });
    m_running = std::make_unique<Running>();
    m_running->delegate = std::make_unique<AppDelegate>(std::move(environment));
    AppDelegate* delegate = m_running->delegate.get();

    // A later launch asks this one to come forward.
    if (registry) {
        QObject::connect(registry, &DBusInstanceRegistry::activationRequested, delegate, [delegate, application] {
            application->activate();
            delegate->applicationDidBecomeActive();
        });
    }
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, delegate, [delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate->applicationDidBecomeActive();
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, delegate,
                     [delegate] { delegate->applicationWillTerminate(); });

    delegate->applicationDidFinishLaunching();
    return std::nullopt;
}

} // namespace quorvane
