/*
 * Hands a step to QTimer::singleShot with its context, so a context destroyed earlier takes the
 * step with it.
 */
#include "panel/OneShotScheduler.h"

#include <QTimer>

namespace quorvane {

void QtOneShotScheduler::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    QTimer::singleShot(delay, context, std::move(step));
}

QtOneShotScheduler& QtOneShotScheduler::shared()
{
    static QtOneShotScheduler scheduler;
    return scheduler;
}

} // namespace quorvane
