// The mail host program itself, started as a process: its command line, and its end.
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using quorvane::test::PrivateBus;

namespace {

// Serves both as the bus name and as the interface that holds Quit, which is why the Quit call
// below passes it twice.
const QString kService = QStringLiteral("ai.quorvane.MailHost");
const QString kErrorPrefix = QStringLiteral("ai.quorvane.MailHost.Error.");

// The budget must stay a double, since D-Bus passes typed arguments. Callers give the bus call a
// longer timeout than the budget, for example 15000 ms for 10, so that the host's own answer
// arrives before the client gives up.
QDBusMessage scriptRequest(const QString& request, double budget)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/ai/quorvane/MailHost/Scripts"),
                                                       QStringLiteral("ai.quorvane.MailHost.Scripts"), QStringLiteral("Run"));
    call << request << budget;
    return call;
}

} // namespace

TEST(MailHostProgram, HelpAndVersionPrintAndExitWithoutStartingAnything)
{
    QTemporaryDir dir;
    // Any use of a window system, the bus or the default data folder would fail or show.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
    // Only the path is made here, never the folder. If it exists after a run, the program made it
    // despite being asked only to print.
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    struct Case {
        QStringList arguments;
        QString printed;
    };
    const QString version = QStringLiteral("quorvane-mailhost " QUORVANE_PROJECT_VERSION);
    const Case cases[] = {
        {{QStringLiteral("--help")}, QStringLiteral("--grant-automation")},
        {{QStringLiteral("-h")}, QStringLiteral("--data-dir")},
        {{QStringLiteral("--data-dir"), dataDir, QStringLiteral("--sample"), QStringLiteral("--help")}, QStringLiteral("--data-dir")},
        {{QStringLiteral("--version")}, version},
        {{QStringLiteral("-v"), QStringLiteral("--data-dir"), dataDir}, version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(QUORVANE_MAILHOST_EXE), c.arguments);
        // Also false when the program could not be started at all, so a wrong path to it ends the
        // test here.
        ASSERT_TRUE(host.waitForFinished(10000));
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(host.readAllStandardOutput()).contains(c.printed));
        EXPECT_FALSE(QFileInfo::exists(dataDir));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("xdg"))));
    }
}

TEST(MailHostProgram, QuittingAnswersTheRequestInFlightAndThenFreesTheName)
{
    // A bus of the test's own, so neither a host running in the user's session nor its name can
    // interfere.
    PrivateBus bus;
    QDBusConnection connection = bus.connect();
    auto nameOwned = [&] { return connection.interface()->isServiceRegistered(kService).value(); };
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The test program itself sends the script requests, so it is the one named in the grant, by a
    // path with symbolic links resolved.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    host.start(QStringLiteral(QUORVANE_MAILHOST_EXE),
               {QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")), QStringLiteral("--grant-automation"), self});
    ASSERT_TRUE(host.waitForStarted(5000));
    // A started process is not yet a reachable one; requests make sense only once the name is
    // owned.
    ASSERT_TRUE(QTest::qWaitFor(nameOwned, 10000)) << "the mail host did not take its name";

    // Text with U+0000 cannot cross the bus: it is refused, not cut short.
    const QDBusMessage nul = connection.call(scriptRequest(QStringLiteral(R"({"family":"echo","params":{"text":"a\u0000b"}})"), 10),
                                             QDBus::Block, 15000);
    // The raw string sends the six characters of the JSON escape, so the request itself crosses
    // the bus intact. Only the echoed text would hold the real U+0000, and that is where the
    // refusal has to happen.
    EXPECT_EQ(nul.type(), QDBusMessage::ErrorMessage) << nul.arguments().value(0).toString().toStdString();
    EXPECT_EQ(nul.errorName(), kErrorPrefix + QStringLiteral("ScriptError"));

    // A long request is under way when the host is asked to quit.
    const QDBusPendingCall pending = connection.asyncCall(
        scriptRequest(QStringLiteral(R"({"family":"echo","params":{"text":"late","delayMs":60000}})"), 120), 130000);
    // Sent on the same connection as the request before it. D-Bus keeps the order of messages
    // between two peers, so the host receives Run before Quit.
    const QDBusMessage quit = connection.call(
        QDBusMessage::createMethodCall(kService, QStringLiteral("/ai/quorvane/MailHost"), kService, QStringLiteral("Quit")),
        QDBus::Block, 10000);
    ASSERT_EQ(quit.type(), QDBusMessage::ReplyMessage) << quit.errorMessage().toStdString();
    EXPECT_TRUE(quit.arguments().value(0).toBool());

    // The echo is delayed by 60 s and the client's timeout is 130 s, so an answer within these 10
    // s can only come from the quitting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000)) << "the request in flight got no answer";
    EXPECT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().name(), kErrorPrefix + QStringLiteral("ScriptError"));
    // The error name is the same as for any failed script, such as the refused text above; only
    // the message tells that quitting was the cause.
    EXPECT_TRUE(pending.error().message().contains(QStringLiteral("quitting"))) << pending.error().message().toStdString();
    ASSERT_TRUE(host.waitForFinished(10000)) << "the mail host did not end";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(nameOwned());
}
