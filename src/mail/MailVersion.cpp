/*
 * Reads the mail program's version in the background and keeps it for callers that cannot wait.
 * cached() calls readInBackground(), which queues readAndKeep() on the application object's
 * thread; that coroutine awaits read() and stores the answer under knownLock.
 */
#include "mail/MailVersion.h"

#include "mail/MailBridge.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace quorvane::MailVersion {

namespace {

std::optional<QString> usable(std::optional<QString> version)
{
    if (version && !version->trimmed().isEmpty())
        return version;
    return std::nullopt;
}

std::mutex knownLock;
std::optional<QString> knownVersion;
std::shared_ptr<Workspace> readWorkspace;
std::atomic<bool> readStarted{false};

QCoro::Task<> readAndKeep()
{
    std::shared_ptr<Workspace> workspace;
    {
        // The lock covers only the choice of workspace and is released before the co_await, so
        // cached() is not blocked while the read is suspended.
        std::lock_guard lock(knownLock);
        if (!readWorkspace)
            readWorkspace = std::make_shared<LinuxWorkspace>();
        workspace = readWorkspace; // held for the whole read
    }
    const std::optional<QString> version = co_await read(*workspace);
    std::lock_guard lock(knownLock);
    // An empty answer is kept too: readStarted stays set, so the read is not tried again.
    knownVersion = version;
}

} // namespace

QCoro::Task<std::optional<QString>> read(Workspace& workspace)
{
    if (auto running = usable(co_await workspace.runningVersion(MailBridge::mailBundleIdentifier)))
        co_return running;
    co_return usable(co_await workspace.installedVersion(MailBridge::mailBundleIdentifier));
}

void setWorkspace(std::shared_ptr<Workspace> workspace)
{
    std::lock_guard lock(knownLock);
    readWorkspace = std::move(workspace);
}

void readInBackground()
{
    QCoreApplication* application = QCoreApplication::instance();
    // The application is tested first, so a call made before it exists leaves the flag unset and a
    // later call can still start the read.
    if (!application || readStarted.exchange(true))
        return;
    // Queued even on the main thread, so that the asker never runs any of it.
    QMetaObject::invokeMethod(application, [] { readAndKeep(); }, Qt::QueuedConnection);
}

std::optional<QString> cached()
{
    readInBackground();
    std::lock_guard lock(knownLock);
    return knownVersion;
}

} // namespace quorvane::MailVersion
