#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <unistd.h>

namespace quorvane::test {
namespace {

const QString wakeUpName = QStringLiteral("ai.quorvane.app.suggestImprovements");
const char* childBusVariable = "QUORVANE_SIGNAL_CHILD_BUS";

// The other process: posts one wake-up, then stays on the bus until told to leave, as the
// compose plug-in's host does. Run by the test below through this same executable.
TEST(CrossProcessSignalChild, Poster)
{
    const QString address = qEnvironmentVariable(childBusVariable);
    if (address.isEmpty())
        GTEST_SKIP() << "runs only as the other process of the wake-up tests";
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("poster"));
    ASSERT_TRUE(bus.isConnected());
    DBusCrossProcessSignal poster(bus);
    poster.post(wakeUpName);
    ASSERT_TRUE(bus.interface()->isServiceRegistered(bus.baseService())); // the post is flushed
    std::cout << "posted" << std::endl;
    std::string done;
    std::getline(std::cin, done);
}

TEST(CrossProcessSignalTest, APostFromAnotherProcessWakesTheObserver)
{
    PrivateBus bus;
    DBusCrossProcessSignal observer(bus.connect());
    int woken = 0;
    int otherNames = 0;
    observer.observe(wakeUpName, [&] { ++woken; });
    observer.observe(QStringLiteral("something.else"), [&] { ++otherNames; });

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childBusVariable), bus.address());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrossProcessSignalChild.Poster")});
    ASSERT_TRUE(child.waitForStarted(10'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 1; }, 10'000)) << child.readAll().toStdString();
    child.write("done\n");
    ASSERT_TRUE(child.waitForFinished(10'000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(otherNames, 0);
}

TEST(CrossProcessSignalTest, AWakeUpFromAnotherUnixUserIsIgnored)
{
    PrivateBus bus;
    QDBusConnection foreignConnection = bus.connect();
    DBusCrossProcessSignal foreign(foreignConnection);
    DBusCrossProcessSignal own(bus.connect());
    DBusCrossProcessSignal observer(bus.connect());
    const QString foreignName = foreignConnection.baseService();
    QStringList asked;
    observer.setUserLookup([&](const QString& sender, std::function<void(std::optional<uint>)> answer) {
        asked << sender;
        answer(sender == foreignName ? ::geteuid() + 1 : ::geteuid());
    });
    int woken = 0;
    observer.observe(wakeUpName, [&] { ++woken; });

    foreign.post(wakeUpName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.contains(foreignName); }, 5000));
    own.post(wakeUpName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 1; }, 5000));
    foreign.post(wakeUpName);
    own.post(wakeUpName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 2; }, 5000));
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(asked.count(foreignName), 1) << "each sender's user is asked once";
}

} // namespace
} // namespace quorvane::test
