// quorvane-mailhost: the small Maildir-backed mail program that Quorvane drives.
#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/EndSignals.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/service/MailHostService.h"
#include "mailhost/ui/ComposePlugins.h"
#include "mailhost/ui/Host.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QSessionManager>

#include <cstdio>
#include <cstring>

using namespace quorvane::mailhost;

namespace {

int fail(const QString& message)
{
    quorvane::logLine(QStringLiteral("mail host: ") + message);
    return 1;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-mailhost"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
}

struct Options {
    QCommandLineOption config{QStringLiteral("config"), QStringLiteral("Accounts file (JSON)."), QStringLiteral("file")};
    QCommandLineOption maildir{QStringLiteral("maildir"), QStringLiteral("One account over this Maildir root."), QStringLiteral("folder")};
    QCommandLineOption sample{QStringLiteral("sample"), QStringLiteral("Open the sample mailbox (created on first use).")};
    QCommandLineOption data{QStringLiteral("data-dir"), QStringLiteral("The host's own files (index, consent)."), QStringLiteral("folder")};
    QCommandLineOption select{QStringLiteral("select"), QStringLiteral("Select a message by library id or Message-ID (repeatable)."), QStringLiteral("message")};
    QCommandLineOption grant{QStringLiteral("grant-automation"), QStringLiteral("Allow this client executable to script the host."), QStringLiteral("client")};
    QCommandLineOption deny{QStringLiteral("deny-automation"), QStringLiteral("Refuse this client executable."), QStringLiteral("client")};
    QCommandLineOption trust{QStringLiteral("trust-accessibility"), QStringLiteral("Allow this client executable to use the windows and keys."), QStringLiteral("client")};
    QCommandLineOption distrust{QStringLiteral("distrust-accessibility"), QStringLiteral("Refuse this client executable the windows and keys."), QStringLiteral("client")};
    QCommandLineOption reset{QStringLiteral("reset-consent"), QStringLiteral("Forget every consent decision (of a running host too) and exit.")};
    QCommandLineOption test{QStringLiteral("test-control"), QStringLiteral("Allow consent presets over D-Bus (tests only).")};
    QCommandLineOption plugins{QStringLiteral("plugin-dir"), QStringLiteral("Load compose plug-ins from this folder instead of the one beside the program."), QStringLiteral("folder")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(QStringLiteral("The mail program that Quorvane drives: Maildir folders, "
                                                        "message viewers and compose windows over D-Bus."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({config, maildir, sample, data, select, grant, deny, trust, distrust, reset, test, plugins});
    }
};

// Help and version need neither a window system nor the bus nor the data folder, and must
// work where none is available.
bool asksForTextOnly(int argc, char** argv)
{
    static const char* const words[] = {"-h", "-?", "--help", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i)
        for (const char* word : words)
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options;
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        options.addTo(parser);
        parser.process(textOnly); // prints and exits for help and version
        // Still here: the word was an option's value, so the host starts as usual.
    }

    QApplication app(argc, argv);
    nameApplication();
    QApplication::setApplicationDisplayName(QStringLiteral("Mail Host"));
    QApplication::setQuitOnLastWindowClosed(true);

    QCommandLineParser parser;
    options.addTo(parser);
    parser.process(app);

    const QString dataDir = parser.isSet(options.data) ? QDir(parser.value(options.data)).absolutePath() : defaultDataDir();
    QDBusConnection bus = QDBusConnection::sessionBus();

    if (parser.isSet(options.reset)) {
        if (bus.isConnected()) {
            QDBusInterface running(MailHostService::kServiceName, MailHostService::kPath,
                                   QStringLiteral("ai.quorvane.MailHost"), bus);
            if (running.isValid())
                running.call(QStringLiteral("ResetConsent"), QString(), QString());
        }
        ConsentStore(dataDir + QStringLiteral("/consent.json")).reset();
        std::printf("consent decisions reset\n");
        return 0;
    }

    // The data folder belongs to the host that owns the name: nothing in it is touched
    // (not even the sample mailbox made) while another one runs.
    if (!bus.isConnected())
        return fail(QStringLiteral("no D-Bus session bus"));
    if (bus.interface() && bus.interface()->isServiceRegistered(MailHostService::kServiceName)) {
        // One host per session: bring the running one forward instead.
        QDBusInterface running(MailHostService::kServiceName, MailHostService::kPath,
                               QStringLiteral("ai.quorvane.MailHost"), bus);
        running.call(QStringLiteral("Activate"));
        std::printf("the mail host is already running\n");
        return 0;
    }

    HostConfig config;
    QString error;
    if (parser.isSet(options.config)) {
        auto loaded = HostConfig::load(parser.value(options.config), &error);
        if (!loaded)
            return fail(error);
        config = *loaded;
    } else if (parser.isSet(options.maildir)) {
        config = HostConfig::forMaildir(parser.value(options.maildir));
    } else {
        // Without a choice the sample mailbox opens, so a new user sees mail at once.
        const QString path = ensureSampleMailbox(dataDir, &error);
        if (path.isEmpty())
            return fail(error);
        auto loaded = HostConfig::load(path, &error);
        if (!loaded)
            return fail(error);
        config = *loaded;
    }

    // A signal that arrives from here on waits in the pipe until the host can keep what its
    // compose windows hold.
    EndSignals endSignals;
    Host host(config, dataDir);
    QObject::connect(&endSignals, &EndSignals::received, &host, &Host::endSession);
    // A desktop logout keeps what compose windows hold before the session goes on.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &host, [&host](QSessionManager&) {
        host.saveForLogout();
    }, Qt::DirectConnection);
    MailHostService service(&host, bus, parser.isSet(options.test));
    if (!service.registerOnBus(&error))
        return fail(error);
    // Quitting ends the work on the data folder before the name is given up.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &service, &MailHostService::close);

    // Consent given on the command line is written once the data folder is this host's.
    ConsentStore* consent = host.consent();
    for (const QString& c : parser.values(options.grant))
        consent->setDecision(ConsentStore::kAutomation, c, true);
    for (const QString& c : parser.values(options.deny))
        consent->setDecision(ConsentStore::kAutomation, c, false);
    for (const QString& c : parser.values(options.trust))
        consent->setDecision(ConsentStore::kAccessibility, c, true);
    for (const QString& c : parser.values(options.distrust))
        consent->setDecision(ConsentStore::kAccessibility, c, false);
    host.useWindowPrompts();
    host.loadPlugins(parser.isSet(options.plugins) ? parser.value(options.plugins) : ComposePlugins::defaultFolder());

    const QStringList wanted = parser.values(options.select);
    if (!wanted.isEmpty()) {
        QObject::connect(host.store(), &MailStore::indexingFinished, &host, [&host, wanted] {
            QList<qint64> ids;
            for (const QString& w : wanted) {
                bool isNumber = false;
                const qint64 id = w.toLongLong(&isNumber);
                if (isNumber && host.store()->message(id)) {
                    ids << id;
                    continue;
                }
                for (const Account& a : host.store()->accounts())
                    for (const MailboxInfo& mb : host.store()->mailboxes(a.id))
                        for (const MessageRecord& r : host.store()->messages(a.id, mb.name))
                            if (r.messageId == bareMessageId(w))
                                ids << r.id;
            }
            host.selection()->request(ids);
        }, Qt::QueuedConnection);
    }
    host.start();
    return app.exec();
}
