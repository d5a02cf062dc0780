// The script runner against the real mail host on a private D-Bus session: requests go
// over the bus, the host's budget and the runner's deadline meet, and a stopped host is
// seen as not running and started again.
#include "mail/DeadlineTimer.h"
#include "mail/MailVersion.h"
#include "mail/ScriptRunner.h"

#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "platform/MailHostBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace quorvane;
using namespace quorvane::test;

namespace {

MailScript echo(const QString& text, int delayMs = 0)
{
    return MailScript{QStringLiteral("return \"%1\"").arg(text), QStringLiteral("echo"),
                      {{"text", text.toStdString()}, {"delayMs", delayMs}}};
}

class MailHostScripting : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        // A private bus per test, so tests can run side by side.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        static int connections = 0;
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("mail-e2e-%1").arg(++connections)));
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
        workspace = std::make_shared<LinuxWorkspace>(options);
        recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{*bus, workspace}), workspace, recorder,
            std::make_shared<SystemDeadlineTimer>()});
        startHost();
    }

    void TearDown() override
    {
        runner.reset(); // lets a request still with the host finish
        stopHost();
        stopLaunchedHost();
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

    // A host the workspace started outlives this process, as a launched program does.
    void stopLaunchedHost()
    {
        if (!bus || !hostOnBus())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("GetConnectionUnixProcessID"));
        call << mailhostbus::service;
        const QDBusMessage reply = bus->call(call);
        const uint pid = reply.arguments().value(0).toUInt();
        ASSERT_GT(pid, 0u);
        ::kill(pid_t(pid), SIGTERM);
        if (!QTest::qWaitFor([&] { return !hostOnBus(); }, 5000))
            ::kill(pid_t(pid), SIGKILL);
    }

    RunResult runAsync(const MailScript& script, double budget)
    {
        return QCoro::waitFor(catching(runner->runScriptAsync(script, budget, true)));
    }

    QList<std::pair<QString, QString>> logs()
    {
        recorder->waitForPendingWrites();
        return flightLogs(recorder->directory());
    }

    QProcess daemon;
    QProcess host;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    QProcessEnvironment environment;
    QStringList hostArguments;
    std::shared_ptr<LinuxWorkspace> workspace;
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<ScriptRunner> runner;
};

} // namespace

TEST_F(MailHostScripting, ARequestRoundTripsThroughTheHost)
{
    const QString framed = QStringLiteral("a<<<|FIELD|>>>b ✓<<<|RECORD|>>>");
    const RunResult sync = runCatching([&] { return runner->runScript(echo(framed), 5, QStringLiteral("probe"), true); });
    EXPECT_EQ(sync.answer, framed) << describe(sync);
    const RunResult async = runAsync(echo(QStringLiteral("again")), 5);
    EXPECT_EQ(async.answer, QStringLiteral("again")) << describe(async);

    // A request the host refuses as malformed never ran.
    const RunResult refused = runCatching([&] {
        return runner->runScript(MailScript{QStringLiteral("get 1"), QStringLiteral("no-such-family"), {}}, 5);
    });
    EXPECT_EQ(refused.error, MailBridgeError::scriptError(tr("error.applescript_compile"))) << describe(refused);

    const auto entries = logs();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].first.endsWith(QStringLiteral("-000001-probe.log")));
    EXPECT_EQ(outcomeOf(entries[0].second),
              QStringLiteral("ok (33 bytes)\n----- result -----\n") + framed);
    EXPECT_EQ(outcomeOf(entries[2].second), QStringLiteral("not run: did not compile"));
}

TEST_F(MailHostScripting, ARequestThatOverrunsItsBudgetTimesOutWhileTheHostFinishes)
{
    QElapsedTimer clock;
    clock.start();
    // Deadline at 1 + 2 s; the host takes 4 s and is allowed more.
    const RunResult overrun = runAsync(echo(QStringLiteral("slow"), 4000), 1);
    EXPECT_EQ(overrun.error, MailBridgeError::mailTimeout(1)) << describe(overrun);
    EXPECT_GE(clock.elapsed(), 3000);

    // The next request waits until the host has finished the first one.
    const RunResult next = runAsync(echo(QStringLiteral("next")), 5);
    EXPECT_EQ(next.answer, QStringLiteral("next")) << describe(next);
    EXPECT_GE(clock.elapsed(), 4000);

    const auto entries = logs();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(outcomeOf(entries[0].second),
              QStringLiteral("client-side timeout after 1 s (Mail may still be executing)"));
    EXPECT_TRUE(outcomeOf(entries[1].second).startsWith(QStringLiteral("ok (4 bytes")));
}

TEST_F(MailHostScripting, AStoppedHostIsNotRunningUntilItIsLaunched)
{
    stopHost();
    EXPECT_FALSE(runner->isMailRunning());
    const RunResult refused = runAsync(echo(QStringLiteral("x")), 5);
    EXPECT_EQ(refused.error, MailBridgeError::mailNotRunning()) << describe(refused);
    EXPECT_FALSE(hostOnBus()); // asking did not start it

    EXPECT_TRUE(runner->ensureMailRunning(20));
    EXPECT_TRUE(runner->isMailRunning());
    EXPECT_FALSE(runner->ensureMailRunning(20));
    const RunResult after = runAsync(echo(QStringLiteral("back")), 5);
    EXPECT_EQ(after.answer, QStringLiteral("back")) << describe(after);

    const auto entries = logs();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(outcomeOf(entries[0].second), QStringLiteral("not run: Mail not running"));
}

TEST_F(MailHostScripting, ASynchronousRequestStartsAStoppedHost)
{
    stopHost();
    const RunResult sync = runCatching([&] { return runner->runScript(echo(QStringLiteral("woke")), 10); });
    EXPECT_EQ(sync.answer, QStringLiteral("woke")) << describe(sync);
    EXPECT_TRUE(runner->isMailRunning());
}

TEST_F(MailHostScripting, TheVersionComesFromTheRunningOrTheInstalledHost)
{
    const QString version = QStringLiteral(QUORVANE_PROJECT_VERSION);
    EXPECT_EQ(workspace->runningVersion(QStringLiteral("com.apple.mail")), version);
    EXPECT_EQ(MailVersion::read(*workspace), version);
    stopHost();
    EXPECT_EQ(workspace->runningVersion(QStringLiteral("com.apple.mail")), std::nullopt);
    EXPECT_EQ(workspace->installedVersion(QStringLiteral("com.apple.mail")), version);
    EXPECT_EQ(MailVersion::read(*workspace), version);
}
