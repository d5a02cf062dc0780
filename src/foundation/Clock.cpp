/*
 * Supplies the process-wide time source and the cancellable wait. Each is reached through an
 * atomic pointer that starts at a static system object, so a setter can swap it while other
 * threads are reading.
 */
#include "foundation/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvane {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds SystemClock::elapsed() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SystemSleeper::sleep(std::chrono::milliseconds duration, const CancellationToken& token)
{
    token.throwIfCancelled();
    std::mutex mutex;
    std::condition_variable woken;
    bool cancelled = false;
    // The mutex is not held during registration, so a callback that runs before the wait starts
    // can still set the flag, and the wait then ends at once.
    const auto registration = token.onCancel([&] {
        std::lock_guard lock(mutex);
        cancelled = true;
        woken.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // The predicate stops a spurious wakeup from cutting the sleep short.
        woken.wait_for(lock, duration, [&] { return cancelled; });
    }
    token.throwIfCancelled();
}

namespace {
SystemClock systemClock;
SystemSleeper systemSleeper;
std::atomic<Clock*> currentClock{&systemClock};
std::atomic<Sleeper*> currentSleeper{&systemSleeper};
} // namespace

Clock& defaultClock()
{
    return *currentClock.load(std::memory_order_acquire);
}

Clock* setDefaultClock(Clock* clock)
{
    return currentClock.exchange(clock ? clock : &systemClock, std::memory_order_acq_rel);
}

Sleeper& defaultSleeper()
{
    return *currentSleeper.load(std::memory_order_acquire);
}

Sleeper* setDefaultSleeper(Sleeper* sleeper)
{
    return currentSleeper.exchange(sleeper ? sleeper : &systemSleeper, std::memory_order_acq_rel);
}

} // namespace quorvane
