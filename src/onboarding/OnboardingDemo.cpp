#include "onboarding/OnboardingDemo.h"

namespace quorvane::onboardingdemo {

const std::array<OnboardingDemoPair, 3>& pairs()
{
    static const std::array<OnboardingDemoPair, 3> list{{
        {QStringLiteral("cant sorry busy that time"),
         QStringLiteral("Hi Sarah,\n\nThanks so much for the kind invitation. I'm afraid I'm tied up at that time and "
                        "won't be able to join. If it helps, I'd be happy to find a slot later in the week that works "
                        "for everyone.")},
        {QStringLiteral("lovely send proposal"),
         QStringLiteral("Hi Daniel,\n\nReally glad to hear that! I'll put the proposal together and send it across "
                        "shortly. If there's anything in particular it should cover, just let me know and I will make "
                        "sure it's included.")},
        {QStringLiteral("gr8 but first lwr rvw"),
         QStringLiteral("Hi Priya,\n\nThis looks good to me. Before we go ahead, I'd like my lawyer to review it. I'll "
                        "pass it over today and will come back to you as soon as I have the feedback.")},
    }};
    return list;
}

} // namespace quorvane::onboardingdemo
