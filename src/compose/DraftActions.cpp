/*
 * Keeps the process's draft actions behind a mutex; each reader gets its own shared_ptr, so a
 * later install cannot destroy a set still in use.
 */
#include "compose/DraftActions.h"

#include <mutex>

namespace quorvane {

namespace {
std::mutex actionsMutex;
std::shared_ptr<DraftActions>& installed()
{
    static std::shared_ptr<DraftActions> actions;
    return actions;
}
} // namespace

void installDraftActions(std::shared_ptr<DraftActions> actions)
{
    std::lock_guard lock(actionsMutex);
    installed() = std::move(actions);
}

std::shared_ptr<DraftActions> installedDraftActions()
{
    std::lock_guard lock(actionsMutex);
    return installed();
}

} // namespace quorvane
