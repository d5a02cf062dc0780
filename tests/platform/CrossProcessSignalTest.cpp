#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"

#include "support/MainThreadProbe.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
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
    std::atomic<int> woken = 0;
    std::atomic<int> otherNames = 0;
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
    std::mutex lock;
    QStringList asked; // guarded by lock: looked up on the receiving worker
    observer.setUserLookup([&](const QString& sender, std::function<void(std::optional<uint>)> answer) {
        {
            std::lock_guard guard(lock);
            asked << sender;
        }
        answer(sender == foreignName ? ::geteuid() + 1 : ::geteuid());
    });
    std::atomic<int> woken = 0;
    observer.observe(wakeUpName, [&] { ++woken; });
    const auto askedFor = [&](const QString& sender) {
        std::lock_guard guard(lock);
        return asked.count(sender);
    };

    foreign.post(wakeUpName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedFor(foreignName) == 1; }, 5000));
    own.post(wakeUpName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 1; }, 5000));
    foreign.post(wakeUpName);
    own.post(wakeUpName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 2; }, 5000));
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(askedFor(foreignName), 1) << "each sender's user is asked once";
}

// Any program of the user can broadcast the signal thousands of times. The sender's user is
// asked once while the answer is awaited, the names it posted meanwhile wake their observers
// once, and none of it runs on the main thread. The house bound for a turn of the main loop
// is 4 ms; 15 ms leaves room for a loaded machine's timer slack and still catches a flood
// handled on the main thread (hundreds of milliseconds).
TEST(CrossProcessSignalTest, AFloodCostsTheMainThreadNothingAndWakesOncePerName)
{
    PrivateBus bus;
    QDBusConnection flooder = bus.connect();
    QDBusConnection marker = bus.connect();
    const QString flooderName = flooder.baseService();
    DBusCrossProcessSignal observer(bus.connect());
    std::atomic<int> lookups = 0;
    // The flooder's answer is held (on the receiving worker) until the test lets it go.
    std::function<void(std::optional<uint>)> heldAnswer;
    std::atomic<QObject*> worker = nullptr;
    observer.setUserLookup([&](const QString& sender, std::function<void(std::optional<uint>)> answer) {
        if (sender != flooderName) {
            answer(::geteuid());
            return;
        }
        ++lookups;
        heldAnswer = std::move(answer);
        worker = new QObject;
    });
    std::atomic<int> woken = 0;
    std::atomic<int> ended = 0;
    std::atomic<int> marked = 0;
    const QString endName = QStringLiteral("flood.end");
    observer.observe(wakeUpName, [&] { ++woken; });
    observer.observe(endName, [&] { ++ended; });
    observer.observe(QStringLiteral("flood.marker"), [&] { ++marked; });
    const auto broadcast = [](QDBusConnection& from, const QString& name) {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(DBusCrossProcessSignal::path),
                                                         QLatin1String(DBusCrossProcessSignal::interface),
                                                         QLatin1String(DBusCrossProcessSignal::member));
        signal << name;
        from.send(signal);
    };

    const int flood = 2000;
    test::MainThreadProbe probe;
    std::thread sending([&] {
        for (int n = 0; n < flood; ++n)
            broadcast(flooder, n + 1 == flood ? endName : wakeUpName);
        // A call after the signals returns once the bus has passed every one of them on.
        flooder.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // Behind them all on the observer's side: once this wakes, the flood is in.
        broadcast(marker, QStringLiteral("flood.marker"));
    });
    EXPECT_TRUE(test::runEventLoopUntil([&] { return marked > 0; }, std::chrono::seconds(30)));
    sending.join();
    ASSERT_TRUE(worker.load());
    QMetaObject::invokeMethod(worker.load(), [&] {
        heldAnswer(::geteuid());
        worker.load()->deleteLater();
    }, Qt::QueuedConnection);
    EXPECT_TRUE(test::runEventLoopUntil([&] { return ended > 0; }, std::chrono::seconds(30)));
    EXPECT_LE(probe.longestOwnStall(), std::chrono::milliseconds(15));
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(woken, 1) << "a name posted many times while the sender was asked about wakes once";
    EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace quorvane::test
