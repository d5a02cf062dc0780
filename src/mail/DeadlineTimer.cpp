#include "mail/DeadlineTimer.h"

#include "foundation/SerialQueue.h"

#include <QTimer>

#include <mutex>

namespace quorvane {

namespace {

// A deadline fires once: from its timer, or, when the timer's queue stops first (the
// process is ending), as the timer goes away. A waiter is then never left waiting.
class Deadline {
public:
    explicit Deadline(std::function<void()> fire)
        : m_fire(std::move(fire))
    {
    }
    ~Deadline() { fire(); }
    void fire()
    {
        std::function<void()> fire;
        {
            std::lock_guard guard(m_lock);
            fire = std::exchange(m_fire, nullptr);
        }
        if (fire)
            fire();
    }

private:
    std::mutex m_lock;
    std::function<void()> m_fire;
};

} // namespace

SystemDeadlineTimer::SystemDeadlineTimer()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("ai.quorvane.applescript-deadlines")))
{
}

SystemDeadlineTimer::~SystemDeadlineTimer() = default;

void SystemDeadlineTimer::schedule(std::chrono::nanoseconds delay, std::function<void()> fire)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
    auto deadline = std::make_shared<Deadline>(std::move(fire));
    // The timer is made on the timer's own thread, whatever thread schedules it.
    SerialQueue* queue = m_queue.get();
    (void)m_queue->async([queue, ms, deadline] {
        QTimer::singleShot(ms, Qt::PreciseTimer, queue->context(), [deadline] { deadline->fire(); });
    });
}

} // namespace quorvane
