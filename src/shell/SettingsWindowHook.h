#pragma once

// Opening the settings window, which lives above every area that asks for it: the
// application installs the step at start-up.

#include <functional>

namespace quorvane::SettingsWindowHook {

// Replaces the step (an empty one removes it); returns the one it replaces. Any thread.
std::function<void()> install(std::function<void()> open);
// Opens the settings window without focusing a pane; nothing without an installed step.
// Main thread.
void open();

} // namespace quorvane::SettingsWindowHook
