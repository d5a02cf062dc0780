/*
 * Stands in for a real updater by recording each call and answering from its public fields. The
 * answers are read after any hold, so a test can still change them while a call waits.
 */
#include "platform/updater/ScriptedUpdater.h"

#include <QCoro/QCoroSignal>

namespace quorvane {

void ScriptedUpdater::start()
{
    // Counted before the throw, so failed starts are included.
    ++startCalls;
    if (startFailure)
        throw *startFailure;
}

// A scripted failure wins over an offer, and with neither set the answer is noUpdateFound. Each
// outcome is reported before it is returned or thrown.
QCoro::Task<UpdateItem> ScriptedUpdater::checkForUpdates(UpdateCheckKind kind)
{
    checks.append(kind);
    if (holdChecks)
        co_await qCoro(this, &ScriptedUpdater::released);
    if (checkFailure) {
        reportCycle(kind, checkFailure);
        throw *checkFailure;
    }
    if (!offer) {
        const UpdaterError none(UpdaterError::noUpdateFound, QStringLiteral("No newer build."));
        reportCycle(kind, none);
        throw none;
    }
    reportCycle(kind, std::nullopt);
    co_return UpdateItem(*offer);  // a copy: the answer stays scripted for the next check
}

QCoro::Task<QString> ScriptedUpdater::downloadUpdate(UpdateItem item, Progress progress)
{
    ++downloads;
    if (progress)
        progress(item.enclosure.length / 2, item.enclosure.length);
    // Comes after the halfway progress, so a held download looks partly done. Held checks wait for
    // the same signal, and one release() frees both.
    if (holdDownloads)
        co_await qCoro(this, &ScriptedUpdater::released);
    if (downloadFailure)
        throw *downloadFailure;
    if (progress)
        progress(item.enclosure.length, item.enclosure.length);
    co_return QString(downloadedPath);
}

void ScriptedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    if (std::exchange(m_checks, on) != on)
        Q_EMIT automaticallyChecksForUpdatesChanged();
}

void ScriptedUpdater::setAutomaticallyDownloadsUpdates(bool on)
{
    if (std::exchange(m_downloads, on) != on)
        Q_EMIT automaticallyDownloadsUpdatesChanged();
}

} // namespace quorvane
