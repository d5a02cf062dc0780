#pragma once

// The keyring work of the providers group, off the main thread: one serial lane per provider
// kind, so that the reads, writes and deletes of one kind reach the keyring in the order
// they were asked, while different kinds do not wait for each other. The lanes run on Qt's
// thread pool, like the rest of the application's keyring calls: a thread of their own per
// kind would cost the main thread several milliseconds to start on the group's first
// appearance.

#include "foundation/PoolTask.h"
#include "settings/AIProviderKind.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

class KeyringLanes {
public:
    KeyringLanes();
    // Jobs already queued still run (they hold nothing of the caller's).
    ~KeyringLanes();
    KeyringLanes(const KeyringLanes&) = delete;
    KeyringLanes& operator=(const KeyringLanes&) = delete;

    // Runs `fn` on the kind's lane after the jobs queued before it; its value, or what it
    // threw, comes back to the awaiting coroutine. `fn` must not reach the caller's objects:
    // it may outlive them.
    template <typename Fn>
    QCoro::Task<std::invoke_result_t<Fn&>> run(AIProviderKind kind, Fn fn)
    {
        return runElsewhere([this, kind](std::function<void()> job) { post(kind, std::move(job)); }, std::move(fn));
    }

private:
    struct Lane {
        std::mutex lock;
        std::deque<std::function<void()>> jobs;
        // A pool thread is draining the lane.
        bool draining = false;
    };

    // Queues `job` on the kind's lane, starting a pool thread to drain it when none is.
    void post(AIProviderKind kind, std::function<void()> job);
    static void drain(const std::shared_ptr<Lane>& lane);

    std::array<std::shared_ptr<Lane>, allAIProviderKinds.size()> m_lanes;
};

} // namespace quorvane
