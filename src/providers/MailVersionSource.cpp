/*
 * Holds one replaceable callback behind a mutex and asks it for the version on each call.
 */
#include "providers/MailVersionSource.h"

#include <mutex>

namespace quorvane {

namespace {
std::mutex sourceLock;
MailVersionSource& installedSource()
{
    static MailVersionSource source;
    return source;
}
} // namespace

void setMailVersionSource(MailVersionSource source)
{
    std::lock_guard lock(sourceLock);
    installedSource() = std::move(source);
}

std::optional<QString> currentMailVersion()
{
    MailVersionSource source;
    {
        // Only the copy is made under the lock; the source runs after its release and may itself
        // call setMailVersionSource() without deadlock.
        std::lock_guard lock(sourceLock);
        source = installedSource();
    }
    if (!source)
        return std::nullopt;
    std::optional<QString> version = source();
    if (version && version->isEmpty())
        return std::nullopt;
    return version;
}

} // namespace quorvane
