// Starts the real `quorvane` on the test's X server, with its own session bus, temporary
// XDG folders and an in-memory keyring, as a user would start it.

#include <gtest/gtest.h>

#include "support/Artifacts.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace quorvane::test {
namespace {

const QString appService = QStringLiteral("ai.quorvane.app");

// Checks the condition before the deadline, so it is asked at least once, and once more after the
// last pause even if time ran out meanwhile. A false result can therefore come slightly later than
// the limit: by up to one 50 ms pause plus the time the condition itself takes.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait runs this process's event loop, so output and exit notices of the child processes
        // are handled between two checks; a plain sleep would hold them up.
        QTest::qWait(50);
    }
    return true;
}

// A session bus of the test's own, so that nothing else on the machine sees the assistant.
class PrivateBus {
public:
    PrivateBus()
    {
        // With --nofork the daemon stays this object's direct child, so the kill in the destructor
        // reaches it. --print-address makes it write its address to standard output, where the
        // first line is read.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                        QStringLiteral("--print-address")});
        // A daemon that fails to start or stays silent for 5 seconds leaves the address empty,
        // which SetUp() turns into a failure before the test body runs.
        if (m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Without this, the next test's
        // hasOwner() would get the connection to this dead bus back under the name "probe".
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    QString address() const { return m_address; }
    bool hasOwner(const QString& name)
    {
        // The first call connects; later calls under the same name reuse that connection, so
        // polling does not open a new one each time.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("probe"));
        // A failed connection counts as "no owner", and the bus interface is not asked in that
        // case.
        return bus.isConnected() && bus.interface()->isServiceRegistered(name);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

class RunningAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // The variable's name also serves as the folder's name below the temporary directory, so
        // the four locations stay apart.
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
        environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    void TearDown() override
    {
        // Kills what a failed assertion left running. A test that got to its end has already
        // stopped `first`, which is then skipped.
        for (QProcess* process : {&first, &tray}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }

    // An ASSERT leaves only the function it stands in: when the launch fails, the calling test
    // carries on to its own next check.
    void start(QProcess& process)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), QStringList());
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The X window tree shows the assistant's icon inside the tray's panel.
    static bool trayHoldsQuorvaneIcon()
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        // If xwininfo is missing or too slow, there are no lines to search and the answer is
        // false, which waitFor() simply tries again.
        tree.waitForFinished(5000);
        const QStringList lines = QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Indentation of the panel's line while the lines below it are being read; -1 means
        // outside the panel.
        qsizetype panelIndent = -1;
        for (const QString& line : lines) {
            const qsizetype indent = line.size() - line.trimmed().size();
            if (line.contains(QLatin1String("(\"panel\" \"trayer\")"))) {
                panelIndent = indent;
                continue;
            }
            // The tree is shown by indentation. With the panel at 8, a line at 11 lies inside it,
            // and the next one at 8 or less ends it. This comes before the icon check, so that an
            // icon window beside the panel does not count; blank lines end nothing.
            if (panelIndent >= 0 && !line.trimmed().isEmpty() && indent <= panelIndent)
                panelIndent = -1;
            if (panelIndent >= 0 && line.contains(QLatin1String("(\"quorvane\" \"Quorvane\")")))
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the processes go first, then the bus they talk to,
    // and the folders they write to last.
    TempDir temp;
    PrivateBus bus;
    QProcessEnvironment environment;
    QProcess first;
    QProcess tray;
};

TEST_F(RunningAppTest, ShowsItsTrayIconAndAnswersASecondLaunchByExiting)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "no tray host (trayer) installed";
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                          QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted(5000));
    // The panel has to exist before the assistant starts, since a start without a tray is the
    // other test's case.
    ASSERT_TRUE(waitFor([] {
        QProcess root;
        root.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        root.waitForFinished(5000);
        return root.readAllStandardOutput().contains("(\"panel\" \"trayer\")");
    })) << "the tray did not come up";

    start(first);
    // Owning the bus name is the sign that the first instance is up. The second launch must come
    // after it, or there might be no instance to find.
    ASSERT_TRUE(waitFor([&] { return bus.hasOwner(appService); })) << first.readAllStandardError().toStdString();
    // EXPECT rather than ASSERT, so that the picture below is taken even when the icon is missing.
    EXPECT_TRUE(waitFor(trayHoldsQuorvaneIcon)) << "no Quorvane icon in the tray";
    // A picture of the tray's corner of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // right() is the last column inside the screen: at a width of 1280 it is 1279, so the
        // picture starts at 1120 and its 160 columns end exactly at the edge.
        screen->grabWindow(0, area.right() - 159, 0, 160, 40)
            .save(quorvane::testing::artifactPath(QStringLiteral("tray.png")));
    }

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString secondLog = QString::fromUtf8(second.readAllStandardError());
    // The number must be the first process's own, which also shows that the second launch found
    // this instance and no other.
    EXPECT_TRUE(secondLog.contains(QStringLiteral("[Quorvane] another instance is running (pid=%1) \u2014 exiting.")
                                       .arg(first.processId())))
        << secondLog.toStdString();

    // The first one is untouched, and ends the ordinary way on SIGTERM.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(bus.hasOwner(appService));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(5000));
    // A process that SIGTERM simply killed would be reported as CrashExit, so this and the zero
    // code show that the signal was handled.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(RunningAppTest, WithoutATraySaysSoPlainlyAndKeepsRunning)
{
    start(first);
    ASSERT_TRUE(waitFor([&] { return bus.hasOwner(appService); })) << first.readAllStandardError().toStdString();
    // Reading standard error empties it, so the pieces are collected here. A message split between
    // two reads is still found, and the tray message, read in an earlier round, is still there for
    // the check after the wait.
    QString log;
    // Onboarding's window opens 0.4 seconds after start-up, so the whole sequence ran.
    EXPECT_TRUE(waitFor([&] {
        log += QString::fromUtf8(first.readAllStandardError());
        return log.contains(QLatin1String("onboarding: the window opens"));
    })) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("[Quorvane] no system tray is available")));
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(5000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
} // namespace quorvane::test
