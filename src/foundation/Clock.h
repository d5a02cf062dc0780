#pragma once

#include "foundation/Cancellation.h"

#include <QDateTime>

#include <chrono>

namespace quorvane {

// Where time comes from, so that timed behaviour can be tested without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, in UTC.
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary fixed point; use it for durations and deadlines.
    virtual std::chrono::nanoseconds elapsed() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::nanoseconds elapsed() const override;
};

// Blocking waits between the steps of background work (never on the main thread).
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Blocks for `duration`; wakes early and throws CancelledError when `token` is cancelled.
    virtual void sleep(std::chrono::milliseconds duration, const CancellationToken& token = {}) = 0;
};

class SystemSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds duration, const CancellationToken& token = {}) override;
};

// Process-wide defaults. Tests may replace them; the replacement must outlive its use,
// and passing nullptr restores the system one. Each setter returns the previous value.
Clock& defaultClock();
Clock* setDefaultClock(Clock* clock);
Sleeper& defaultSleeper();
Sleeper* setDefaultSleeper(Sleeper* sleeper);

} // namespace quorvane
