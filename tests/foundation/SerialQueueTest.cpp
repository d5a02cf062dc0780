/*
 * Checks a queue that runs jobs one after another on a single worker thread, and the ways it
 * stops. async() returns a future, sync() waits for the job's result, and both carry exceptions to
 * the caller. The first tests cover order, values and errors; later ones use Blocker to keep a
 * worker busy while the queue is shut down or destroyed within a time bound. The process-wide
 * shutdown tests run in a child process, since they would stop the queues of other tests too.
 */
#include <gtest/gtest.h>

#include "foundation/SerialQueue.h"
#include "foundation/Shutdown.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <future>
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
    // Jobs run in posting order, one at a time, so once the last future has finished the earlier
    // jobs are done too and batch can be read.
    last.waitForFinished();
    return batch;
}

// A job that holds its queue's worker until the test lets it go.
class Blocker {
public:
    // The job captures a shared_future because std::function needs a copyable target, which a
    // promise or plain future is not. The promise is declared first and so exists before its
    // future is taken.
    Blocker() : m_released(m_release.get_future().share()) {}
    // Frees the worker also when an assertion leaves the test early; otherwise the job would wait
    // for ever.
    ~Blocker() { release(); }
    std::function<void()> job()
    {
        return [this, released = m_released] {
            m_started.store(true);
            released.wait();
            m_ended.store(true);
        };
    }
    bool waitUntilStarted() { return QTest::qWaitFor([this] { return m_started.load(); }, 5000); }
    void release()
    {
        // The exchange lets one call through. Both the tests and the destructor call release(),
        // and a second set_value would throw.
        if (!m_done.exchange(true))
            m_release.set_value();
    }
    bool ended() const { return m_ended.load(); }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_done{false};
};

// True if the future has already finished with SerialQueueStopped. An unfinished future gives
// false at once instead of blocking, and another exception type would pass through to the caller.
bool carriesStopped(QFuture<void> future)
{
    if (!future.isFinished())
        return false;
    try {
        future.waitForFinished();
    } catch (const SerialQueueStopped&) {
        return true;
    }
    return false;
}

} // namespace

TEST(SerialQueue, RunsJobsInOrderOnOneThreadForItsWholeLife)
{
    SerialQueue queue(QStringLiteral("test.fifo"));
    EXPECT_EQ(queue.name(), QStringLiteral("test.fifo"));
    EXPECT_FALSE(queue.isCurrent());

    const Batch early = runBatch(queue, 0, 200);
    // Posted after the first batch has run dry, so it shows that the same thread is kept across an
    // idle spell.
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
    // A plain int is enough: the first job writes it and the second reads it on the same worker.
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
    // Here the outer call is async, so the test thread waits in result() while the worker runs the
    // nested sync inline.
    EXPECT_EQ(queue.async([&queue] { return queue.sync([] { return 7; }); }).result(), 7);
}

TEST(SerialQueue, ExceptionsReachTheCaller)
{
    SerialQueue queue(QStringLiteral("test.errors"));
    // The return type is spelled out because a lambda that just throws is deduced as void, which
    // is the case failVoid covers.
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
    // The context object decides where the functor runs, so it fires on the queue's thread and not
    // on the test thread.
    QTimer::singleShot(1, queue.context(), [&firedOn] { firedOn = QThread::currentThread(); });
    EXPECT_TRUE(QTest::qWaitFor([&firedOn] { return firedOn.load() != nullptr; }, 5000));
    EXPECT_EQ(firedOn.load(), queue.thread());
}

// Leaving the block destroys the queue, which first finishes the five jobs, so ran can be read
// afterwards without a lock.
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

TEST(SerialQueue, ShutdownEndsWithinItsBoundWhileAJobBlocksAndDropsWhatWaited)
{
    SerialQueue queue(QStringLiteral("test.shutdown"));
    // Declared after the queue and so destroyed first: if an assertion fails, the worker is
    // released before the queue's destructor waits for it.
    Blocker blocker;
    queue.async(blocker.job());
    ASSERT_TRUE(blocker.waitUntilStarted());
    std::atomic<bool> queuedRan{false};
    const QFuture<void> queued = queue.async([&queuedRan] { queuedRan = true; });

    QElapsedTimer took;
    took.start();
    // The blocker outlasts the 150 ms, so shutdown must give up and return false. The limit of
    // 1,000 ms below leaves room for a slow machine.
    EXPECT_FALSE(queue.shutdown(QDeadlineTimer(150))) << "the blocked job cannot have ended";
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(queue.isStopped());
    // Dropped, not left unfinished: a waiter learns the queue stopped.
    EXPECT_TRUE(carriesStopped(queued));
    EXPECT_TRUE(carriesStopped(queue.async([] {})));
    // With the worker still busy, a synchronous caller is told rather than made to wait.
    EXPECT_THROW(queue.sync([] { return 1; }), SerialQueueStopped);

    blocker.release();
    // Waits for the thread itself to finish, because the inline case below depends on the worker
    // having ended, not just on its job having returned.
    ASSERT_TRUE(queue.thread()->wait(5000));
    EXPECT_TRUE(blocker.ended());
    EXPECT_FALSE(queuedRan.load());
    // Once the worker has ended, a synchronous job runs on its caller.
    EXPECT_EQ(queue.sync([] { return QThread::currentThread(); }), QThread::currentThread());
}

TEST(SerialQueue, DestructionWaitsNoLongerThanItsBound)
{
    // Lives outside the block, so its job stays blocked while the queue's destructor waits and can
    // still be released afterwards.
    Blocker blocker;
    std::atomic<bool> queuedRan{false};
    QThread* worker = nullptr;
    QElapsedTimer took;
    {
        SerialQueue queue(QStringLiteral("test.bounded"), std::chrono::milliseconds(150));
        // Kept because the queue is gone by the time the test waits for its worker.
        worker = queue.thread();
        queue.async(blocker.job());
        ASSERT_TRUE(blocker.waitUntilStarted());
        queue.async([&queuedRan] { queuedRan = true; });
        took.start();
    }
    EXPECT_LT(took.elapsed(), 1000);
    // The worker was left running; once its job returns it ends without the jobs that
    // were still queued past the bound.
    blocker.release();
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_TRUE(blocker.ended());
    EXPECT_FALSE(queuedRan.load());
}

// Process-wide, so each runs in a process of its own.
TEST(SerialQueue, ShutdownAllStopsEveryLiveQueueAndEveryLaterOne)
{
    // The threadsafe style starts the child by running the test program afresh, rather than going
    // on from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int faults = 0;
            const auto check = [&faults](bool ok, const char* what) {
                // A googletest failure inside the child would not reach the parent, so faults are
                // counted and turned into the exit status, 0 when there are none.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++faults;
                }
            };
            SerialQueue busy(QStringLiteral("test.busy"));
            SerialQueue idle(QStringLiteral("test.idle"));
            Blocker blocker;
            busy.async(blocker.job());
            check(blocker.waitUntilStarted(), "blocker started");
            QElapsedTimer took;
            took.start();
            check(!SerialQueue::shutdownAll(QDeadlineTimer(200)), "a busy worker is reported");
            check(took.elapsed() < 1500, "bounded");
            check(SerialQueue::shutdownHasBegun(), "shutdown recorded");
            check(idle.isStopped() && idle.thread()->isFinished(), "idle queue ended");
            check(busy.isStopped(), "busy queue stopped");

            SerialQueue late(QStringLiteral("test.late"));
            check(late.isStopped() && late.thread() == nullptr, "a later queue starts no thread");
            check(carriesStopped(late.async([] {})), "a later queue runs no async job");
            check(late.sync([] { return 5; }) == 5, "a later queue runs sync jobs inline");

            blocker.release();
            check(busy.thread()->wait(5000), "busy worker ends after its job");
            std::fflush(stderr);
            std::_Exit(faults == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The pool is limited to one thread, so the 100 ms task holds it and the other task has to queue.
// Stopping with a 2,000 ms deadline then waits for the first, drops the second and still reports
// success.
TEST(SerialQueue, StoppingBackgroundWorkRunsStepsOnceQueuesStoppedAndWaitsForPoolTasks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int faults = 0;
            const auto check = [&faults](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++faults;
                }
            };
            SerialQueue queue(QStringLiteral("test.steps"));
            std::vector<QString> order;
            bool queueStoppedFirst = false;
            atShutdown(QStringLiteral("first"), [&](QDeadlineTimer) { order.push_back(QStringLiteral("first")); });
            atShutdown(QStringLiteral("second"), [&](QDeadlineTimer) {
                order.push_back(QStringLiteral("second"));
                // Steps run latest first, so this one runs before "first"; a queue already stopped
                // here is stopped for both.
                queueStoppedFirst = queue.isStopped();
            });
            // One pool thread: a running task is waited for, a queued one never starts.
            QThreadPool::globalInstance()->setMaxThreadCount(1);
            std::atomic<bool> running{false};
            std::atomic<bool> queuedRan{false};
            auto longTask = QtConcurrent::run([&running] {
                running = true;
                QThread::msleep(100);
            });
            auto queuedTask = QtConcurrent::run([&queuedRan] { queuedRan = true; });
            check(QTest::qWaitFor([&] { return running.load(); }, 5000), "pool task started");

            check(stopBackgroundWork(QDeadlineTimer(2000)), "everything ended in time");
            check(order == std::vector<QString>{QStringLiteral("second"), QStringLiteral("first")}, "latest first");
            check(queueStoppedFirst, "steps run after the queues stopped");
            check(longTask.isFinished() && !queuedRan.load(), "running task waited for, queued one dropped");

            bool late = false;
            atShutdown(QStringLiteral("late"), [&](QDeadlineTimer) { late = true; });
            check(late, "a step registered afterwards runs at once");
            std::fflush(stderr);
            std::_Exit(faults == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
