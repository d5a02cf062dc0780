#pragma once

// The settings backup's file dialogs: the desktop's own save and open dialogs for JSON files.

#include "settingsui/recovery/FilePicker.h"

namespace quorvane {

class DialogFilePicker final : public FilePicker {
public:
    std::optional<QString> saveFileName(const QString& suggestedName) override;
    std::optional<QString> openFileName() override;
};

} // namespace quorvane
