#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quorvane {

// A repeating tick on the thread that owns it, behind a seam so that timed behaviour can be
// tested without waiting.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    // Replaces any earlier schedule: from now on `tick` runs every `interval`.
    virtual void schedule(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

class QtRepeatingTimer final : public RepeatingTimer {
public:
    void schedule(std::chrono::milliseconds interval, std::function<void()> tick) override;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace quorvane
