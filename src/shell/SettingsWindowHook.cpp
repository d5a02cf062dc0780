/*
 * Keeps one replaceable callback under a mutex; open() copies it under the lock and calls the copy
 * after unlocking, so the step may itself call install() without deadlock.
 */
#include "shell/SettingsWindowHook.h"

#include <mutex>
#include <utility>

namespace quorvane::SettingsWindowHook {

namespace {

std::mutex hookLock;
std::function<void()>& installed()
{
    static std::function<void()> step;
    return step;
}

} // namespace

std::function<void()> install(std::function<void()> open)
{
    std::lock_guard lock(hookLock);
    return std::exchange(installed(), std::move(open));
}

void open()
{
    std::function<void()> step;
    {
        std::lock_guard lock(hookLock);
        step = installed();
    }
    if (step)
        step();
}

} // namespace quorvane::SettingsWindowHook
