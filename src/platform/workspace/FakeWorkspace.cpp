/*
 * Answers workspace queries from values that a test has set, and records what was opened. The
 * setters and queries share one mutex over all the state. openApplication() starts nothing real:
 * it queues an entry in m_starting, and later runningApplications() calls count that entry down
 * and move it to m_running. Time therefore passes only by querying, not by the clock.
 */
#include "platform/workspace/FakeWorkspace.h"

namespace quorvane {

void FakeWorkspace::setRunning(const QString& bundleIdentifier, bool running)
{
    std::lock_guard lock(m_mutex);
    // Removing first keeps one entry per application when it is set running twice. Queued starts
    // are not touched.
    m_running.removeAll(bundleIdentifier);
    if (running)
        m_running << bundleIdentifier;
}

void FakeWorkspace::setInstalled(const QString& bundleIdentifier, std::optional<ApplicationLocation> location)
{
    std::lock_guard lock(m_mutex);
    if (location)
        m_installed.insert(bundleIdentifier, *location);
    else
        m_installed.remove(bundleIdentifier);
}

// Affects later openApplication() calls only, since each queued start carries its own copy of the
// count.
void FakeWorkspace::setOpenOutcome(std::optional<QString> error, int queriesUntilRunning)
{
    std::lock_guard lock(m_mutex);
    m_openError = std::move(error);
    m_queriesUntilRunning = queriesUntilRunning;
}

void FakeWorkspace::setVersions(const QString& bundleIdentifier, std::optional<QString> running,
                                std::optional<QString> installed)
{
    std::lock_guard lock(m_mutex);
    m_versions.insert(bundleIdentifier, {std::move(running), std::move(installed)});
}

QList<ApplicationLocation> FakeWorkspace::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

QList<OpenConfiguration> FakeWorkspace::openedConfigurations() const
{
    std::lock_guard lock(m_mutex);
    return m_openedConfigurations;
}

void FakeWorkspace::setProcessIdentifier(const QString& bundleIdentifier, std::optional<qint64> pid)
{
    std::lock_guard lock(m_mutex);
    if (pid)
        m_pids.insert(bundleIdentifier, *pid);
    else
        m_pids.remove(bundleIdentifier);
}

QStringList FakeWorkspace::runningApplications()
{
    std::lock_guard lock(m_mutex);
    // With a count of 2, the first query lowers it to 1, the second to 0, and the third lists the
    // application. A count of -1 matches neither step, so the entry waits for ever.
    for (auto it = m_starting.begin(); it != m_starting.end();) {
        if (it->queriesLeft == 0) {
            if (!m_running.contains(it->bundleIdentifier))
                m_running << it->bundleIdentifier;
            it = m_starting.erase(it);
        } else {
            if (it->queriesLeft > 0)
                --it->queriesLeft;
            ++it;
        }
    }
    return m_running;
}

QCoro::Task<QStringList> FakeWorkspace::runningApplicationsAsync()
{
    co_return runningApplications();
}

std::optional<ApplicationLocation> FakeWorkspace::applicationLocation(const QString& bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_installed.constFind(bundleIdentifier); it != m_installed.constEnd())
        return *it;
    return std::nullopt;
}

void FakeWorkspace::openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                                    std::function<void(std::optional<QString> error)> completion)
{
    // The error is copied out so that the completion runs after the lock is released; the mutex is
    // not recursive, and a completion that queries this object would otherwise deadlock.
    std::optional<QString> error;
    {
        std::lock_guard lock(m_mutex);
        m_opened << location;
        m_openedConfigurations << configuration;
        error = m_openError;
        if (!error) {
            // Finds the application by its location. A location that is not installed is still
            // recorded and completes without error, but nothing is queued.
            for (auto it = m_installed.constBegin(); it != m_installed.constEnd(); ++it)
                if (it.value() == location)
                    m_starting << Starting{it.key(), m_queriesUntilRunning};
        }
    }
    completion(error);
}

QCoro::Task<std::optional<QString>> FakeWorkspace::runningVersion(QString bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    // An unknown application yields a default pair, so both version queries answer with nothing
    // for it.
    co_return m_versions.value(bundleIdentifier).first;
}

QCoro::Task<std::optional<QString>> FakeWorkspace::installedVersion(QString bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    co_return m_versions.value(bundleIdentifier).second;
}

QCoro::Task<std::optional<qint64>> FakeWorkspace::processIdentifier(QString bundleIdentifier)
{
    std::optional<qint64> pid;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_pids.constFind(bundleIdentifier); it != m_pids.constEnd())
            pid = *it;
    }
    co_return pid;
}

void FakeWorkspace::setLaunchDate(const QString& bundleIdentifier, std::optional<QDateTime> date)
{
    std::lock_guard lock(m_mutex);
    if (date)
        m_launchDates.insert(bundleIdentifier, *date);
    else
        m_launchDates.remove(bundleIdentifier);
}

QCoro::Task<std::optional<QDateTime>> FakeWorkspace::launchDate(QString bundleIdentifier)
{
    std::optional<QDateTime> date;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_launchDates.constFind(bundleIdentifier); it != m_launchDates.constEnd())
            date = *it;
    }
    co_return date;
}

QCoro::Task<> FakeWorkspace::activate(QString)
{
    // The co_return is what makes this empty body a coroutine and gives the caller a finished task
    // to await.
    co_return;
}

QCoro::Task<bool> FakeWorkspace::requestQuit(QString)
{
    co_return false;
}

} // namespace quorvane
