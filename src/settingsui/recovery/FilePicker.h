#pragma once

// The file dialogs of the settings backup. The application installs its dialogs at start-up
// (it lives above this area); tests install a recorder. Main thread.

#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Where to save a JSON file, offering `suggestedName`; nothing when cancelled.
    virtual std::optional<QString> saveFileName(const QString& suggestedName) = 0;
    // A JSON file to open; nothing when cancelled.
    virtual std::optional<QString> openFileName() = 0;

    // The installed picker; null while none is (every dialog then counts as cancelled).
    static std::shared_ptr<FilePicker> installed();
    // nullptr removes it.
    static void install(std::shared_ptr<FilePicker> picker);
};

} // namespace quorvane
