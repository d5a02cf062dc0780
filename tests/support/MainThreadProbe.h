#pragma once

// How long the main thread goes without serving its event loop: a timer on it ticks every
// couple of milliseconds, and the longest gap between two ticks (or since the last one) is
// the longest stall. A call that blocks the thread shows as one long gap. While measuring,
// wait with runEventLoopUntil: QTest::qWaitFor sleeps between its passes, which the probe
// would count as stalls.
//
// On a busy machine the thread also waits for a processor now and then; the kernel counts
// that time (/proc/thread-self/schedstat), so the probe can tell the thread's own stalls
// (running, or blocked in a call) from the machine's.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace quorvane::test {

class MainThreadProbe {
public:
    explicit MainThreadProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(2))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        reset();
        m_timer.start();
    }

    // Forgets what was measured so far.
    void reset()
    {
        m_clock.start();
        m_last = 0;
        m_lastWaiting = waitingForProcessorNs();
        m_longest = 0;
        m_longestOwn = 0;
        m_ticks = 0;
    }
    // The longest time between two turns of the event loop.
    std::chrono::milliseconds longestStall() const
    {
        return std::chrono::milliseconds(std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1000000);
    }
    // The same without the time the thread only waited for a processor.
    std::chrono::milliseconds longestOwnStall() const
    {
        const qint64 sinceLast = m_clock.nsecsElapsed() - m_last - (waitingForProcessorNs() - m_lastWaiting);
        return std::chrono::milliseconds(std::max(m_longestOwn, sinceLast) / 1000000);
    }
    int ticks() const { return m_ticks; }

private:
    // Nanoseconds this thread has spent runnable but waiting for a processor.
    static qint64 waitingForProcessorNs()
    {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        return stat.readAll().split(' ').value(1).trimmed().toLongLong();
    }

    void sample()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 waiting = waitingForProcessorNs();
        const qint64 gap = now - m_last;
        m_longest = std::max(m_longest, gap);
        m_longestOwn = std::max(m_longestOwn, gap - (waiting - m_lastWaiting));
        m_last = now;
        m_lastWaiting = waiting;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastWaiting = 0;
    qint64 m_longest = 0;
    qint64 m_longestOwn = 0;
    int m_ticks = 0;
};

// Runs the thread's event loop, without sleeping, until `done` holds or `timeout` passed;
// whether it holds.
inline bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(std::chrono::milliseconds(1));
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// Runs the thread's event loop for `duration`.
inline void runEventLoopFor(std::chrono::milliseconds duration)
{
    runEventLoopUntil([] { return false; }, duration);
}

} // namespace quorvane::test
