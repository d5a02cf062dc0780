#include "foundation/WriterQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvane;

namespace {

constexpr auto bound = std::chrono::seconds(10);

qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// A job that holds its queue until the test lets it go, so that later jobs wait behind it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::function<void()> job()
    {
        return [f = opened] { (void)f.wait_for(std::chrono::seconds(5)); };
    }
};

// Jobs run in the order given, and a waiting state write gives way to a newer one, but never
// jumps over an ordinary job queued between them.
TEST(WriterQueue, RunsInOrderAndTheNewestWaitingStateWins)
{
    WriterQueue queue(QStringLiteral("test"));
    std::mutex lock;
    QStringList ran;
    auto note = [&](const QString& what) {
        return [&, what] {
            std::lock_guard guard(lock);
            ran << what;
        };
    };
    Gate gate;
    ASSERT_TRUE(queue.post(gate.job()));
    queue.postState(note(QStringLiteral("state 1")));
    queue.postState(note(QStringLiteral("state 2")));
    queue.post(note(QStringLiteral("append")));
    queue.postState(note(QStringLiteral("state 3")));
    queue.postState(note(QStringLiteral("state 4")));
    gate.open.set_value();

    ASSERT_TRUE(queue.flush(QDeadlineTimer(bound)));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("state 2"), QStringLiteral("append"), QStringLiteral("state 4")}));
}

// Many stores' writers share a small pool: a slow one does not hold up the others' flushes
// for good, and none of them needs a thread of its own.
TEST(WriterQueue, ManyQueuesShareTheSmallPool)
{
    const qsizetype threadsBefore = threadCount();
    std::vector<std::unique_ptr<WriterQueue>> queues;
    std::atomic<int> done = 0;
    for (int i = 0; i < 16; ++i) {
        queues.push_back(std::make_unique<WriterQueue>(QStringLiteral("store %1").arg(i)));
        queues.back()->postState([&] { ++done; });
    }
    for (auto& q : queues)
        ASSERT_TRUE(q->flush(QDeadlineTimer(bound)));
    EXPECT_EQ(done.load(), 16);
    EXPECT_LE(threadCount(), threadsBefore + WriterQueue::poolSize());
}

// A job that flushes its own queue (a store written from its writer) answers at once rather
// than waiting for itself.
TEST(WriterQueue, FlushFromItsOwnJobDoesNotWaitForItself)
{
    WriterQueue queue(QStringLiteral("self"));
    std::promise<bool> answer;
    ASSERT_TRUE(queue.post([&] { answer.set_value(queue.isCurrent() && !queue.flush(QDeadlineTimer(bound))); }));
    auto result = answer.get_future();
    ASSERT_EQ(result.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

// (Last: it stops every queue of the process.)
// A stop finishes what was handed over and refuses the rest; stopping every queue also
// stops those made later (the factory reset keeps them stopped until the relaunch).
TEST(WriterQueue, StopFlushesThenRefusesForGood)
{
    WriterQueue early(QStringLiteral("early"));
    std::atomic<int> ran = 0;
    Gate gate;
    early.post(gate.job());
    early.postState([&] { ++ran; });
    std::thread opener([&] { gate.open.set_value(); });
    EXPECT_TRUE(WriterQueue::stopAll(QDeadlineTimer(bound)));
    opener.join();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(early.isStopped());
    EXPECT_FALSE(early.post([&] { ++ran; }));

    WriterQueue late(QStringLiteral("late"));
    EXPECT_TRUE(late.isStopped());
    EXPECT_FALSE(late.postState([&] { ++ran; }));
    EXPECT_TRUE(late.flush(QDeadlineTimer(bound)));
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
