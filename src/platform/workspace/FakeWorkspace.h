#pragma once

#include "platform/workspace/Workspace.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace quorvane {

// A scripted workspace for tests. Thread-safe.
class FakeWorkspace final : public Workspace {
public:
    void setRunning(const QString& bundleIdentifier, bool running);
    void setInstalled(const QString& bundleIdentifier, std::optional<ApplicationLocation> location);

    // What opening an installed application does: with an error, the completion gets it and
    // nothing starts; otherwise the application counts as running once `queriesUntilRunning`
    // later runningApplications() calls have said it is not (0: at once, -1: never).
    void setOpenOutcome(std::optional<QString> error, int queriesUntilRunning = 0);

    void setVersions(const QString& bundleIdentifier, std::optional<QString> running, std::optional<QString> installed);

    // What processIdentifier answers for the application.
    void setProcessIdentifier(const QString& bundleIdentifier, std::optional<qint64> pid);

    // What launchDate answers for the application.
    void setLaunchDate(const QString& bundleIdentifier, std::optional<QDateTime> date);

    // The locations opened so far, in order, and how each was opened.
    QList<ApplicationLocation> opened() const;
    QList<OpenConfiguration> openedConfigurations() const;

    QStringList runningApplications() override;
    QCoro::Task<QStringList> runningApplicationsAsync() override;
    std::optional<ApplicationLocation> applicationLocation(const QString& bundleIdentifier) override;
    void openApplication(const ApplicationLocation& location, const OpenConfiguration& configuration,
                         std::function<void(std::optional<QString> error)> completion) override;
    QCoro::Task<std::optional<QString>> runningVersion(QString bundleIdentifier) override;
    QCoro::Task<std::optional<QString>> installedVersion(QString bundleIdentifier) override;
    // No bringing forward or quitting here: nothing and a refusal.
    QCoro::Task<std::optional<qint64>> processIdentifier(QString bundleIdentifier) override;
    QCoro::Task<std::optional<QDateTime>> launchDate(QString bundleIdentifier) override;
    QCoro::Task<> activate(QString bundleIdentifier) override;
    QCoro::Task<bool> requestQuit(QString bundleIdentifier) override;

private:
    struct Starting {
        QString bundleIdentifier;
        int queriesLeft = 0;
    };
    mutable std::mutex m_mutex;
    QStringList m_running;
    QHash<QString, ApplicationLocation> m_installed;
    QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> m_versions;
    std::optional<QString> m_openError;
    int m_queriesUntilRunning = 0;
    QList<Starting> m_starting;
    QList<ApplicationLocation> m_opened;
    QList<OpenConfiguration> m_openedConfigurations;
    QHash<QString, qint64> m_pids;
    QHash<QString, QDateTime> m_launchDates;
};

} // namespace quorvane
