#pragma once

// Delayed steps of onboarding (the tick, the automatic advance, the hint after closing),
// replaceable so that tests move time themselves. A step whose context is gone is skipped.

#include <QObject>

#include <chrono>
#include <functional>

namespace quorvane {

class OnboardingScheduler {
public:
    virtual ~OnboardingScheduler() = default;
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) = 0;
};

class QtOnboardingScheduler final : public OnboardingScheduler {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override;
};

} // namespace quorvane
