#pragma once

// The update controller seam over the real one: start-up starts the updater through the
// shared SoftwareUpdateController, and "Check for Updates" shows the check window (made on
// first use, kept for the run) and begins a user-initiated check in it. Main thread.

#include "app/Seams.h"

#include <memory>

namespace quorvane {

class FileRevealer;
class QuickAppWindow;
class SoftwareUpdateController;
class UpdateCheckModel;

class SoftwareUpdates final : public UpdateController {
public:
    // `controller` must outlive this object.
    SoftwareUpdates(SoftwareUpdateController& controller, std::unique_ptr<FileRevealer> revealer);
    ~SoftwareUpdates() override;

    void start() override;
    void checkForUpdates() override;

    // The check window; nothing until the first check.
    QuickAppWindow* window() const { return m_window.get(); }
    UpdateCheckModel* model() const;

private:
    SoftwareUpdateController& m_controller;
    std::unique_ptr<FileRevealer> m_revealer;
    std::unique_ptr<QuickAppWindow> m_window;
};

} // namespace quorvane
