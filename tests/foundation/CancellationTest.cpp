/*
 * Checks that a cancel reaches whoever holds the source's token: registered callbacks, linked
 * sources, and sleeps both awaited and blocking. The first tests run on one thread and fix the
 * rules for registering; the last ones cancel across threads. Those use a 30 second sleep and a
 * far lower time limit, so a sleep that misses the cancel fails the test.
 */
#include <gtest/gtest.h>

#include "foundation/Cancellation.h"
#include "foundation/Clock.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>

#include <thread>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {
// QCoro::waitFor does not carry exceptions out, so the outcome is caught inside.
QCoro::Task<bool> endsCancelled(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const CancelledError&) {
        co_return true;
    }
    co_return false;
}
} // namespace

TEST(Cancellation, CallbacksHearTheCancelOnceUnlessUnregistered)
{
    CancellationSource source;
    const CancellationToken token = source.token();
    int kept = 0;
    int dropped = 0;
    auto keep = token.onCancel([&kept] { ++kept; });
    auto drop = token.onCancel([&dropped] { ++dropped; });
    // This one is dropped by reset() and the next by leaving its block; both add to the same
    // counter, which has to stay at 0.
    drop.reset();
    {
        auto scoped = token.onCancel([&dropped] { ++dropped; });
    }
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());

    source.cancel();
    // The second cancel must have no effect: kept ends at 1, not 2.
    source.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(source.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);

    // Registering late runs the callback at once.
    int late = 0;
    auto after = token.onCancel([&late] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Cancellation, CallbackMayDropItsOwnRegistration)
{
    CancellationSource source;
    // Declared outside the callback, which reaches it by reference and resets it while it is still
    // running.
    CancellationRegistration self;
    bool ran = false;
    self = source.token().onCancel([&] {
        ran = true;
        self.reset(); // must not wait for itself
    });
    source.cancel();
    EXPECT_TRUE(ran);
}

TEST(Cancellation, LinkedSourcesFollowTheirParentOnly)
{
    CancellationSource parent;
    CancellationSource child(parent.token());
    CancellationSource grandchild(child.token());
    CancellationSource sibling(parent.token());

    // Cancelled first, while the parent is still live, to show that a cancel does not travel
    // upwards or sideways.
    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    bool heard = false;
    auto registration = grandchild.token().onCancel([&heard] { heard = true; });
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.token().isCancelled());
    EXPECT_TRUE(heard);

    // A child linked to a token that is already cancelled starts cancelled.
    CancellationSource lateChild(parent.token());
    EXPECT_TRUE(lateChild.isCancelled());
}

TEST(Cancellation, DefaultTokenIsNeverCancelled)
{
    // A token without a source has nobody to cancel it, so registering on it is allowed and the
    // callback stays unused.
    const CancellationToken none;
    bool ran = false;
    auto registration = none.onCancel([&ran] { ran = true; });
    EXPECT_FALSE(none.isCancelled());
    EXPECT_NO_THROW(none.throwIfCancelled());
    EXPECT_FALSE(ran);
}

TEST(Cancellation, SleepForEndsAfterItsTime)
{
    EXPECT_NO_THROW(QCoro::waitFor(sleepFor(1ms)));
    CancellationSource untouched;
    EXPECT_NO_THROW(QCoro::waitFor(sleepFor(1ms, untouched.token())));
}

TEST(Cancellation, SleepForWakesEarlyWhenCancelledFromAnotherThread)
{
    CancellationSource source;
    QElapsedTimer timer;
    timer.start();
    // The zero timer fires only once the coroutine is suspended in its sleep.
    std::atomic<bool> sleeping{false};
    QTimer::singleShot(0, [&sleeping] { sleeping = true; });
    // The flag is atomic because this thread reads it while the main thread's event loop sets it.
    std::thread canceller([&] {
        while (!sleeping)
            std::this_thread::yield();
        source.cancel();
    });
    EXPECT_TRUE(QCoro::waitFor(endsCancelled(sleepFor(30s, source.token()))));
    // Joined before the locals it uses go away; destroying a thread that is still joinable would
    // end the program.
    canceller.join();
    EXPECT_LT(timer.elapsed(), 10000);

    // Already cancelled: no wait at all.
    EXPECT_TRUE(QCoro::waitFor(endsCancelled(sleepFor(30s, source.token()))));
}

TEST(Cancellation, BlockingSleeperWakesEarlyWhenCancelled)
{
    SystemSleeper sleeper;
    CancellationSource source;
    QElapsedTimer timer;
    timer.start();
    bool threw = false;
    std::thread worker([&] {
        // Caught inside the thread, since an exception leaving a thread function terminates the
        // program.
        try {
            sleeper.sleep(30s, source.token());
        } catch (const CancelledError&) {
            threw = true;
        }
    });
    // May come before or after the worker begins to sleep; either way the sleep has to end by
    // throwing.
    source.cancel();
    worker.join();
    // Safe to read without an atomic because join() orders the worker's write before it.
    EXPECT_TRUE(threw);
    EXPECT_LT(timer.elapsed(), 10000);

    EXPECT_NO_THROW(sleeper.sleep(1ms));
}
