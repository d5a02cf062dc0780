#include "onboarding/OnboardingScheduler.h"

#include <QTimer>

namespace quorvane {

void QtOnboardingScheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    // Precise: the tick runs once a second for as long as the window shows.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(step));
}

} // namespace quorvane
