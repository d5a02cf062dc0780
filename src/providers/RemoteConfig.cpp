/*
 * Keeps one document that says which providers and models are switched off and the lowest build
 * allowed, and answers questions about it. The constructor loads the cached copy; refreshIfStale()
 * starts refresh(), which fetches and checks the bytes, then commit() swaps the document in before
 * the bytes go to the cache file. Cached and fetched bytes pass the same check in readPayload().
 * The document and its fetch time are shared under m_lock, and readers copy what they need and
 * release it before working.
 */
#include "providers/RemoteConfig.h"

#include "foundation/AtomicFile.h"
#include "foundation/BuildNumber.h"
#include "foundation/Json.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/StoreSafety.h"
#include "providers/LoopbackEndpoint.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <cctype>

namespace quorvane {

namespace {

// "min_required_build" -> "minRequiredBuild": each underscore goes and the letter after it
// is written in upper case. A key already written as the field name stays as it is.
std::string fieldName(const std::string& key)
{
    std::string name;
    bool upperNext = false;
    for (const char c : key) {
        if (c == '_') {
            upperNext = true;
            continue;
        }
        // The cast matters because std::toupper is undefined for a negative char, which a
        // non-ASCII key byte can be.
        name += upperNext ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upperNext = false;
    }
    return name;
}

nlohmann::json withFieldNames(const nlohmann::json& object)
{
    // Asking a non-object for keys would throw the JSON library's own exception, which
    // readPayload() does not catch.
    if (!object.is_object())
        throw JsonDecodeError(json_detail::typeMismatch("an object", object.type_name()));
    nlohmann::json renamed = nlohmann::json::object();
    // If both spellings of a key are present, the snake_case one wins: keys iterate in byte order
    // and 'R' sorts before '_', so "min_required_build" overwrites "minRequiredBuild".
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        renamed[fieldName(it.key())] = it.value();
    return renamed;
}

std::optional<RemoteConfigPayload> readPayload(const QByteArray& bytes)
{
    try {
        RemoteConfigPayload payload = RemoteConfigPayload::decode(bytes);
        // The version must match exactly, so a document of version 2 is refused even if all its
        // fields decode.
        if (payload.version != RemoteConfig::schemaVersion)
            return std::nullopt;
        return payload;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

// The rule's hook for the strict decoder, which names the index of a rule that fails.
static void from_json(const nlohmann::json& object, BrokenProviderRule& rule)
{
    // The renaming covers one level only, so each rule inside the list has to rename its own keys.
    const nlohmann::json j = withFieldNames(object);
    rule.kind = requireField<QString>(j, "kind");
    rule.models = optionalField<QList<QString>>(j, "models");
    rule.reason = requireField<QString>(j, "reason");
    rule.since = optionalField<QString>(j, "since");
}

RemoteConfigPayload RemoteConfigPayload::decode(const QByteArray& bytes)
{
    const nlohmann::json j = withFieldNames(parseJson(bytes));
    RemoteConfigPayload payload;
    payload.version = requireField<qint64>(j, "version");
    payload.minRecommendedBuild = optionalField<qint64>(j, "minRecommendedBuild");
    payload.minRequiredBuild = optionalField<qint64>(j, "minRequiredBuild");
    // The list is required but may be empty: {"version":1} is rejected, while adding
    // "brokenProviders":[] gives a document that switches nothing off.
    payload.brokenProviders = requireField<QList<BrokenProviderRule>>(j, "brokenProviders");
    return payload;
}

RemoteConfig::RemoteConfig(QString cacheFile, QUrl configURL, std::optional<qint64> currentBuild, Clock* clock,
                           QObject* parent)
    : QObject(parent)
    , m_cacheFile(std::move(cacheFile))
    , m_configURL(std::move(configURL))
    , m_currentBuild(currentBuild)
    , m_clock(clock ? clock : &defaultClock())
{
    loadCache();
}

RemoteConfig::~RemoteConfig() = default;

RemoteConfig& RemoteConfig::shared()
{
    static RemoteConfig* config = [] {
        const QString folder = Paths::dataDirectory();
        Paths::ensurePrivateDirectory(folder); // a failure shows only as a failed cache write
        auto* created = new RemoteConfig(QDir(folder).filePath(QStringLiteral("remote_config.json")));
        // Fetches and its signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *config;
}

QUrl RemoteConfig::defaultConfigURL()
{
    return QUrl(QStringLiteral(QUORVANE_REMOTE_CONFIG_URL));
}

bool RemoteConfig::isAcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (LoopbackEndpoint::loopbackHosts().contains(url.host()))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

std::optional<qint64> RemoteConfig::runningBuild()
{
    return buildNumber(AppSettings::currentBundleVersion());
}

std::optional<qint64> RemoteConfig::buildNumber(const QString& text)
{
    return parseBuildNumber(text);
}

void RemoteConfig::loadCache()
{
    // Never waits on a FIFO, never reads a huge file whole.
    const FileRead read = FileSystem::real().readBounded(m_cacheFile, privateStoreLimits(StoreCaps::smallStore));
    if (!read.ok())
        return;
    std::optional<RemoteConfigPayload> payload = readPayload(read.bytes);
    if (!payload)
        return; // left in place; the next accepted fetch replaces it
    QMutexLocker locker(&m_lock);
    // m_lastFetched stays unset, so a cached document never counts as fresh and the first
    // refreshIfStale() still fetches.
    m_payload = std::move(payload);
}

bool RemoteConfig::refreshIfStale()
{
    std::optional<QDateTime> lastFetched;
    {
        QMutexLocker locker(&m_lock);
        lastFetched = m_lastFetched;
    }
    if (lastFetched) {
        // The limit is 14,400,000 ms: at 14,399,999 the document is still fresh, at 14,400,000 a
        // fetch starts. Only commit() sets the time, so after a failed fetch the next call may try
        // again.
        const qint64 age = lastFetched->msecsTo(m_clock->now());
        // A negative age (the clock moved back) counts as fresh too.
        if (age < std::chrono::milliseconds(staleAfter).count())
            return false;
    }
    refresh(); // runs on by itself; nothing waits for it
    return true;
}

QCoro::Task<> RemoteConfig::refresh()
{
    // The object may be destroyed while the coroutine is suspended, so members are used after a
    // co_await only once this pointer has been checked.
    const QPointer<RemoteConfig> self(this);
    if (!isAcceptableEndpoint(m_configURL)) {
        // This is emitted before refresh() returns, so a listener has to be connected before the
        // call.
        Q_EMIT refreshEnded();
        co_return;
    }

    QNetworkRequest request(m_configURL);
    // Qt counts this as time without any transfer, 8000 ms here, not as a limit on the whole
    // download.
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect could leave https; only the address itself is trusted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("User-Agent"),
                         (QStringLiteral("Quorvane/") + AppSettings::currentBuild()).toUtf8());

    // Made on first use, on the thread the object lives on by then.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->get(request);
    co_await reply;
    // The reply is a child of m_network, which is a child of this object, so it must not be
    // touched if the object is gone.
    if (!self)
        co_return;
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With manual redirects a 3xx answer arrives without a network error, so the status has to be
    // compared with 200 as well.
    const bool ok = reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    const std::optional<RemoteConfigPayload> payload = ok ? readPayload(body) : std::nullopt;
    if (!payload) {
        Q_EMIT refreshEnded();
        co_return;
    }

    commit(*payload);
    // The exact bytes accepted, for the next launch; a failed write keeps this launch's copy.
    const QString cacheFile = m_cacheFile;
    // The job captures copies of the path and bytes, so the write can complete even if this object
    // is destroyed meanwhile.
    QCoro::Task<> write = runInPool([cacheFile, body] { tryWriteFileAtomically(cacheFile, body); });
    co_await std::move(write);
    if (self)
        Q_EMIT self->refreshEnded();
}

void RemoteConfig::commit(const RemoteConfigPayload& payload)
{
    {
        QMutexLocker locker(&m_lock);
        m_payload = payload;
        m_lastFetched = m_clock->now();
    }
    // Signalled after the lock is released: a directly connected slot may call isBroken(), which
    // takes the same non-recursive mutex and would deadlock.
    ++m_version;
    Q_EMIT versionChanged();
}

std::optional<BrokenProviderRule> RemoteConfig::isBroken(AIProviderKind provider,
                                                         const std::optional<QString>& model) const
{
    QList<BrokenProviderRule> rules;
    {
        QMutexLocker locker(&m_lock);
        if (m_payload)
            rules = m_payload->brokenProviders;
    }
    const QString kind = rawValue(provider);
    for (const BrokenProviderRule& rule : rules) {
        if (rule.kind != kind)
            continue;
        // A rule for models ["a"] skips model "b", but matches when the caller names no model.
        // Names are compared exactly, including case.
        if (!rule.models || !model || rule.models->contains(*model))
            return rule;
    }
    return std::nullopt;
}

bool RemoteConfig::isBelowMinimumBuild() const
{
    std::optional<qint64> minimum;
    {
        QMutexLocker locker(&m_lock);
        if (m_payload)
            minimum = m_payload->minRequiredBuild;
    }
    // The comparison is strict: with a minimum of 120, build 119 is below it and build 120 is not.
    // An unknown build number never counts as below.
    return minimum && m_currentBuild && *m_currentBuild < *minimum;
}

} // namespace quorvane
