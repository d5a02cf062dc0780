/*
 * Drives update checks and archive downloads as coroutines on the main thread's event loop. A
 * check fetches the feed, then its detached signature, and parses the feed only once the signature
 * holds; a download streams into a temporary file through a worker queue and gets its final name
 * only after its length and signature hold. Two inner coroutines do this work and throw
 * UpdaterError, while the public calls and the background cycle wrap them and report the outcome.
 * The timer's cycles are governed by the started flag, the running-cycle flag and the stored time
 * of the last check, so start() has to succeed before any of them run.
 */
#include "platform/updater/FeedUpdater.h"

#include "foundation/BuildNumber.h"
#include "foundation/BundleInfo.h"
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "platform/updater/Ed25519.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#ifndef QUORVANE_UPDATE_FEED_URL
#define QUORVANE_UPDATE_FEED_URL ""
#endif
#ifndef QUORVANE_UPDATE_PUBLIC_KEY
#define QUORVANE_UPDATE_PUBLIC_KEY ""
#endif

namespace quorvane {

namespace {

// Ample for a detached signature in base64: 64 raw bytes take 88 characters.
constexpr qint64 maximumSignatureBytes = 1024;
constexpr int maximumRedirects = 5;
// The most the reply buffers before it stops reading from the socket, so data reaches the handler
// in pieces of at most this size.
constexpr qint64 downloadPortionBytes = 128 * 1024;
// Bounds the bytes handed to the disk worker but not yet dealt with: 64 MiB, or 512 full portions
// of 128 KiB.
constexpr qint64 maximumQueuedBytes = 64 * 1024 * 1024;

// The archive suffixes that keep their two parts when a free name is made ("x (2).tar.gz").
const char* const doubleSuffixes[] = {".tar.gz", ".tar.xz", ".tar.bz2", ".tar.zst"};

// Puts the number in front of the suffix, so the file keeps its type: "x.tar.gz" with 2 has 8
// characters, splits at 8 - 7 = 1 and becomes "x (2).tar.gz". Number 1 stands for the plain name.
QString numberedName(const QString& name, int number)
{
    if (number == 1)
        return name;
    qsizetype split = -1;
    for (const char* suffix : doubleSuffixes) {
        // The name must be longer than the suffix, otherwise nothing would be left in front of the
        // number.
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive) && name.size() > qsizetype(qstrlen(suffix))) {
            split = name.size() - qsizetype(qstrlen(suffix));
            break;
        }
    }
    if (split < 0) {
        split = name.lastIndexOf(QLatin1Char('.'));
        // No dot (-1) or only a leading one (0) means there is no suffix to keep, and the number
        // goes at the end: "README" becomes "README (2)".
        if (split <= 0)
            split = name.size();
    }
    return QStringLiteral("%1 (%2)%3").arg(name.left(split)).arg(number).arg(name.mid(split));
}

QString describe(const QNetworkReply& reply)
{
    return reply.errorString();
}

// Gives the verified file at `partPath` its final name in `folder`: `name`, else "name (2)", ….
// A hard link never replaces an existing file, so a name taken meanwhile is skipped; the
// temporary name is removed by its owner.
QString keepUnderFreeName(const QString& partPath, const QString& folder, const QString& name)
{
    for (int number = 1; number <= 1000; ++number) {
        const QString candidate = QDir(folder).filePath(numberedName(name, number));
        // link() gives the same file a second name, which works only within one file system; the
        // temporary file is made in this same folder for that reason.
        if (::link(QFile::encodeName(partPath).constData(), QFile::encodeName(candidate).constData()) == 0)
            return candidate;
        // Only a taken name is worth another number. Other errors, such as a missing permission,
        // would come back for each candidate, so they end the search at once.
        if (errno != EEXIST)
            throw UpdaterError(UpdaterError::disk, QStringLiteral("The verified archive could not be named %1: %2")
                                                       .arg(candidate, QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw UpdaterError(UpdaterError::disk, QStringLiteral("No free name for the archive in %1.").arg(folder));
}

} // namespace

// What fetch() hands back. A status of 0 means that no HTTP status was received.
struct FeedUpdater::Fetched {
    int status = 0;
    QByteArray body;
};

// A bundle with no readable build number counts as build 0. Fields not set here keep their
// defaults from the header; the empty download folder makes downloadAndVerify() use the user's
// own.
FeedUpdater::Configuration FeedUpdater::Configuration::build()
{
    Configuration configuration;
    configuration.feedUrl = QUrl(QStringLiteral(QUORVANE_UPDATE_FEED_URL));
    configuration.publicKey = QStringLiteral(QUORVANE_UPDATE_PUBLIC_KEY);
    configuration.runningBuild = parseBuildNumber(BundleInfo::main().build.value_or(QString())).value_or(0);
    return configuration;
}

// The key is decoded from m_configuration, not from the parameter, which has been moved from by
// then; this relies on m_configuration being declared before m_publicKey. A key that cannot be
// decoded does not fail here: it leaves m_publicKey empty, and start(), checks and downloads then
// throw.
FeedUpdater::FeedUpdater(Configuration configuration, DefaultsStore& defaults, Clock& clock, Notifier& notifier,
                         QObject* parent)
    : Updater(parent)
    , m_configuration(std::move(configuration))
    , m_defaults(defaults)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_publicKey(Ed25519::decodePublicKey(m_configuration.publicKey))
    , m_disk(std::make_unique<SerialQueue>(QStringLiteral("updater.download")))
{
    // Works on a copy of the default configuration, so the extra authorities added below apply to
    // this updater's requests and not to the whole process.
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_configuration.extraCertificateAuthorities.isEmpty())
        m_tls.addCaCertificates(m_configuration.extraCertificateAuthorities);
    // Only sets the period; the timer stays idle until start().
    m_schedule.setInterval(m_configuration.schedulePoll);
    connect(&m_schedule, &QTimer::timeout, this, &FeedUpdater::checkScheduleNow);
}

// Defined here because the header merely forward-declares SerialQueue, and std::unique_ptr needs
// the complete type to delete it.
FeedUpdater::~FeedUpdater() = default;

// Tests the same two conditions on which start() throws. It looks at the configured address, not
// at one the delegate may supply for a check.
bool FeedUpdater::isConfigured() const
{
    return m_publicKey.has_value() && UpdateFeed::isAcceptableAddress(m_configuration.feedUrl);
}

// Both conditions are tested before any state changes, so a failed start leaves the schedule off
// and m_started false.
void FeedUpdater::start()
{
    if (!m_publicKey)
        throw UpdaterError(UpdaterError::unavailable,
                           QStringLiteral("Updates are unavailable in this build: it has no valid update signing key."));
    if (!UpdateFeed::isAcceptableAddress(m_configuration.feedUrl))
        throw UpdaterError(UpdaterError::unavailable,
                           QStringLiteral("Updates are unavailable in this build: its feed address is neither https nor loopback."));
    m_started = true;
    // Starting an active QTimer again would restart its interval, so a repeated start() leaves it
    // alone.
    if (!m_schedule.isActive())
        m_schedule.start();
    // The timer first fires only after a whole poll period; an overdue check should not wait for
    // that.
    checkScheduleNow();
}

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    // With nothing stored, automatic checks are on.
    return m_defaults.storedBoolean(UpdaterKeys::automaticChecks).value_or(true);
}

// The value is stored even when it equals the current one, which turns a default into an explicit
// choice. The signal goes out only on a real change.
void FeedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    const bool changed = automaticallyChecksForUpdates() != on;
    m_defaults.setBool(UpdaterKeys::automaticChecks, on);
    if (changed) {
        Q_EMIT automaticallyChecksForUpdatesChanged();
        // Switching on starts an overdue check without waiting for the timer. After switching off
        // this call returns at once, and a cycle already under way goes on.
        checkScheduleNow();
    }
}

bool FeedUpdater::automaticallyDownloadsUpdates() const
{
    // With nothing stored, automatic downloads are off: the user is told of an update but nothing
    // is fetched.
    return m_defaults.storedBoolean(UpdaterKeys::automaticDownloads).value_or(false);
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool on)
{
    const bool changed = automaticallyDownloadsUpdates() != on;
    m_defaults.setBool(UpdaterKeys::automaticDownloads, on);
    if (changed)
        Q_EMIT automaticallyDownloadsUpdatesChanged();
}

void FeedUpdater::checkScheduleNow()
{
    // A running cycle blocks a second one; without this, a download longer than the poll period
    // would be joined by another cycle.
    if (!m_started || m_cycleRunning || !automaticallyChecksForUpdates())
        return;
    // With no stored time, no check has been made yet, and the cycle starts straight away.
    if (const std::optional<qint64> last = m_defaults.integerNumber(UpdaterKeys::lastCheck)) {
        // With the default 24 hours, a check at 10:00 is due again at 10:00 the next day: a poll
        // at 09:50 returns and the one at 10:05 runs it. A stored time later than now fails the
        // second condition below, so the check runs at once and performCheck() stores the present
        // time.
        const QDateTime due = QDateTime::fromSecsSinceEpoch(*last, Qt::UTC).addMSecs(m_configuration.checkInterval.count());
        // A last check in the future means the clock was set back: wait no longer than one interval from now.
        if (m_clock.now() < due && *last <= m_clock.now().toSecsSinceEpoch())
            return;
    }
    // The task is not awaited. It runs up to its first suspension inside this call, so
    // m_cycleRunning is already set when control comes back here.
    runBackgroundCycle();
}

// The delegate's address goes before the configured one, which is why performCheck() tests the
// address again for each check.
QUrl FeedUpdater::currentFeedUrl() const
{
    if (const std::optional<QString> asked = askFeedURLString())
        return QUrl(*asked);
    return m_configuration.feedUrl;
}

// Shared by feed, signature and archive requests. Under this redirect policy a redirect waits
// until redirectAllowed() is emitted, so each user of the request must handle the reply's
// redirected signal. The cache is bypassed so that an old feed is not taken for the current one.
QNetworkRequest FeedUpdater::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

// Collects a small answer in memory. HTTP error statuses are returned for the caller to judge; a
// refused redirect, an oversized body, a timeout or an unreachable server throws. The URL is taken
// by value because it has to live in the coroutine across the wait.
QCoro::Task<FeedUpdater::Fetched> FeedUpdater::fetch(QUrl url, qint64 maximumBytes, std::chrono::milliseconds timeout)
{
    QNetworkRequest request = this->request(url);
    request.setTransferTimeout(int(timeout.count()));
    // Released with deleteLater(), since the coroutine may resume from within one of the reply's
    // own signals, where deleting it directly would pull it from under Qt.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    // The handlers cannot throw into the coroutine. They note the reason in these shared flags and
    // abort the reply, which finishes it and lets the wait below end.
    auto refusedRedirect = std::make_shared<std::optional<QUrl>>();
    auto oversize = std::make_shared<bool>(false);
    auto timedOut = std::make_shared<bool>(false);
    auto body = std::make_shared<QByteArray>();
    connect(raw, &QNetworkReply::redirected, raw, [raw, refusedRedirect](const QUrl& target) {
        // Only https passes, even when the first address was a loopback one without it.
        if (target.scheme() == QLatin1String("https")) {
            Q_EMIT raw->redirectAllowed();
        } else {
            *refusedRedirect = target;
            raw->abort();
        }
    });
    connect(raw, &QNetworkReply::readyRead, raw, [raw, body, oversize, maximumBytes] {
        *body += raw->readAll();
        // Tested as the data arrives, so an endless answer is cut off early. A body of exactly
        // maximumBytes is still accepted.
        if (body->size() > maximumBytes) {
            *oversize = true;
            raw->abort();
        }
    });
    // The whole exchange has a deadline, not only each silence.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    deadline.start(timeout);
    co_await raw;
    deadline.stop();
    // The flags come before the reply's own error, because abort() sets that error as well and
    // would hide the real reason.
    if (*refusedRedirect)
        throw UpdaterError(UpdaterError::network,
                           QStringLiteral("A redirect from %1 to a non-https address was refused.").arg(url.toDisplayString()));
    if (*oversize)
        throw UpdaterError(UpdaterError::feedUnreadable,
                           QStringLiteral("The answer from %1 is larger than allowed.").arg(url.toDisplayString()));
    if (*timedOut)
        throw UpdaterError(UpdaterError::network, QStringLiteral("%1 did not answer in time.").arg(url.toDisplayString()));
    Fetched fetched;
    fetched.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = raw->error();
    // An HTTP error status is an answer; anything below HTTP is a failure to reach the server.
    if (error != QNetworkReply::NoError && fetched.status == 0)
        throw UpdaterError(UpdaterError::network,
                           QStringLiteral("%1 could not be reached: %2").arg(url.toDisplayString(), describe(*raw)));
    *body += raw->readAll();
    // Covers the bytes picked up by the last readAll(), which the readyRead handler has not
    // counted.
    if (body->size() > maximumBytes)
        throw UpdaterError(UpdaterError::feedUnreadable,
                           QStringLiteral("The answer from %1 is larger than allowed.").arg(url.toDisplayString()));
    fetched.body = std::move(*body);
    co_return fetched;
}

// Wraps performCheck() so that each result or UpdaterError is reported through reportCycle() as
// well as handed to the caller. Being up to date also arrives as an error, noUpdateFound.
QCoro::Task<UpdateItem> FeedUpdater::checkForUpdates(UpdateCheckKind kind)
{
    try {
        QCoro::Task<UpdateItem> check = performCheck();
        UpdateItem item = co_await std::move(check);
        reportCycle(kind, std::nullopt);
        co_return item;
    } catch (const UpdaterError& error) {
        reportCycle(kind, error);
        throw;
    }
}

// Does one check without reporting it; checkForUpdates() and runBackgroundCycle() do that, each
// with its own kind.
QCoro::Task<UpdateItem> FeedUpdater::performCheck()
{
    if (!m_publicKey)
        throw UpdaterError(UpdaterError::unavailable,
                           QStringLiteral("Updates are unavailable in this build: it has no valid update signing key."));
    const QUrl feedUrl = currentFeedUrl();
    if (!UpdateFeed::isAcceptableAddress(feedUrl))
        throw UpdaterError(UpdaterError::unavailable,
                           QStringLiteral("Updates are unavailable: the feed address is neither https nor loopback."));
    // Stored before the first request, so a check that fails on the network counts too: the next
    // automatic one waits for the whole interval instead of retrying at each poll.
    m_defaults.setInteger(UpdaterKeys::lastCheck, m_clock.now().toSecsSinceEpoch());

    // Every awaited call is made first and awaited by name: this compiler mishandles objects
    // made inside a co_await expression (it destroys them twice).
    QCoro::Task<Fetched> feedFetch = fetch(feedUrl, UpdateFeed::maximumFeedBytes, m_configuration.feedTimeout);
    const Fetched feed = co_await std::move(feedFetch);
    if (feed.status >= 400)
        throw UpdaterError(UpdaterError::network, QStringLiteral("The update server answered %1 for the feed.").arg(feed.status));

    QUrl signatureUrl = feedUrl;
    // The suffix goes onto the path, which leaves a query in place: "/feed.xml?c=beta" becomes
    // "/feed.xml.sig?c=beta".
    signatureUrl.setPath(feedUrl.path() + QStringLiteral(".sig"));
    QCoro::Task<Fetched> signatureFetch = fetch(signatureUrl, maximumSignatureBytes, m_configuration.feedTimeout);
    const Fetched signature = co_await std::move(signatureFetch);
    // A missing signature file means an unsigned feed, while other error statuses, such as 503,
    // are treated as server trouble.
    if (signature.status == 404 || signature.status == 410)
        throw UpdaterError(UpdaterError::feedSignature, QStringLiteral("The update feed is not signed."));
    if (signature.status >= 400)
        throw UpdaterError(UpdaterError::network,
                           QStringLiteral("The update server answered %1 for the feed's signature.").arg(signature.status));
    // The strict decoder rejects any foreign character, so the line break that often ends a text
    // file is trimmed first.
    const auto decoded = QByteArray::fromBase64Encoding(signature.body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The signature covers the exact bytes received. Verifying them before parse() means that
    // unsigned data never reaches the parser.
    if (!decoded || !Ed25519::verify(*m_publicKey, decoded.decoded, feed.body))
        throw UpdaterError(UpdaterError::feedSignature, QStringLiteral("The update feed's signature does not hold."));

    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(feed.body);
    if (!items)
        throw UpdaterError(UpdaterError::feedUnreadable, QStringLiteral("The update feed could not be read."));
    const std::optional<UpdateItem> chosen = UpdateFeed::choose(*items, m_configuration.runningBuild, askAllowedChannels());
    if (!chosen)
        throw UpdaterError(UpdaterError::noUpdateFound, QStringLiteral("You are running the newest build."));
    co_return *chosen;
}

// Reports failures only, always as user-initiated; a success is just returned. The background
// cycle calls downloadAndVerify() itself, so its failures are not reported twice.
QCoro::Task<QString> FeedUpdater::downloadUpdate(UpdateItem item, Progress progress)
{
    try {
        QCoro::Task<QString> download = downloadAndVerify(std::move(item), std::move(progress));
        QString path = co_await std::move(download);
        co_return path;
    } catch (const UpdaterError& error) {
        reportCycle(UpdateCheckKind::userInitiated, error);
        throw;
    }
}

// Replaces dangerous characters first and then strips the front: "..\evil.zip" turns into
// ".._evil.zip" and then "_evil.zip".
QString FeedUpdater::archiveFileName(const QUrl& url)
{
    QString name = url.fileName(QUrl::FullyDecoded);
    for (QChar& c : name) {
        // Besides control characters and separators this catches invisible format characters such
        // as U+202E, which can reverse the displayed order and disguise a suffix.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c.category() == QChar::Other_Format)
            c = QLatin1Char('_');
    }
    // No hidden files and nothing that reads as the folder itself or its parent.
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    name = name.trimmed();
    // Keeps the end, where the suffix is: a name of 250 characters loses its first 50.
    if (name.size() > 200)
        name = name.right(200);
    // A name made only of dots and spaces has nothing left by now.
    if (name.isEmpty())
        name = QStringLiteral("Quorvane update");
    return name;
}

// Refuses what can be refused before any request, streams the archive to a temporary file, waits
// for the disk, and then checks length and signature in that order. The final name comes last, so
// an unverified file is never found under it.
QCoro::Task<QString> FeedUpdater::downloadAndVerify(UpdateItem item, Progress progress)
{
    if (!m_publicKey)
        throw UpdaterError(UpdaterError::unavailable,
                           QStringLiteral("Updates are unavailable in this build: it has no valid update signing key."));
    const UpdateEnclosure enclosure = item.enclosure;
    if (enclosure.signature.isEmpty())
        throw UpdaterError(UpdaterError::archiveSignatureMissing, QStringLiteral("The offered archive is not signed."));
    if (!UpdateFeed::isAcceptableAddress(enclosure.url))
        throw UpdaterError(UpdaterError::network, QStringLiteral("The archive's address is neither https nor loopback."));

    const QString folder = m_configuration.downloadFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                               : m_configuration.downloadFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw UpdaterError(UpdaterError::disk, QStringLiteral("The download folder %1 could not be made.").arg(folder));
    const QString finalName = archiveFileName(enclosure.url);

    // Owner-only and never executable from its first byte; removed on every failure.
    // Owned here alone, so the temporary name is gone whenever this returns or throws.
    const auto part = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(finalName)));
    if (!part->open() || !part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw UpdaterError(UpdaterError::disk,
                           QStringLiteral("The download could not be written in %1: %2").arg(folder, part->errorString()));

    QNetworkRequest request = this->request(enclosure.url);
    // Limits silence only. Unlike fetch() there is no overall deadline, so a large archive on a
    // slow line may take as long as it needs.
    request.setTransferTimeout(int(m_configuration.downloadStallTimeout.count()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    // The data comes in small portions, and the disk's writes (which the kernel may hold up
    // for a while) happen on the updater's own worker, never on the main thread.
    raw->setReadBufferSize(downloadPortionBytes);
    // Shared by the reply's handlers on the main thread and the write jobs on the worker. Only the
    // two atomics are touched by both; the other fields belong to the main thread.
    struct State {
        std::optional<QUrl> refusedRedirect;
        bool overLength = false;
        bool diskBehind = false;
        // Counts bytes taken from the network, whether or not they have been written yet.
        qint64 received = 0;
        // Written by the worker.
        std::atomic<bool> writeFailed{false};
        // Raised on the main thread when a chunk is handed over and lowered by the worker when
        // done with it. As fetch_add() returns the former value, the handler adds the chunk's size
        // once more to compare the new total.
        std::atomic<qint64> queued{0};
    };
    auto state = std::make_shared<State>();
    connect(raw, &QNetworkReply::redirected, raw, [raw, state](const QUrl& target) {
        if (target.scheme() == QLatin1String("https")) {
            Q_EMIT raw->redirectAllowed();
        } else {
            state->refusedRedirect = target;
            raw->abort();
        }
    });
    const qint64 length = enclosure.length;
    SerialQueue* disk = m_disk.get();
    connect(raw, &QNetworkReply::readyRead, raw, [raw, state, disk, part = part.get(), length, progress] {
        // An error page is not written.
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400)
            return;
        const QByteArray chunk = raw->readAll();
        state->received += chunk.size();
        // Tested before the chunk is queued, so no byte beyond the stated length reaches the file:
        // with a length of 1000 and 900 received, a chunk of 200 makes 1100 and aborts.
        if (state->received > length) {
            state->overLength = true;
            raw->abort();
            return;
        }
        // The worker must not touch the reply, so it only raises the flag; the abort happens here
        // when the next data arrives.
        if (state->writeFailed) {
            raw->abort();
            return;
        }
        // A disk far slower than the network would otherwise fill the memory.
        if (state->queued.fetch_add(chunk.size()) + chunk.size() > maximumQueuedBytes) {
            state->diskBehind = true;
            raw->abort();
            return;
        }
        disk->async([part, chunk, state] {
            // After one failed write the remaining chunks are skipped, since writing them would
            // leave a gap in the file, but they are still taken off the queued count.
            if (!state->writeFailed && part->write(chunk) != chunk.size())
                state->writeFailed = true;
            state->queued -= chunk.size();
        });
        if (progress)
            progress(state->received, length);
    });
    co_await raw;
    // The reply goes later; the file must not be reached through it after this.
    disconnect(raw, &QNetworkReply::readyRead, nullptr, nullptr);
    // Every queued write ends before the file may go (whatever happens next).
    bool flushed = false;
    // Queued behind the writes, so its result also tells that they are over. The file buffers what
    // is written, and a full disk may show only in flush(), hence its result counts as well.
    QFuture<bool> writesDone = disk->async([file = part.get()] { return file->flush(); });
    try {
        flushed = co_await writesDone;
    } catch (const SerialQueueStopped&) {
        throw UpdaterError(UpdaterError::disk, QStringLiteral("The download was stopped as the application ends."));
    }

    // Runs from the most specific cause to the most general: an abort and an HTTP error status
    // both leave an error on the reply too, so raw->error() is consulted only after them.
    if (state->refusedRedirect)
        throw UpdaterError(UpdaterError::network,
                           QStringLiteral("A redirect of the download to a non-https address was refused."));
    if (state->overLength)
        throw UpdaterError(UpdaterError::lengthMismatch,
                           QStringLiteral("The download is larger than the %1 bytes the feed states.").arg(length));
    if (state->writeFailed || state->diskBehind || !flushed)
        throw UpdaterError(UpdaterError::disk, QStringLiteral("The download could not be written: %1")
                                                   .arg(state->diskBehind ? QStringLiteral("the disk cannot keep up")
                                                                          : part->errorString()));
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        throw UpdaterError(UpdaterError::network, QStringLiteral("The update server answered %1 for the archive.").arg(status));
    if (raw->error() != QNetworkReply::NoError)
        throw UpdaterError(UpdaterError::network, QStringLiteral("The download failed: %1").arg(describe(*raw)));
    // Catches the short download: with 1000 bytes stated and 990 received, nothing above has
    // failed. The file's own size is compared too, as the received count says nothing about the
    // disk.
    if (state->received != length || part->size() != length)
        throw UpdaterError(UpdaterError::lengthMismatch,
                           QStringLiteral("The download has %1 bytes; the feed states %2.").arg(state->received).arg(length));

    // Hashing the whole archive takes a while: off the main thread.
    const QByteArray key = *m_publicKey;
    const QByteArray signature = enclosure.signature;
    const QString partPath = part->fileName();
    // The job gets its own copies of key, signature and path, so the pool thread touches neither
    // this object nor the coroutine's variables.
    QFuture<bool> verification = QtConcurrent::run([key, signature, partPath] {
        return Ed25519::verifyFile(key, signature, partPath);
    });
    const bool valid = co_await verification;
    if (!valid)
        throw UpdaterError(UpdaterError::archiveSignatureInvalid,
                           QStringLiteral("The downloaded archive's signature does not hold; the file was deleted."));

    // The link must be made while the temporary file still exists. When `part` is destroyed on
    // return only its temporary name goes; the content lives on under the kept one.
    QString kept = keepUnderFreeName(partPath, folder, finalName);
    co_return kept;
}

// Nobody awaits this task, so an UpdaterError is caught and passed to reportCycle() instead of
// being thrown on. That includes noUpdateFound, the usual result of a background check.
QCoro::Task<> FeedUpdater::runBackgroundCycle()
{
    m_cycleRunning = true;
    std::optional<UpdaterError> failure;
    try {
        QCoro::Task<UpdateItem> check = performCheck();
        UpdateItem item = co_await std::move(check);
        // Sent before any download, so the user hears of the update even if fetching it fails.
        m_notifier.notify(trFormat("updates.notify_available_title", item.shortVersion),
                          trFormat("updates.notify_available_body", item.shortVersion, item.buildString));
        if (automaticallyDownloadsUpdates()) {
            // An empty Progress is allowed: the download tests it before each call.
            QCoro::Task<QString> download = downloadAndVerify(item, Progress());
            const QString path = co_await std::move(download);
            m_notifier.notify(trFormat("updates.notify_ready_title", item.shortVersion),
                              trFormat("updates.notify_ready_body", path));
        }
    } catch (const UpdaterError& error) {
        failure = error;
    }
    // Cleared before the report, so whoever receives it already sees isCycleRunning() as false.
    m_cycleRunning = false;
    reportCycle(UpdateCheckKind::background, failure);
}

} // namespace quorvane
