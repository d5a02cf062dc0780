#pragma once

// What the panel asks of the application: windows it opens and commands it runs. The
// application installs its implementation at start-up; while none is installed every call
// does nothing (tests and the panel on its own).

#include "settings/SettingsTab.h"

#include <QCoro/QCoroTask>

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
    enum class Command {
        help,
        about,
        whatsNew,
        checkForUpdates,
        diagnoseMail,
        togglePanel,
        openWorkspace,
        markSpam,
        createSpamRule,
        openSettings,
        requestMailAccess,
    };
    virtual void run(Command command) = 0;
    virtual void quit() = 0;

    // Hides the panel without its own close handling; nothing while there is no panel.
    virtual void hidePanel() {}
    // Whether the running mail program still holds the compose plug-in of an earlier build:
    // reconciles the stored requirement with the mail process running now (which may remove
    // it), so it is asked only when the user opens a menu, never while drawing.
    virtual QCoro::Task<bool> mailExtensionRestartRequired() { co_return false; }
    // Offers to restart the mail program unless an offer or a restart is under way and once
    // the requirement still holds.
    virtual void offerMailExtensionRestart() {}

    // The installed delegate, or none. Main thread.
    static PanelDelegate* shared();
    static void install(std::shared_ptr<PanelDelegate> delegate);
};

} // namespace quorvane
