#include <gtest/gtest.h>

#include "foundation/SerialQueue.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <numeric>
#include <stdexcept>

using namespace quorvane;

namespace {

// Posts a batch of jobs and returns, once they all ran, the order and threads seen.
struct Batch {
    std::vector<int> order;
    std::vector<QThread*> threads;
};

Batch runBatch(SerialQueue& queue, int first, int count)
{
    Batch batch; // touched only on the queue until the last future is awaited
    QFuture<void> last;
    for (int i = first; i < first + count; ++i)
        last = queue.async([&batch, &queue, i] {
            EXPECT_TRUE(queue.isCurrent());
            batch.order.push_back(i);
            batch.threads.push_back(QThread::currentThread());
        });
    last.waitForFinished();
    return batch;
}

} // namespace

TEST(SerialQueue, RunsJobsInOrderOnOneThreadForItsWholeLife)
{
    SerialQueue queue(QStringLiteral("test.fifo"));
    EXPECT_EQ(queue.name(), QStringLiteral("test.fifo"));
    EXPECT_FALSE(queue.isCurrent());

    const Batch early = runBatch(queue, 0, 200);
    const Batch late = runBatch(queue, 200, 50);

    std::vector<int> expected(250);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> order = early.order;
    order.insert(order.end(), late.order.begin(), late.order.end());
    EXPECT_EQ(order, expected);

    for (const Batch* batch : {&early, &late})
        for (QThread* thread : batch->threads)
            EXPECT_EQ(thread, queue.thread());
    EXPECT_NE(queue.thread(), QThread::currentThread());
}

TEST(SerialQueue, ReturnsValuesAndWaitsBehindQueuedWork)
{
    SerialQueue queue(QStringLiteral("test.values"));
    int counter = 0;
    QFuture<void> first = queue.async([&counter] { counter = 1; });
    // sync is queued behind the earlier job, so it sees its effect.
    EXPECT_EQ(queue.sync([&counter] { return counter; }), 1);
    EXPECT_TRUE(first.isFinished());

    EXPECT_EQ(queue.async([] { return QStringLiteral("done"); }).result(), QStringLiteral("done"));
    // Move-only results come back through sync.
    std::unique_ptr<int> owned = queue.sync([] { return std::make_unique<int>(5); });
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, 5);
}

TEST(SerialQueue, SyncFromItsOwnQueueRunsInline)
{
    SerialQueue queue(QStringLiteral("test.reentrant"));
    const int answer = queue.sync([&queue] {
        // Waiting for itself would deadlock.
        return queue.sync([&queue] { return queue.isCurrent() ? 42 : -1; });
    });
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(queue.async([&queue] { return queue.sync([] { return 7; }); }).result(), 7);
}

TEST(SerialQueue, ExceptionsReachTheCaller)
{
    SerialQueue queue(QStringLiteral("test.errors"));
    const auto fail = []() -> int { throw std::runtime_error("queue job failed"); };
    const auto failVoid = [] { throw std::invalid_argument("void job failed"); };

    EXPECT_THROW(queue.sync(fail), std::runtime_error);
    EXPECT_THROW(queue.sync(failVoid), std::invalid_argument);
    EXPECT_THROW(queue.async(fail).result(), std::runtime_error);
    EXPECT_THROW(queue.async(failVoid).waitForFinished(), std::invalid_argument);

    // And through co_await, as coroutine callers use it (caught inside: QCoro::waitFor
    // does not carry exceptions out).
    const auto awaitIt = [&queue, fail]() -> QCoro::Task<bool> {
        try {
            co_await queue.async(fail);
        } catch (const std::runtime_error&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(QCoro::waitFor(awaitIt()));

    // The queue keeps working after a failed job.
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, HostsTimersOnItsThread)
{
    SerialQueue queue(QStringLiteral("test.timers"));
    std::atomic<QThread*> firedOn{nullptr};
    QTimer::singleShot(1, queue.context(), [&firedOn] { firedOn = QThread::currentThread(); });
    EXPECT_TRUE(QTest::qWaitFor([&firedOn] { return firedOn.load() != nullptr; }, 5000));
    EXPECT_EQ(firedOn.load(), queue.thread());
}

TEST(SerialQueue, DestructionRunsWhatWasAlreadyQueued)
{
    std::vector<int> ran;
    {
        SerialQueue queue(QStringLiteral("test.drain"));
        for (int i = 0; i < 5; ++i)
            queue.async([&ran, i] { ran.push_back(i); });
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}
