/*
 * Keeps one process-wide picker behind a mutex. Both are allocated once and never freed, so calls
 * late in the exit still find them, and installed() returns a shared owner that outlasts a
 * replacement.
 */
#include "settingsui/recovery/FilePicker.h"

#include <mutex>

namespace quorvane {

namespace {

std::mutex& pickerLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<FilePicker>& installedPicker()
{
    static auto* picker = new std::shared_ptr<FilePicker>;
    return *picker;
}

} // namespace

std::shared_ptr<FilePicker> FilePicker::installed()
{
    std::lock_guard lock(pickerLock());
    return installedPicker();
}

void FilePicker::install(std::shared_ptr<FilePicker> picker)
{
    std::lock_guard lock(pickerLock());
    installedPicker() = std::move(picker);
}

} // namespace quorvane
