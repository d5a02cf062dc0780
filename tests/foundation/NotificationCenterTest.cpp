/*
 * Checks which observers a posted notification reaches and on which thread. addObserver ties a
 * callback to a name, an optional sender and a delivery mode, and returns a handle that ends the
 * registration through remove(). Posting-thread callbacks run inside post(); main-thread ones do
 * too when the post comes from the main thread, and are queued otherwise. The later tests cover
 * removal during a delivery, before a queued one runs, from within the callback, and after the
 * centre is gone.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>

using namespace quorvane;

namespace {
const QString changed = QStringLiteral("styleIndexerStatus");
const QString other = QStringLiteral("panelFocusInput");
} // namespace

TEST(NotificationCenter, MatchesByNameAndSender)
{
    NotificationCenter center;
    // The addresses serve as sender identities. They differ although both values are 0.
    const int senderA = 0;
    const int senderB = 0;
    QStringList heard;
    const auto record = [&heard](const char* who) {
        return [&heard, who](const Notification& n) {
            heard << QStringLiteral("%1:%2").arg(QLatin1String(who), n.userInfo.value(QStringLiteral("step")).toString());
        };
    };
    auto fromA = center.addObserver(changed, &senderA, NotificationDelivery::PostingThread, record("fromA"));
    auto fromAny = center.addObserver(changed, nullptr, NotificationDelivery::PostingThread, record("any"));
    auto otherName = center.addObserver(other, nullptr, NotificationDelivery::PostingThread, record("other"));

    center.post(changed, &senderA, {{QStringLiteral("step"), 1}});
    center.post(changed, &senderB, {{QStringLiteral("step"), 2}});
    center.post(changed, nullptr, {{QStringLiteral("step"), 3}});
    // Posts 2 and 3 do not reach fromA, whose sender differs, while the observer with a null
    // sender hears all three. Within post 1 the calls follow registration order.
    EXPECT_EQ(heard, (QStringList{"fromA:1", "any:1", "any:2", "any:3"}));

    heard.clear();
    fromAny.remove();
    EXPECT_FALSE(fromAny.isActive());
    center.post(changed, &senderA, {{QStringLiteral("step"), 4}});
    EXPECT_EQ(heard, QStringList{"fromA:4"});
}

TEST(NotificationCenter, DeliversOnTheThreadEachObserverAsked)
{
    NotificationCenter center;
    QThread* main = QThread::currentThread();
    // Atomic because a callback may store it on the worker while the test reads it on the main
    // thread.
    std::atomic<QThread*> postingSeen{nullptr};
    std::atomic<QThread*> mainSeen{nullptr};
    auto posting = center.addObserver(changed, nullptr, NotificationDelivery::PostingThread,
                                      [&](const Notification&) { postingSeen = QThread::currentThread(); });
    auto onMain = center.addObserver(changed, nullptr, NotificationDelivery::MainThread,
                                     [&](const Notification&) { mainSeen = QThread::currentThread(); });

    // Posted on the main thread: both are called inside post().
    center.post(changed);
    EXPECT_EQ(postingSeen.load(), main);
    EXPECT_EQ(mainSeen.load(), main);

    postingSeen = nullptr;
    mainSeen = nullptr;
    QThread* workerThread = nullptr;
    std::thread worker([&] {
        workerThread = QThread::currentThread();
        center.post(changed);
    });
    worker.join();
    EXPECT_EQ(postingSeen.load(), workerThread);
    // join() processes no events, so the delivery queued to the main thread cannot have run yet.
    EXPECT_EQ(mainSeen.load(), nullptr); // queued, not yet run
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainSeen.load() != nullptr; }, 5000));
    EXPECT_EQ(mainSeen.load(), main);
}

TEST(NotificationCenter, RemovedObserversAreNotCalledAfterwards)
{
    NotificationCenter center;
    int laterCalls = 0;
    // Declared first so that the remover's callback can refer to it; it is registered afterwards,
    // which puts it second in delivery order.
    NotificationObserver later;
    // The first observer removes the second while the same post is being delivered.
    auto remover = center.addObserver(changed, nullptr, NotificationDelivery::PostingThread,
                                      [&later](const Notification&) { later.remove(); });
    later = center.addObserver(changed, nullptr, NotificationDelivery::PostingThread,
                               [&laterCalls](const Notification&) { ++laterCalls; });
    center.post(changed);
    EXPECT_EQ(laterCalls, 0);

    // A delivery already queued to the main thread is dropped when removed first.
    int queuedCalls = 0;
    auto queued = center.addObserver(changed, nullptr, NotificationDelivery::MainThread,
                                     [&queuedCalls](const Notification&) { ++queuedCalls; });
    // Posting from another thread queues the delivery. It stays pending until processEvents(),
    // which leaves room for remove() in between.
    std::thread([&center] { center.post(changed); }).join();
    queued.remove();
    QCoreApplication::processEvents();
    EXPECT_EQ(queuedCalls, 0);

    // An observer may remove itself from inside its callback.
    int selfCalls = 0;
    // Captured by reference, because the handle is assigned after addObserver returns, which is
    // still before the first post.
    NotificationObserver self;
    self = center.addObserver(other, nullptr, NotificationDelivery::PostingThread, [&](const Notification&) {
        ++selfCalls;
        self.remove();
    });
    center.post(other);
    center.post(other);
    EXPECT_EQ(selfCalls, 1);
}

TEST(NotificationCenter, ObserverMayOutliveItsCentre)
{
    NotificationObserver observer;
    {
        NotificationCenter center;
        observer = center.addObserver(changed, nullptr, NotificationDelivery::PostingThread, [](const Notification&) {});
    }
    // The centre is already destroyed here, so remove() has to work without it.
    observer.remove();
    EXPECT_FALSE(observer.isActive());
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
