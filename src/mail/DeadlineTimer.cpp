#include "mail/DeadlineTimer.h"

#include "foundation/SerialQueue.h"

#include <QTimer>

namespace quorvane {

SystemDeadlineTimer::SystemDeadlineTimer()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("ai.quorvane.applescript-deadlines")))
{
}

SystemDeadlineTimer::~SystemDeadlineTimer() = default;

void SystemDeadlineTimer::schedule(std::chrono::nanoseconds delay, std::function<void()> fire)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
    QObject* context = m_queue->context();
    // The timer is made on the timer's own thread, whatever thread schedules it.
    QMetaObject::invokeMethod(
        context,
        [context, ms, fire = std::move(fire)]() mutable {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(fire));
        },
        Qt::QueuedConnection);
}

} // namespace quorvane
