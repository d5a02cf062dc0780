#pragma once

// The eight onboarding steps in their fixed order; the raw value is the step's index.

namespace quorvane {

enum class OnboardingStep {
    welcome = 0,
    demo = 1,
    connect = 2,
    permissionMail = 3,
    permissionAccessibility = 4,
    mailExtension = 5,
    teachVoice = 6,
    tryIt = 7,
};

inline constexpr int onboardingStepCount = 8;

// The next step; the last one stays.
constexpr OnboardingStep stepAfter(OnboardingStep step)
{
    return step == OnboardingStep::tryIt ? step : OnboardingStep(int(step) + 1);
}

// The previous step; welcome and demo both go back to welcome.
constexpr OnboardingStep stepBefore(OnboardingStep step)
{
    return int(step) <= int(OnboardingStep::demo) ? OnboardingStep::welcome : OnboardingStep(int(step) - 1);
}

// The steps whose goal can be checked and that advance by themselves once it holds.
constexpr bool isCheckableStep(OnboardingStep step)
{
    return step == OnboardingStep::permissionMail || step == OnboardingStep::permissionAccessibility ||
           step == OnboardingStep::mailExtension || step == OnboardingStep::teachVoice;
}

} // namespace quorvane
