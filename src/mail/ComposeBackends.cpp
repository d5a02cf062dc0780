/*
 * Holds one process-wide set of backends behind a lock. Reading it fills each empty member with
 * its default and returns a copy, whose shared pointers keep those services alive for the caller
 * even if the set is replaced meanwhile.
 */
#include "mail/ComposeBackends.h"

#include "platform/compose/MailHostCompose.h"

#include <mutex>

namespace quorvane {

namespace {

std::mutex backendsLock;
ComposeBackends& slot()
{
    static ComposeBackends backends;
    return backends;
}

} // namespace

ComposeBackends ComposeBackends::shared()
{
    std::lock_guard lock(backendsLock);
    ComposeBackends& b = slot();
    if (!b.ax)
        b.ax = std::make_shared<MailHostAxApi>();
    if (!b.pasteboard)
        b.pasteboard = std::make_shared<QtPasteboard>();
    if (!b.keys)
        b.keys = std::make_shared<MailHostKeyEvents>();
    return b;
}

ComposeBackends ComposeBackends::setShared(ComposeBackends backends)
{
    std::lock_guard lock(backendsLock);
    return std::exchange(slot(), std::move(backends));
}

} // namespace quorvane
