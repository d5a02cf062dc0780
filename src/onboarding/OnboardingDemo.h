#pragma once

// The demonstration's three fixed examples: terse keywords and the reply written from them.
// English text built into the program, shown as it is in every language.

#include <QString>

#include <array>

namespace quorvane {

struct OnboardingDemoPair {
    QString keywords;
    QString reply;
    bool operator==(const OnboardingDemoPair&) const = default;
};

namespace onboardingdemo {
const std::array<OnboardingDemoPair, 3>& pairs();
} // namespace onboardingdemo

} // namespace quorvane
