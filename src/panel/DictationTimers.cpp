/*
 * Runs jobs on one worker thread at set times, once or with a repeat. schedule() puts an entry
 * into a map sorted by due time and wakes loop(), which sleeps until the earliest entry is due and
 * runs its job outside the lock. The mutex guards the map and the stop flag, while an entry's
 * cancel flag is atomic and needs no lock. shutdown() sets the stop flag and joins the thread.
 */
#include "panel/DictationTimers.h"

#include <atomic>

namespace quorvane {

struct ThreadDictationTimers::Entry final : DictationTimer {
    std::function<void()> job;
    std::chrono::milliseconds every{0};
    std::atomic<bool> cancelled{false};
    void cancel() override { cancelled.store(true); }
};

ThreadDictationTimers::ThreadDictationTimers()
    : m_thread([this] { loop(); })
{
}

ThreadDictationTimers::~ThreadDictationTimers() { shutdown(std::chrono::milliseconds(1000)); }

std::shared_ptr<DictationTimer> ThreadDictationTimers::schedule(std::chrono::milliseconds first,
                                                                std::chrono::milliseconds every,
                                                                std::function<void()> job)
{
    auto entry = std::make_shared<Entry>();
    entry->job = std::move(job);
    entry->every = every;
    std::lock_guard lock(m_mutex);
    if (!m_stopping) {
        m_due.emplace(std::chrono::steady_clock::now() + first, entry);
        m_wake.notify_all();
    }
    return entry;
}

void ThreadDictationTimers::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_due.empty()) {
            m_wake.wait(lock);
            continue;
        }
        // Copied, since the map can change while the wait has the lock released. After a wake the
        // loop starts over, as an earlier entry or a stop may have come.
        const auto when = m_due.begin()->first;
        if (std::chrono::steady_clock::now() < when) {
            m_wake.wait_until(lock, when);
            continue;
        }
        std::shared_ptr<Entry> entry = m_due.begin()->second;
        m_due.erase(m_due.begin());
        if (entry->cancelled.load())
            continue;
        // A repeating job keeps its beat (no drift from the time the job takes).
        if (entry->every.count() > 0)
            m_due.emplace(when + entry->every, entry);
        // Unlocked, so that a job may itself call schedule().
        lock.unlock();
        if (!entry->cancelled.load())
            entry->job();
        lock.lock();
    }
    m_due.clear();
}

void ThreadDictationTimers::shutdown(std::chrono::milliseconds)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    // The jobs are short (a look at a few fields under a lock), so the thread ends at once.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quorvane
