#pragma once

// What onboarding asks of the application: the application installs its implementation at
// start-up; while none is installed every call does nothing. Main thread.

#include "settings/SettingsTab.h"

#include <QString>

#include <memory>

namespace quorvane {

class OnboardingHost {
public:
    virtual ~OnboardingHost() = default;
    // The one-time hint under the tray icon.
    virtual void showMenubarHint() = 0;
    // Starts learning the user's style from sent mail; nothing while a run is under way.
    virtual void reindex() = 0;
    virtual void openSettings(SettingsTab tab) = 0;
    // Starts the software updater now that onboarding is over.
    virtual void startUpdater() = 0;
    // Opens the reply panel (made on first use) with `cue` in its field as a reply request.
    virtual void showPanelWithCue(const QString& cue, bool persistInRecents, bool asReply) = 0;

    static std::shared_ptr<OnboardingHost> shared();
    // Installs one (tests install a recorder); returns the one it replaces.
    static std::shared_ptr<OnboardingHost> setShared(std::shared_ptr<OnboardingHost> host);
};

} // namespace quorvane
