// The real `quorvane` on a bus of its own with temporary XDG folders, serving requests that
// sit in the real suite file: those stored before it started at its first pass, and a new
// one when another process posts the wake-up. Without a mail host to reach, each request ends
// as failed.
#include "foundation/Json.h"
#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeSessionMetadata.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <iostream>
#include <string>

namespace quorvane::test {
namespace {

const char* posterBusVariable = "QUORVANE_ROUTER_POSTER_BUS";

// The plug-in's side of the wake-up, in a process of its own that stays on the bus until
// told to leave (the assistant asks the bus who sent it). Skipped unless run by the test.
TEST(LaunchedRouterPoster, PostsOneWakeUp)
{
    const QString address = qEnvironmentVariable(posterBusVariable);
    if (address.isEmpty())
        GTEST_SKIP() << "runs only as the other process of the launched router test";
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("poster"));
    ASSERT_TRUE(bus.isConnected());
    DBusCrossProcessSignal(bus).post(QString::fromLatin1(ComposeBridge::requestNotificationName));
    ASSERT_TRUE(bus.interface()->isServiceRegistered(bus.baseService())); // the post is flushed
    std::string done;
    std::getline(std::cin, done);
}

class LaunchedRouterTest : public ::testing::Test {
protected:
    QString groupFolder() const { return temp.file(QStringLiteral("XDG_DATA_HOME/group.ai.quorvane.app")); }

    void fileRequest(const QString& session, const QString& requestID)
    {
        SqliteSharedSuite suite(groupFolder(), QString::fromLatin1(ComposeBridge::suiteName));
        ASSERT_TRUE(suite.isAvailable());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        ComposeSessionMetadata m;
        m.sessionID = session;
        m.contextID = QStringLiteral("C-") + session;
        m.action = QStringLiteral("reply");
        m.subject = QStringLiteral("Lunch");
        m.capturedAt = now;
        suite.setValue(ComposeBridgeKeys::sessionMetadata(session), encodeJson(nlohmann::json(m)));
        ComposeActionRequest r;
        r.requestID = requestID;
        r.sessionID = session;
        r.action = QStringLiteral("improve");
        r.createdAt = now;
        suite.setValue(ComposeBridgeKeys::request(requestID), encodeJson(nlohmann::json(r)));
        ComposeActionStatusEnvelope queued;
        queued.requestID = requestID;
        queued.sessionID = session;
        queued.action = r.action;
        queued.phase = ComposeActionPhase::queued;
        queued.updatedAt = now;
        suite.setValue(ComposeBridgeKeys::statusEnvelope(session), encodeJson(nlohmann::json(queued)));
        suite.setValue(ComposeBridgeKeys::status(session), QStringLiteral("queued"));
    }

    // True once the session's request has ended as failed, with a code.
    bool ended(const QString& session, const QString& requestID)
    {
        SqliteSharedSuite suite(groupFolder(), QString::fromLatin1(ComposeBridge::suiteName));
        const auto data = suite.data(ComposeBridgeKeys::statusEnvelope(session));
        if (!data)
            return false;
        const auto envelope = decodeValue<ComposeActionStatusEnvelope>(parseJson(*data));
        return envelope.requestID == requestID && envelope.phase == ComposeActionPhase::failed &&
               envelope.failureCode.has_value() &&
               suite.string(ComposeBridgeKeys::status(session)) == QLatin1String("failed") &&
               !suite.value(ComposeBridgeKeys::request(requestID));
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            ::kill(pid_t(app.processId()), SIGTERM);
            if (!app.waitForFinished(10000))
                app.kill();
            app.waitForFinished(2000);
        }
    }

    TempDir temp;
    PrivateBus bus;
    QProcess app;
};

TEST_F(LaunchedRouterTest, ServesStoredRequestsAtLaunchAndNewOnesOnAWakeUpFromAnotherProcess)
{
    fileRequest(QStringLiteral("S-BEFORE"), QStringLiteral("R-BEFORE"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(var), temp.file(QLatin1String(var)));
    environment.insert(QStringLiteral("QUORVANE_SECRET_STORE"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QUORVANE_APP_EXECUTABLE), QStringList());
    ASSERT_TRUE(app.waitForStarted(5000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(QStringLiteral("S-BEFORE"), QStringLiteral("R-BEFORE")); }, 20000))
        << app.readAll().toStdString();
    {
        SqliteSharedSuite suite(groupFolder(), QString::fromLatin1(ComposeBridge::suiteName));
        EXPECT_EQ(suite.string(ComposeBridgeKeys::actionStatus), "idle");
        EXPECT_EQ(suite.boolean(ComposeBridgeKeys::triageEnabled), true);
    }

    // Nothing but a wake-up starts a pass now (the next prune is an hour away).
    fileRequest(QStringLiteral("S-AFTER"), QStringLiteral("R-AFTER"));
    QProcess poster;
    QProcessEnvironment posterEnvironment = QProcessEnvironment::systemEnvironment();
    posterEnvironment.insert(QString::fromLatin1(posterBusVariable), bus.address());
    poster.setProcessEnvironment(posterEnvironment);
    poster.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LaunchedRouterPoster.*")});
    ASSERT_TRUE(poster.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(QStringLiteral("S-AFTER"), QStringLiteral("R-AFTER")); }, 10000))
        << app.readAll().toStdString();
    poster.write("done\n");
    ASSERT_TRUE(poster.waitForFinished(10000));
    EXPECT_EQ(poster.exitCode(), 0) << poster.readAll().toStdString();
}

} // namespace
} // namespace quorvane::test
