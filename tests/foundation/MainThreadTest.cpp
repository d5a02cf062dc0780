/*
 * Checks how work reaches the main thread: through a blocking call that waits for its result, and
 * through a post that returns at once. The tests run on the main thread and use QTest::qWaitFor to
 * process its events, since queued work runs from there.
 */
#include <gtest/gtest.h>

#include "foundation/MainThread.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace quorvane;

TEST(MainThread, BlockingHopFromAWorkerReturnsTheResultOrRethrows)
{
    ASSERT_TRUE(onMainThread());
    std::atomic<bool> done{false};
    bool workerWasOffMain = true;
    int answer = 0;
    QThread* ranOn = nullptr;
    bool rethrown = false;
    // Plain variables are enough for the results: the worker waits while its main-thread job runs,
    // and the test reads them after join.
    std::thread worker([&] {
        workerWasOffMain = !onMainThread();
        answer = invokeOnMainBlocking([&] {
            ranOn = QThread::currentThread();
            return onMainThread() ? 7 : -1;
        });
        try {
            invokeOnMainBlocking([] { throw std::runtime_error("main failed"); });
        } catch (const std::runtime_error& error) {
            rethrown = std::string(error.what()) == "main failed";
        }
        done = true;
    });
    // The main thread must keep its event loop turning for the hop to land.
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(workerWasOffMain);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_TRUE(rethrown);
}

TEST(MainThread, BlockingHopOnTheMainThreadRunsDirectly)
{
    // No event loop runs here: a queued hop would never return.
    EXPECT_EQ(invokeOnMainBlocking([] { return QStringLiteral("direct"); }), QStringLiteral("direct"));
    EXPECT_THROW(invokeOnMainBlocking([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(MainThread, PostToMainQueuesInOrder)
{
    std::vector<int> ran;
    postToMain([&ran] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty()); // queued even when posted from the main thread
    std::thread worker([&ran] {
        postToMain([&ran] { ran.push_back(onMainThread() ? 2 : -2); });
        postToMain([&ran] { ran.push_back(onMainThread() ? 3 : -3); });
    });
    // Joining before events are processed works because a post does not wait. The three jobs are
    // still queued at this point and run in posting order once qWaitFor starts.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran.size() == 3; }, 5000));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
