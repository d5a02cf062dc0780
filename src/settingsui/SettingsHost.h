#pragma once

// What the settings window asks of the application around it: style learning's re-index and
// its stop, showing onboarding again, relaunching and checking for updates. The application
// installs its implementation at start-up (it lives above this area); until then, and in
// tests that install nothing, every call does nothing. Main thread.

#include <memory>

namespace quorvane {

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Starts a re-index of the sent mail; ignored while one runs.
    virtual void reindex() = 0;
    // Stops the running re-index; nothing without one.
    virtual void cancelReindex() = 0;
    virtual bool isReindexing() const = 0;
    // Brings the onboarding window forward.
    virtual void showOnboarding() = 0;
    // Starts a new instance of the application and ends this one.
    virtual void relaunch() = 0;
    // Checks for updates now, as the menu command does.
    virtual void checkForUpdates() = 0;

    // The installed host; null while none is.
    static std::shared_ptr<SettingsHost> installed();
    // nullptr removes it.
    static void install(std::shared_ptr<SettingsHost> host);

    // The calls above on the installed host, doing nothing while there is none.
    static void requestReindex();
    static void requestCancelReindex();
    static bool reindexRunning();
    static void requestOnboarding();
    static void requestRelaunch();
    static void requestUpdateCheck();
};

} // namespace quorvane
