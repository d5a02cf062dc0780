#pragma once

// Onboarding's way back to the application: every call goes to the running delegate and does
// nothing while there is none. Main thread.

#include "onboarding/OnboardingHost.h"

namespace quorvane {

class DelegateOnboardingHost final : public OnboardingHost {
public:
    void showMenubarHint() override;
    void reindex() override;
    void openSettings(SettingsTab tab) override;
    void startUpdater() override;
    void showPanelWithCue(const QString& cue, bool persistInRecents, bool asReply) override;
};

} // namespace quorvane
