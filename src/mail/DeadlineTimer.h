#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvane {

class SerialQueue;

// Fires the deadlines of script runs. Callbacks run on a thread of the timer's own, never
// on the caller's nor on the script queue, so a blocked queue cannot hold a deadline back.
class DeadlineTimer {
public:
    virtual ~DeadlineTimer() = default;
    // Calls `fire` once, `delay` from now.
    virtual void schedule(std::chrono::nanoseconds delay, std::function<void()> fire) = 0;
};

class SystemDeadlineTimer final : public DeadlineTimer {
public:
    SystemDeadlineTimer();
    ~SystemDeadlineTimer() override;
    void schedule(std::chrono::nanoseconds delay, std::function<void()> fire) override;

private:
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
