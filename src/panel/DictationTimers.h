#pragma once

// The timers of a dictation (the pause watchdog and the maximum duration) run on a worker
// thread, so that a busy main thread never delays a stop. Tests replace them with timers
// that move only with a fake clock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvane {

class DictationTimer {
public:
    virtual ~DictationTimer() = default;
    // After it returns the job is not started again (a run under way may finish). Any
    // thread, the job's own included.
    virtual void cancel() = 0;
};

class DictationTimers {
public:
    virtual ~DictationTimers() = default;
    // Runs `job` after `first`, then every `every` (zero: once), on the timers' thread.
    virtual std::shared_ptr<DictationTimer> schedule(std::chrono::milliseconds first, std::chrono::milliseconds every,
                                                     std::function<void()> job) = 0;
    // Stops the thread for good; jobs not run by then never run.
    virtual void shutdown(std::chrono::milliseconds wait) = 0;
};

class ThreadDictationTimers final : public DictationTimers {
public:
    ThreadDictationTimers();
    ~ThreadDictationTimers() override;

    std::shared_ptr<DictationTimer> schedule(std::chrono::milliseconds first, std::chrono::milliseconds every,
                                             std::function<void()> job) override;
    void shutdown(std::chrono::milliseconds wait) override;

    struct Entry;

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<Entry>> m_due;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorvane
