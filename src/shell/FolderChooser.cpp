/*
 * Keeps the process's folder chooser under a lock and hands out owning pointers, so one replaced
 * through setShared() lives on until its last user lets go of it.
 */
#include "shell/FolderChooser.h"

#include <mutex>
#include <utility>

namespace quorvane {

namespace {

std::mutex chooserLock;
std::shared_ptr<FolderChooser>& installed()
{
    static std::shared_ptr<FolderChooser> chooser;
    return chooser;
}

} // namespace

std::shared_ptr<FolderChooser> FolderChooser::shared()
{
    std::lock_guard lock(chooserLock);
    return installed();
}

std::shared_ptr<FolderChooser> FolderChooser::setShared(std::shared_ptr<FolderChooser> chooser)
{
    std::lock_guard lock(chooserLock);
    return std::exchange(installed(), std::move(chooser));
}

} // namespace quorvane
