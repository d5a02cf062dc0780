/*
 * Runs the update check and download as a small state machine and derives the window's texts from
 * the current state. checkNow() moves to checking and from there to available, upToDate,
 * notOffered or failed; download() starts only from available and ends in verified or failed. Both
 * hand the work to static coroutines that hold a weak reference to m_alive and test it after
 * waiting, before they touch the model.
 */
#include "onboarding/UpdateCheckModel.h"

#include "foundation/Localization.h"
#include "platform/filerevealer/FileRevealer.h"
#include "platform/updater/Updater.h"

#include <QDesktopServices>
#include <QLocale>

namespace quorvane {

UpdateCheckModel::UpdateCheckModel(std::function<Updater&()> updater, FileRevealer& revealer,
                                   std::function<void(const QUrl&)> openUrl, QObject* parent)
    : QObject(parent)
    , m_updater(std::move(updater))
    , m_revealer(revealer)
    , m_openUrl(std::move(openUrl))
{
    // Filled in here so that openReleaseNotes() can call it without a check.
    if (!m_openUrl)
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

// Destroying m_alive expires the weak copies held by running coroutines, which is how they learn
// that the model is gone.
UpdateCheckModel::~UpdateCheckModel() = default;

QString UpdateCheckModel::stateName() const
{
    // These strings are the values of the state property, so QML that compares them depends on
    // their spelling. With no default case, the compiler can warn about a State left out.
    switch (m_state) {
    case State::idle: return QStringLiteral("idle");
    case State::checking: return QStringLiteral("checking");
    case State::upToDate: return QStringLiteral("upToDate");
    case State::available: return QStringLiteral("available");
    case State::downloading: return QStringLiteral("downloading");
    case State::verified: return QStringLiteral("verified");
    case State::failed: return QStringLiteral("failed");
    case State::notOffered: return QStringLiteral("notOffered");
    }
    return {};
}

QString UpdateCheckModel::title() const
{
    // idle shares the checking text, so a window shown just before checkNow() does not change its
    // wording.
    switch (m_state) {
    case State::idle:
    case State::checking: return quorvane::tr("updates.checking_title");
    case State::upToDate: return quorvane::tr("updates.up_to_date_title");
    case State::available: return trFormat("updates.available_title", m_offer ? m_offer->shortVersion : QString());
    case State::downloading: return trFormat("updates.downloading_title", m_offer ? m_offer->shortVersion : QString());
    case State::verified: return quorvane::tr("updates.verified_title");
    case State::failed: return quorvane::tr("updates.failed_title");
    case State::notOffered: return quorvane::tr("updates.not_offered_title");
    }
    return {};
}

QString UpdateCheckModel::message() const
{
    switch (m_state) {
    case State::idle:
    case State::checking: return quorvane::tr("updates.checking_message");
    case State::upToDate: return quorvane::tr("updates.up_to_date_message");
    case State::available:
        return m_offer ? trFormat("updates.available_message", m_offer->shortVersion, m_offer->buildString) : QString();
    case State::downloading: return quorvane::tr("updates.downloading_message");
    case State::verified: return trFormat("updates.verified_message", m_filePath);
    case State::failed: return m_failure;
    case State::notOffered: return quorvane::tr("updates.not_offered_message");
    }
    return {};
}

QString UpdateCheckModel::releaseNotesUrl() const
{
    // Empty both without an offer and for an offer that has no release notes page.
    return m_offer && m_offer->releaseNotes ? m_offer->releaseNotes->toString() : QString();
}

double UpdateCheckModel::progress() const
{
    // A total of zero gives 0.0 instead of a division by zero. 50 of 200 bytes gives 0.25, and 250
    // of 200 is held at 1.0.
    return m_total > 0 ? std::clamp(double(m_done) / double(m_total), 0.0, 1.0) : 0.0;
}

QString UpdateCheckModel::progressText() const
{
    const QLocale locale;
    return trFormat("updates.progress", locale.formattedDataSize(m_done), locale.formattedDataSize(m_total));
}

void UpdateCheckModel::setState(State state)
{
    // One changed() signal covers the state, texts, notes address and file path, so callers must
    // store the offer, path or failure before calling this; bindings read them again during the
    // emit.
    m_state = state;
    Q_EMIT changed();
}

void UpdateCheckModel::fail(const QString& reason)
{
    m_failure = reason;
    setState(State::failed);
}

void UpdateCheckModel::checkNow()
{
    // A check may start again from any other state, including failed and verified.
    if (m_state == State::checking || m_state == State::downloading)
        return;
    // Results of the previous run are cleared before the signal, so the checking state never shows
    // an old offer, path or reason.
    m_offer.reset();
    m_filePath.clear();
    m_failure.clear();
    setState(State::checking);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runCheck(this, m_alive, m_updater);
}

// Static, with its arguments copied into the coroutine frame, so the coroutine can outlive the
// model. self may be used only while alive has not expired.
QCoro::Task<> UpdateCheckModel::runCheck(UpdateCheckModel* self, Alive alive, std::function<Updater&()> updater)
{
    try {
        // Made first and awaited by name: this compiler destroys objects made inside a
        // co_await expression twice.
        QCoro::Task<UpdateItem> check = updater().checkForUpdates(UpdateCheckKind::userInitiated);
        UpdateItem item = co_await std::move(check);
        if (alive.expired())
            co_return;
        self->m_offer = std::move(item);
        self->setState(State::available);
    } catch (const UpdaterError& error) {
        if (alive.expired())
            co_return;
        // Several outcomes arrive as errors: no update found means up to date, an unavailable
        // updater means updates are not offered, and just the rest count as failures.
        if (error.isNoUpdateFound())
            self->setState(State::upToDate);
        else if (error.errorDomain() == UpdaterError::domain && error.code() == UpdaterError::unavailable)
            self->setState(State::notOffered);
        else
            self->fail(error.description());
    } catch (const std::exception& error) {
        if (!alive.expired())
            self->fail(QString::fromUtf8(error.what()));
    }
}

void UpdateCheckModel::download()
{
    if (m_state != State::available || !m_offer)
        return;
    m_done = 0;
    // The length given by the feed serves as the total until the first progress report replaces
    // it. Both numbers are reset before the state changes, so downloading does not open with
    // figures from an earlier run.
    m_total = m_offer->enclosure.length;
    Q_EMIT progressChanged();
    setState(State::downloading);
    // The offer is passed as a copy, independent of m_offer, while the updater is passed by
    // address and must outlive the download.
    runDownload(this, m_alive, &m_updater(), *m_offer);
}

QCoro::Task<> UpdateCheckModel::runDownload(UpdateCheckModel* self, Alive alive, Updater* updater, UpdateItem item)
{
    try {
        // The callback carries its own weak reference, because the updater may still report
        // progress after the model is gone.
        Updater::Progress progress = [self, alive](qint64 done, qint64 total) {
            if (alive.expired())
                return;
            self->m_done = done;
            self->m_total = total;
            Q_EMIT self->progressChanged();
        };
        QCoro::Task<QString> download = updater->downloadUpdate(item, progress);
        const QString path = co_await std::move(download);
        if (alive.expired())
            co_return;
        // Stored before setState(), since message() puts the path into the verified text.
        self->m_filePath = path;
        self->setState(State::verified);
    } catch (const UpdaterError& error) {
        if (!alive.expired())
            self->fail(error.description());
    } catch (const std::exception& error) {
        if (!alive.expired())
            self->fail(QString::fromUtf8(error.what()));
    }
}

// Only asks for the window to close: the state and the offer stay until the next checkNow().
void UpdateCheckModel::later()
{
    Q_EMIT closeRequested();
}

void UpdateCheckModel::close()
{
    Q_EMIT closeRequested();
}

void UpdateCheckModel::showInFolder()
{
    // The path is revealed only once the download has been verified; in other states the call does
    // nothing.
    if (m_state == State::verified && !m_filePath.isEmpty())
        m_revealer.reveal(m_filePath);
}

void UpdateCheckModel::openReleaseNotes()
{
    if (m_offer && m_offer->releaseNotes)
        m_openUrl(*m_offer->releaseNotes);
}

} // namespace quorvane
