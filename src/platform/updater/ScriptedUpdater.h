#pragma once

// A scripted updater for tests: start() fails when told to, checks and downloads answer what
// was set (at once, or when released), and every call is counted.

#include "platform/updater/Updater.h"

namespace quorvane {

class ScriptedUpdater final : public Updater {
    Q_OBJECT

public:
    using Updater::Updater;

    void start() override;
    QCoro::Task<UpdateItem> checkForUpdates(UpdateCheckKind kind) override;
    QCoro::Task<QString> downloadUpdate(UpdateItem item, Progress progress = {}) override;

    bool automaticallyChecksForUpdates() const override { return m_checks; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return m_downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override;

    // Scripted answers.
    std::optional<UpdaterError> startFailure;
    std::optional<UpdateItem> offer;
    std::optional<UpdaterError> checkFailure;
    QString downloadedPath = QStringLiteral("/tmp/update.tar.gz");
    std::optional<UpdaterError> downloadFailure;

    // Checks and downloads wait for release() while held.
    bool holdChecks = false;
    bool holdDownloads = false;
    void release() { Q_EMIT released(); }

    int startCalls = 0;
    QList<UpdateCheckKind> checks;
    int downloads = 0;

    // Ends a cycle as the real updater would, through the delegate.
    void finishCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) const { reportCycle(kind, error); }
    // The delegate's answers, for tests of the delegate.
    QSet<QString> channelsNow() const { return askAllowedChannels(); }
    std::optional<QString> feedNow() const { return askFeedURLString(); }

Q_SIGNALS:
    void released();

private:
    bool m_checks = true;
    bool m_downloads = false;
};

} // namespace quorvane
