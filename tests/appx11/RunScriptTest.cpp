// `scripts/run` as a user runs it from a terminal (its own process group, so that Ctrl+C
// reaches the script and the assistant together), on the test's X server and bus, with the
// tree already built: the mail host it starts ends with the assistant, however that ends.

#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace quorvane::test {
namespace {

const QString appService = QStringLiteral("ai.quorvane.app");
const QString hostService = QStringLiteral("ai.quorvane.MailHost");

enum class Stop { ctrlC, terminateScript, terminateAssistant };

std::string stopName(const ::testing::TestParamInfo<Stop>& info)
{
    switch (info.param) {
    case Stop::ctrlC:
        return "CtrlC";
    case Stop::terminateScript:
        return "TerminateScript";
    case Stop::terminateAssistant:
        return "TerminateAssistant";
    }
    return "unknown";
}

// Ended: no such process, or one that is only waiting to be reaped.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 2, 1) == "Z";
}

class RunScriptTest : public ::testing::TestWithParam<Stop> {
protected:
    void SetUp() override
    {
        connection = bus.connect();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("HOME"), temp.path());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
        environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Built already: the test runs what this build tree holds.
        environment.insert(QStringLiteral("QUORVANE_RUN_READY"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QUORVANE_BUILD_DIR"), QStringLiteral(QUORVANE_BINARY_DIR));
        script.setProcessEnvironment(environment);
        // A file, as a terminal would be: no pipe that closes when the script ends.
        script.setStandardOutputFile(temp.file(QStringLiteral("run.log")));
        script.setStandardErrorFile(temp.file(QStringLiteral("run.log")), QIODevice::Append);
        // A terminal's foreground job: a process group of its own.
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    void TearDown() override
    {
        for (qint64 pid : {appPid, hostPid})
            if (pid > 0 && !processGone(pid))
                ::kill(pid_t(pid), SIGKILL);
        if (script.state() != QProcess::NotRunning) {
            script.kill();
            script.waitForFinished(2000);
        }
    }

    std::string output() const { return temp.read(QStringLiteral("run.log")).toStdString(); }

    qint64 ownerPid(const QString& service)
    {
        if (!connection.interface()->isServiceRegistered(service).value())
            return 0;
        const QDBusReply<uint> pid = connection.interface()->servicePid(service);
        return pid.isValid() ? qint64(pid.value()) : 0;
    }

    TempDir temp;
    PrivateBus bus;
    QDBusConnection connection{QString()};
    QProcess script;
    qint64 appPid = 0;
    qint64 hostPid = 0;
};

TEST_P(RunScriptTest, TheMailHostItStartedEndsWithTheAssistant)
{
    script.start(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/run"), QStringList());
    ASSERT_TRUE(script.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (appPid = ownerPid(appService)) > 0; }, 20000))
        << output();
    hostPid = ownerPid(hostService);
    ASSERT_GT(hostPid, 0) << "the script started no mail host";

    switch (GetParam()) {
    case Stop::ctrlC:
        ::kill(-pid_t(script.processId()), SIGINT);
        break;
    case Stop::terminateScript:
        ::kill(pid_t(script.processId()), SIGTERM);
        break;
    case Stop::terminateAssistant:
        ::kill(pid_t(appPid), SIGTERM);
        break;
    }
    ASSERT_TRUE(script.waitForFinished(10000)) << "the script did not end\n" << output();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(appPid); }, 5000)) << "the assistant still runs";
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(hostPid); }, 5000)) << "the mail host still runs";
    if (GetParam() == Stop::terminateAssistant) {
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(script.exitCode(), 0) << output();
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, RunScriptTest,
                         ::testing::Values(Stop::ctrlC, Stop::terminateScript, Stop::terminateAssistant), stopName);

} // namespace
} // namespace quorvane::test
