// quorvane-mailhost: the small Maildir-backed mail program that Quorvane drives.
#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/service/MailHostService.h"
#include "mailhost/ui/Host.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>

#include <cstdio>

using namespace quorvane::mailhost;

namespace {

int fail(const QString& message)
{
    quorvane::logLine(QStringLiteral("mail host: ") + message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-mailhost"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mail Host"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The mail program that Quorvane drives: Maildir folders, "
                                                    "message viewers and compose windows over D-Bus."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("Accounts file (JSON)."), QStringLiteral("file"));
    const QCommandLineOption maildirOpt(QStringLiteral("maildir"), QStringLiteral("One account over this Maildir root."), QStringLiteral("folder"));
    const QCommandLineOption sampleOpt(QStringLiteral("sample"), QStringLiteral("Open the sample mailbox (created on first use)."));
    const QCommandLineOption dataOpt(QStringLiteral("data-dir"), QStringLiteral("The host's own files (index, consent)."), QStringLiteral("folder"));
    const QCommandLineOption selectOpt(QStringLiteral("select"), QStringLiteral("Select a message by library id or Message-ID (repeatable)."), QStringLiteral("message"));
    const QCommandLineOption grantOpt(QStringLiteral("grant-automation"), QStringLiteral("Allow this client executable to script the host."), QStringLiteral("client"));
    const QCommandLineOption denyOpt(QStringLiteral("deny-automation"), QStringLiteral("Refuse this client executable."), QStringLiteral("client"));
    const QCommandLineOption trustOpt(QStringLiteral("trust-accessibility"), QStringLiteral("Allow this client executable to use the windows and keys."), QStringLiteral("client"));
    const QCommandLineOption distrustOpt(QStringLiteral("distrust-accessibility"), QStringLiteral("Refuse this client executable the windows and keys."), QStringLiteral("client"));
    const QCommandLineOption resetOpt(QStringLiteral("reset-consent"), QStringLiteral("Forget every consent decision (of a running host too) and exit."));
    const QCommandLineOption testOpt(QStringLiteral("test-control"), QStringLiteral("Allow consent presets over D-Bus (tests only)."));
    parser.addOptions({configOpt, maildirOpt, sampleOpt, dataOpt, selectOpt, grantOpt, denyOpt, trustOpt, distrustOpt,
                       resetOpt, testOpt});
    parser.process(app);

    const QString dataDir = parser.isSet(dataOpt) ? QDir(parser.value(dataOpt)).absolutePath() : defaultDataDir();
    QDBusConnection bus = QDBusConnection::sessionBus();

    if (parser.isSet(resetOpt)) {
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

    HostConfig config;
    QString error;
    if (parser.isSet(configOpt)) {
        auto loaded = HostConfig::load(parser.value(configOpt), &error);
        if (!loaded)
            return fail(error);
        config = *loaded;
    } else if (parser.isSet(maildirOpt)) {
        config = HostConfig::forMaildir(parser.value(maildirOpt));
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

    Host host(config, dataDir);
    ConsentStore* consent = host.consent();
    for (const QString& c : parser.values(grantOpt))
        consent->setDecision(ConsentStore::kAutomation, c, true);
    for (const QString& c : parser.values(denyOpt))
        consent->setDecision(ConsentStore::kAutomation, c, false);
    for (const QString& c : parser.values(trustOpt))
        consent->setDecision(ConsentStore::kAccessibility, c, true);
    for (const QString& c : parser.values(distrustOpt))
        consent->setDecision(ConsentStore::kAccessibility, c, false);
    host.useWindowPrompts();

    MailHostService service(&host, bus, parser.isSet(testOpt));
    if (!service.registerOnBus(&error))
        return fail(error);

    const QStringList wanted = parser.values(selectOpt);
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
