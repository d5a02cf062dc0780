// The sent-mail harvest and the Inbox Reset scan against the real mail host on a private
// bus, over its sample mailbox.
#include "mail/InboxResetScan.h"
#include "mail/ScriptRunner.h"
#include "mail/SentMailHarvest.h"

#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "platform/MailHostBus.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class MailHostHarvestAndScan : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        static int connections = 0;
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("mail-harvest-%1").arg(++connections)));
        ASSERT_TRUE(bus->isConnected());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        hostArguments = {QStringLiteral("--data-dir"), temp.file(QStringLiteral("host")),
                         QStringLiteral("--grant-automation"), self};
        LinuxWorkspace::Options options;
        options.bus = *bus;
        options.mailHostExecutable = QStringLiteral(QUORVANE_MAILHOST_EXE);
        options.mailHostArguments = hostArguments;
        options.environment = environment;
        auto workspace = std::make_shared<LinuxWorkspace>(options);
        auto recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        previous = MailBridge::setRunner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{*bus, workspace}), workspace, recorder,
            std::make_shared<SystemDeadlineTimer>()}));
    }

    void TearDown() override
    {
        MailBridge::setRunner(previous);
        stopHost();
        if (bus)
            QDBusConnection::disconnectFromBus(bus->name());
        daemon.terminate();
        daemon.waitForFinished(5000);
        TempDirTest::TearDown();
    }

    bool hostOnBus() const { return LinuxWorkspace::nameHasOwner(*bus, mailhostbus::service); }

    void startHost()
    {
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(QUORVANE_MAILHOST_EXE), hostArguments);
        ASSERT_TRUE(host.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return hostOnBus(); }, 10000));
    }

    void stopHost()
    {
        if (host.state() == QProcess::NotRunning)
            return;
        host.terminate();
        ASSERT_TRUE(host.waitForFinished(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hostOnBus(); }, 5000));
    }

    // The Maildir root of the sample's first account.
    QString firstAccountRoot() const
    {
        const QString folder = temp.file(QStringLiteral("host/sample-mailbox"));
        QFile file(folder + QStringLiteral("/mailhost.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto accounts = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray();
        const QString root = accounts.first().toObject().value(QStringLiteral("maildir")).toString();
        return QFileInfo(root).isAbsolute() ? root : folder + u'/' + root;
    }

    QProcess daemon;
    QProcess host;
    std::unique_ptr<QDBusConnection> bus;
    QProcessEnvironment environment;
    QStringList hostArguments;
    std::shared_ptr<ScriptRunner> previous;
};

struct ScanRun {
    std::optional<InboxResetSnapshot> snapshot;
    std::optional<InboxResetMailboxScope> scope;
    std::optional<InboxResetBackendError::Kind> error;
    QString other;
};

QCoro::Task<ScanRun> scopeAndScan(std::optional<InboxResetMailboxScope> expected, bool readScope)
{
    ScanRun run;
    try {
        if (readScope) {
            InboxResetMailboxScope scope = co_await MailBridge::inboxResetMailboxScopeAsync();
            run.scope = std::move(scope);
        } else {
            InboxResetSnapshot snapshot = co_await MailBridge::inboxResetSnapshotAsync(150, expected);
            run.snapshot = std::move(snapshot);
        }
    } catch (const InboxResetBackendError& e) {
        run.error = e.kind();
    } catch (const MailBridgeError& e) {
        run.other = e.errorDescription();
    } catch (const std::exception& e) {
        run.other = QString::fromUtf8(e.what());
    }
    co_return run;
}

const QString kMarkerBody = QStringLiteral("Before <<<|FIELD|>>> middle <<<|RECORD|>>> and <<<|QUORVANE_ESCAPE|>>>R "
                                           "then <<<|QUORVANE_ESCAPE|>>>Q end.");

TEST_F(MailHostHarvestAndScan, HarvestReadsEverySentBodyIntact)
{
    // First start writes the sample; a sent message whose body carries the framing is added.
    startHost();
    stopHost();
    const QString root = firstAccountRoot();
    ASSERT_FALSE(root.isEmpty());
    QFile sent(root + QStringLiteral("/.Sent/cur/1700000000.M1P1Q1.test:2,S"));
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write("From: Me <me@example.com>\r\nTo: a@example.com, B <b@example.com>\r\nSubject: Framing\r\n"
               "Date: Mon, 02 Mar 2026 10:00:00 +0000\r\nMessage-ID: <framing@example.com>\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n");
    sent.write(kMarkerBody.toUtf8());
    sent.close();
    startHost();

    // The host indexes its library after it starts; the sample sends one message per account.
    QList<MailBridge::SentMailboxCount> counts;
    qint64 total = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            counts = std::async(std::launch::async, [] { return MailBridge::sentMessageCountsByAccount(); }).get();
            total = 0;
            for (const auto& c : counts)
                total += c.count;
            return total >= 3;
        },
        10000));
    ASSERT_EQ(counts.size(), 2);
    for (const auto& c : counts)
        EXPECT_EQ(c.sentMailboxName, QStringLiteral("Sent"));

    const auto harvest = std::async(std::launch::async, [] {
        return MailBridge::sentMessages(100, std::nullopt);
    }).get();
    ASSERT_EQ(harvest.size(), total);
    const MailMessageRef* framing = nullptr;
    for (const auto& m : harvest) {
        EXPECT_TRUE(m.hasLoadedContent);
        EXPECT_TRUE(m.libraryID.has_value());
        EXPECT_EQ(m.mailboxName, QStringLiteral("Sent"));
        EXPECT_FALSE(m.content.isEmpty()) << m.id.toStdString();
        if (m.id == QStringLiteral("framing@example.com"))
            framing = &m;
    }
    ASSERT_NE(framing, nullptr);
    EXPECT_EQ(framing->content.trimmed(), kMarkerBody);
    EXPECT_EQ(framing->recipients, QStringList({QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
    EXPECT_EQ(framing->sender, QStringLiteral("Me <me@example.com>"));
    EXPECT_EQ(framing->subject, QStringLiteral("Framing"));

    // One account by name, letter case aside; limit 1 reads its newest only.
    const QString name = *harvest.front().account;
    const auto one = std::async(std::launch::async, [name] {
        return MailBridge::sentMessages(1, name.toUpper());
    }).get();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.front().account, name);
}

TEST_F(MailHostHarvestAndScan, ScanOfTheSampleInbox)
{
    startHost();
    // The viewer opens the first account's Inbox once the library is indexed.
    ScanRun scope;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scope = QCoro::waitFor(scopeAndScan(std::nullopt, true));
            return scope.scope.has_value() || !scope.other.isEmpty();
        },
        10000));
    ASSERT_TRUE(scope.scope) << scope.other.toStdString();
    EXPECT_EQ(scope.scope->mailboxName, QStringLiteral("INBOX"));
    EXPECT_TRUE(scope.scope->title.endsWith(QStringLiteral(" — INBOX")));

    const ScanRun run = QCoro::waitFor(scopeAndScan(scope.scope, false));
    ASSERT_TRUE(run.snapshot) << run.other.toStdString();
    const InboxResetSnapshot& snapshot = *run.snapshot;
    EXPECT_EQ(snapshot.scopeTitle, scope.scope->title);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.omittedCount, 0);
    ASSERT_GE(snapshot.messages.size(), 5);
    QSet<qint64> ids;
    for (const auto& m : snapshot.messages) {
        EXPECT_EQ(m.accountID, scope.scope->accountID);
        EXPECT_EQ(m.mailboxName, QStringLiteral("INBOX"));
        EXPECT_TRUE(m.dateSent.isValid());
        EXPECT_TRUE(m.id().isValid());
        ids.insert(m.libraryID);
    }
    EXPECT_EQ(ids.size(), snapshot.messages.size());

    InboxResetMailboxScope elsewhere = *scope.scope;
    elsewhere.mailboxName = QStringLiteral("Archive");
    EXPECT_EQ(QCoro::waitFor(scopeAndScan(elsewhere, false)).error, InboxResetBackendError::Kind::scopeChanged);
}

} // namespace
