#pragma once

// The folder dialog. The application shows the desktop's and installs it at start-up, so
// that the areas below it can let the user pick a folder too.

#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Lets the user pick an existing folder, starting in `start`; nothing when cancelled.
    // Modal. Main thread.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& start) = 0;

    // The application's chooser; nullptr until one is installed. Any thread.
    static std::shared_ptr<FolderChooser> shared();
    // Installs one (tests install a scripted one); returns the one it replaces.
    static std::shared_ptr<FolderChooser> setShared(std::shared_ptr<FolderChooser> chooser);
};

} // namespace quorvane
