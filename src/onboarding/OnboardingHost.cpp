#include "onboarding/OnboardingHost.h"

#include <mutex>

namespace quorvane {

namespace {
std::mutex hostMutex;
std::shared_ptr<OnboardingHost> installedHost;
} // namespace

std::shared_ptr<OnboardingHost> OnboardingHost::shared()
{
    std::lock_guard lock(hostMutex);
    return installedHost;
}

std::shared_ptr<OnboardingHost> OnboardingHost::setShared(std::shared_ptr<OnboardingHost> host)
{
    std::lock_guard lock(hostMutex);
    return std::exchange(installedHost, std::move(host));
}

} // namespace quorvane
