#pragma once

#include "foundation/Clock.h"

#include <QList>

#include <chrono>
#include <mutex>

namespace quorvane {

// A clock that moves only when told to. Thread-safe.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    std::chrono::nanoseconds elapsed() const override;

    void setNow(const QDateTime& now);
    void advance(std::chrono::milliseconds by);

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    std::chrono::nanoseconds m_elapsed{0};
};

// Returns at once, moving the fake clock by the requested time, and remembers each request.
class FakeSleeper final : public Sleeper {
public:
    explicit FakeSleeper(FakeClock& clock);

    void sleep(std::chrono::milliseconds duration, const CancellationToken& token = {}) override;
    QList<std::chrono::milliseconds> requested() const;

private:
    FakeClock& m_clock;
    mutable std::mutex m_mutex;
    QList<std::chrono::milliseconds> m_requested;
};

// Installs a clock and sleeper as the process defaults for one scope.
class ScopedDefaultTime {
public:
    ScopedDefaultTime(Clock& clock, Sleeper& sleeper);
    ~ScopedDefaultTime();
    ScopedDefaultTime(const ScopedDefaultTime&) = delete;
    ScopedDefaultTime& operator=(const ScopedDefaultTime&) = delete;

private:
    Clock* m_previousClock;
    Sleeper* m_previousSleeper;
};

} // namespace quorvane
