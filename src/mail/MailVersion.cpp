#include "mail/MailVersion.h"

#include "mail/MailBridge.h"
#include "mail/ScriptRunner.h"
#include "platform/workspace/Workspace.h"

namespace quorvane::MailVersion {

namespace {

std::optional<QString> usable(std::optional<QString> version)
{
    if (version && !version->trimmed().isEmpty())
        return version;
    return std::nullopt;
}

} // namespace

std::optional<QString> read(Workspace& workspace)
{
    if (auto running = usable(workspace.runningVersion(MailBridge::mailBundleIdentifier)))
        return running;
    return usable(workspace.installedVersion(MailBridge::mailBundleIdentifier));
}

std::optional<QString> cached()
{
    // Concurrent first calls wait for the one reading.
    static const std::optional<QString> version = read(MailBridge::runner()->workspace());
    return version;
}

} // namespace quorvane::MailVersion
