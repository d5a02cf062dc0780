// The real `quorvane` started offscreen on a bus of its own, with temporary XDG folders, as a
// user would start it: what its start-up services leave on disk.
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace quorvane::test {
namespace {

class LaunchedAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
        environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(2000);
        }
    }

    QString logs() const { return temp.file(QStringLiteral("XDG_STATE_HOME/Quorvane/logs")); }
    QStringList crashLogs() const
    {
        return QDir(logs()).entryList({QStringLiteral("crash-*.log")}, QDir::Files, QDir::Name);
    }
    QStringList dataFiles() const
    {
        return QDir(temp.file(QStringLiteral("XDG_DATA_HOME/Quorvane"))).entryList(QDir::Files, QDir::Name);
    }

    TempDir temp;
    PrivateBus bus;
    QProcess app;
};

TEST_F(LaunchedAppTest, KeepsACrashLogWhileRunningOnlyAndRecordsNoUsageWhenOptedOut)
{
    // From earlier launches: one that ended normally without cleaning up, one that crashed.
    const QString empty = QStringLiteral("crash-20260101-080000.log");
    const QString crashed = QStringLiteral("crash-20260102-080000.log");
    temp.write(QStringLiteral("XDG_STATE_HOME/Quorvane/logs/") + empty, {});
    temp.write(QStringLiteral("XDG_STATE_HOME/Quorvane/logs/") + crashed, "Quorvane crash dump\nsignal=11\n");

    app.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), QStringList());
    ASSERT_TRUE(app.waitForStarted(5000));
    // The empty log is swept and this launch's own is ready for a crash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return crashLogs().size() == 2 && !crashLogs().contains(empty); }, 10000))
        << crashLogs().join(u' ').toStdString() << "\n" << app.readAll().toStdString();
    EXPECT_TRUE(crashLogs().contains(crashed));

    // A quit the ordinary way is served, so start-up did not stay in the remote
    // configuration's fetch or in telemetry.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000)) << "the assistant did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAll().toStdString();
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().toStdString();

    EXPECT_EQ(crashLogs(), QStringList{crashed});
    // Usage telemetry is off until the user opts in: no event was queued or audited.
    EXPECT_FALSE(dataFiles().contains(QStringLiteral("telemetry_queue.json"))) << dataFiles().join(u' ').toStdString();
    EXPECT_FALSE(dataFiles().contains(QStringLiteral("telemetry_audit.json")));
}

} // namespace
} // namespace quorvane::test
