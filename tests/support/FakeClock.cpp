/*
 * Lets tests control time without waiting. The clock keeps wall time and elapsed time apart:
 * setNow changes only the first, advance moves both. A sleep becomes an advance of that clock, and
 * ScopedDefaultTime puts both fakes in place for code that uses the defaults.
 */
#include "FakeClock.h"

namespace quorvane {

FakeClock::FakeClock(QDateTime start)
    : m_now(start.toUTC())
{
}

QDateTime FakeClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::nanoseconds FakeClock::elapsed() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

void FakeClock::setNow(const QDateTime& now)
{
    // Wall time may jump either way; monotonic time does not follow it.
    std::lock_guard lock(m_mutex);
    m_now = now.toUTC();
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(m_mutex);
    m_now = m_now.addMSecs(by.count());
    m_elapsed += by;
}

FakeSleeper::FakeSleeper(FakeClock& clock)
    : m_clock(clock)
{
}

void FakeSleeper::sleep(std::chrono::milliseconds duration, const CancellationToken& token)
{
    // A cancelled sleep is neither recorded nor moves the clock.
    token.throwIfCancelled();
    {
        // Released before the clock takes its own lock, so the two are not held together.
        std::lock_guard lock(m_mutex);
        m_requested.append(duration);
    }
    m_clock.advance(duration);
}

QList<std::chrono::milliseconds> FakeSleeper::requested() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

ScopedDefaultTime::ScopedDefaultTime(Clock& clock, Sleeper& sleeper)
    : m_previousClock(setDefaultClock(&clock))
    , m_previousSleeper(setDefaultSleeper(&sleeper))
{
}

ScopedDefaultTime::~ScopedDefaultTime()
{
    setDefaultClock(m_previousClock);
    setDefaultSleeper(m_previousSleeper);
}

} // namespace quorvane
