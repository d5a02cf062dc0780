#pragma once

// What the panel asks of the application: windows it opens and commands it runs. The
// application installs its implementation at start-up; while none is installed every call
// does nothing (tests and the panel on its own).

#include "settings/SettingsTab.h"

#include <memory>
#include <optional>

namespace quorvane {

class PanelDelegate {
public:
    virtual ~PanelDelegate() = default;

    virtual void openSettings(std::optional<SettingsTab> focusing) = 0;
    virtual void openWorkspace() = 0;
    virtual void openInboxReset() = 0;
    virtual void requestMailAccess() = 0;
    virtual void reindexSentMail() = 0;
    // The tray menu's status commands, run from the footer's menu.
    enum class Command { help, about, whatsNew, checkForUpdates, diagnoseMail };
    virtual void run(Command command) = 0;
    virtual void quit() = 0;

    // The installed delegate, or none. Main thread.
    static PanelDelegate* shared();
    static void install(std::shared_ptr<PanelDelegate> delegate);
};

} // namespace quorvane
