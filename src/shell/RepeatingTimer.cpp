#include "shell/RepeatingTimer.h"

namespace quorvane {

void QtRepeatingTimer::schedule(std::chrono::milliseconds interval, std::function<void()> tick)
{
    // A new timer each time, as an invalidated one is gone for good: no tick of the old
    // schedule can follow.
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(interval);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(tick));
    m_timer->start();
}

} // namespace quorvane
