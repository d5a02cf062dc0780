#pragma once

// The settings window's way back to the application: every call goes to the running
// delegate and does nothing while there is none. Main thread.

#include "settingsui/SettingsHost.h"

namespace quorvane {

class DelegateSettingsHost final : public SettingsHost {
public:
    void reindex() override;
    void cancelReindex() override;
    bool isReindexing() const override;
    void showOnboarding() override;
    void relaunch() override;
    void checkForUpdates() override;
};

} // namespace quorvane
