/*
 * Passes compose requests and their outcomes between this process and the compose plug-in through
 * a shared key-value store, where key names alone tell requests, metadata and statuses apart. A
 * claim reads a request, then its session's metadata, and hands the pair over only once the
 * request key is gone. Requests that are refused, discarded or expired get a failed status in the
 * same store, provided they can still be decoded. The clean-up operations walk a snapshot of the
 * keys but read the values afresh, so a listed key may have lost its value meanwhile.
 */
#include "compose/AppGroupBridge.h"

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Paths.h"
#include "platform/DefaultsStore.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "settings/AppSettings.h"
#include "style/CorrespondentDirectory.h"

#include <QSet>

#include <algorithm>

namespace quorvane {

namespace {

const QString sessionPrefix = QStringLiteral("composeSession.");
const QString requestPrefix = QStringLiteral("composeRequest.");
const QString metadataSuffix = QStringLiteral(".metadata");
const QString requestSuffix = QStringLiteral(".request");
const QString envelopeSuffix = QStringLiteral(".statusEnvelope");
// "composeSession.A.statusEnvelope" does not end in ".status", so the two suffix tests never match
// the same key.
const QString statusSuffix = QStringLiteral(".status");
constexpr int correspondentLimit = 80;

// Requests come under two kinds of key, "composeRequest.<id>" and "composeSession.<id>.request".
// One request filed under both is met twice in a walk over the keys.
bool isRequestKey(const QString& key)
{
    return key.startsWith(requestPrefix) || (key.startsWith(sessionPrefix) && key.endsWith(requestSuffix));
}

// The session id of "composeSession.<id><suffix>", or nothing for any other key.
std::optional<QString> sessionOf(const QString& key, const QString& suffix)
{
    // The length test stops prefix and suffix from sharing a dot. "composeSession.status" passes
    // both text tests but has 21 characters against 15 + 7 = 22; without the test, mid() would get
    // the length -1 and return "status" as the session.
    if (!key.startsWith(sessionPrefix) || !key.endsWith(suffix) || key.size() < sessionPrefix.size() + suffix.size())
        return std::nullopt;
    return key.mid(sessionPrefix.size(), key.size() - sessionPrefix.size() - suffix.size());
}

template <typename Record>
std::optional<Record> decoded(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    // Both malformed JSON and a record of the wrong shape end here as exceptions, so callers see
    // one answer for absent and unreadable data.
    try {
        return decodeValue<Record>(parseJson(*data));
    } catch (const std::exception&) {
        // Written by another process, possibly of another build: unreadable is an answer.
        return std::nullopt;
    }
}

// Seconds from `then` to `now`; negative for a date in the future.
double secondsBetween(const QDateTime& then, const QDateTime& now)
{
    return double(then.msecsTo(now)) / 1000.0;
}

bool within(const std::optional<QDateTime>& then, const QDateTime& now, double maxAge)
{
    if (!then)
        return false;
    // A date in the future is rejected like one that is too old. With a maxAge of 60, ages of 0
    // and 60 seconds pass, -0.001 and 60.001 do not.
    const double age = secondsBetween(*then, now);
    return age >= 0 && age <= maxAge;
}

} // namespace

AppGroupBridge::AppGroupBridge(Sources sources)
    : m_sources(std::move(sources))
{
}

AppGroupBridge& AppGroupBridge::shared()
{
    // The sources are functions called anew by each operation, so a changed setting shows at the
    // next sync without rebuilding the bridge. The null clock makes now() use the default clock.
    static AppGroupBridge bridge(Sources{
        [] { return SqliteSharedSuite::openForThisThread(Paths::groupDirectory(), QString::fromLatin1(ComposeBridge::suiteName)); },
        nullptr,
        [] { return DefaultsStore::shared().storedBoolean(QString::fromLatin1(ComposeBridgeKeys::triageEnabled)); },
        [] { return AppSettings::shared().userDisplayName(); },
        [] { return AppSettings::shared().userPrimaryEmail(); },
        [] { return AppSettings::shared().userSignature(); },
        [](int limit) { return CorrespondentDirectory::topCorrespondentAddresses(limit); },
    });
    return bridge;
}

std::unique_ptr<SharedSuite> AppGroupBridge::open() const
{
    // A missing opener, a null suite and an unavailable one all become null, so callers need to
    // test only the pointer.
    std::unique_ptr<SharedSuite> suite = m_sources.openSuite ? m_sources.openSuite() : nullptr;
    if (!suite || !suite->isAvailable())
        return nullptr;
    return suite;
}

QDateTime AppGroupBridge::now() const
{
    return m_sources.clock ? m_sources.clock->now() : defaultClock().now();
}

void AppGroupBridge::storeEnvelope(SharedSuite& suite, const ComposeActionStatusEnvelope& envelope)
{
    try {
        suite.setValue(ComposeBridgeKeys::statusEnvelope(envelope.sessionID), encodeJson(nlohmann::json(envelope)));
    } catch (const std::exception&) {
        // The phase below still tells the plug-in where the request stands.
    }
    // Written second, so that a reader who sees the new phase can normally find the matching
    // envelope already stored.
    suite.setValue(ComposeBridgeKeys::status(envelope.sessionID), toString(envelope.phase));
}

// Writes through the suite its caller has already opened. The time is a parameter so that pruning
// can stamp its statuses with the same moment it measures ages against.
void AppGroupBridge::writeStatus(SharedSuite& suite, const ComposeActionRequest& request, ComposeActionPhase phase,
                                 std::optional<ComposeActionFailureCode> code, const QDateTime& at) const
{
    ComposeActionStatusEnvelope envelope;
    envelope.version = ComposeBridge::writtenVersion;
    envelope.requestID = request.requestID;
    envelope.sessionID = request.sessionID;
    envelope.action = request.action;
    envelope.phase = phase;
    envelope.updatedAt = at;
    envelope.failureCode = code;
    storeEnvelope(suite, envelope);
}

void AppGroupBridge::setComposeStatus(const ComposeActionStatusEnvelope& envelope) const
{
    if (auto suite = open())
        storeEnvelope(*suite, envelope);
}

void AppGroupBridge::setComposeStatus(const QString& status) const
{
    if (auto suite = open())
        suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionStatus), status);
}

// Walks the keys once. Each request is removed silently, removed with a failed status, left in
// place or claimed. Duplicates are not filtered here: a request stored under both key forms can be
// claimed twice, and the router's deduplicated() drops the second.
QList<PendingComposeAction> AppGroupBridge::claimPendingComposeActions() const
{
    QList<PendingComposeAction> claimed;
    auto suite = open();
    if (!suite)
        return claimed;
    for (const QString& key : suite->keys()) {
        if (!isRequestKey(key))
            continue;
        const std::optional<QByteArray> data = suite->data(key);
        // A request key without data must go too, since hasPendingStructuredComposeActions()
        // counts keys alone and would keep the router retrying for it.
        if (!data) {
            suite->remove(key);
            continue;
        }
        const auto request = decoded<ComposeActionRequest>(data);
        if (!request) {
            // Nothing identifies whom to tell.
            suite->remove(key);
            continue;
        }
        // Checked before the metadata, so that a request that can never be served fails at once
        // instead of waiting for a session record.
        if (!ComposeBridge::hostAcceptsRecordVersion(request->version) ||
            !ComposeActionRequest::supportedActions().contains(request->action)) {
            writeStatus(*suite, *request, ComposeActionPhase::failed, ComposeActionFailureCode::invalidRequest, now());
            suite->remove(key);
            continue;
        }
        const std::optional<QByteArray> metadataData = suite->data(ComposeBridgeKeys::sessionMetadata(request->sessionID));
        // The key that stays makes hasPendingStructuredComposeActions() answer true, which is what
        // brings the router back for another pass.
        if (!metadataData)
            continue; // its metadata may still come
        // Metadata that is present but unreadable, of an unaccepted version or about another
        // session is final: the request fails rather than waits.
        const auto metadata = decoded<ComposeSessionMetadata>(metadataData);
        if (!metadata || !ComposeBridge::hostAcceptsRecordVersion(metadata->version) ||
            metadata->sessionID != request->sessionID) {
            writeStatus(*suite, *request, ComposeActionPhase::failed, ComposeActionFailureCode::contextUnavailable, now());
            suite->remove(key);
            continue;
        }
        // A request whose key could not be removed stays for the next pass rather than
        // running twice.
        if (suite->remove(key))
            claimed.append(PendingComposeAction{*request, metadata});
    }
    // Claims made at 10:05, without a date and at 10:01 come out as undated, 10:01, 10:05. Two
    // undated ones compare as equal, and the stable sort keeps them in key order.
    std::stable_sort(claimed.begin(), claimed.end(), [](const PendingComposeAction& a, const PendingComposeAction& b) {
        if (!a.request.createdAt)
            return b.request.createdAt.has_value();
        return b.request.createdAt && *a.request.createdAt < *b.request.createdAt;
    });
    return claimed;
}

bool AppGroupBridge::hasPendingStructuredComposeActions() const
{
    auto suite = open();
    if (!suite)
        return false;
    const QStringList keys = suite->keys();
    // Looks at key names only, so a request waiting for metadata and one whose key could not be
    // removed both count as pending.
    return std::any_of(keys.begin(), keys.end(), isRequestKey);
}

void AppGroupBridge::discardPendingStructuredComposeActions() const
{
    auto suite = open();
    if (!suite)
        return;
    for (const QString& key : suite->keys()) {
        if (!isRequestKey(key))
            continue;
        // An unreadable request names no session to report to, so it is removed without a status.
        if (const auto request = decoded<ComposeActionRequest>(suite->data(key)))
            writeStatus(*suite, *request, ComposeActionPhase::failed, ComposeActionFailureCode::contextUnavailable, now());
        suite->remove(key);
    }
}

std::optional<QString> AppGroupBridge::pendingComposeAction() const
{
    auto suite = open();
    if (!suite)
        return std::nullopt;
    auto value = suite->string(QString::fromLatin1(ComposeBridgeKeys::actionRequested));
    // An empty string counts as no action, the same as an absent key.
    return value && !value->isEmpty() ? value : std::nullopt;
}

std::optional<QString> AppGroupBridge::pendingComposeSessionID() const
{
    auto suite = open();
    if (!suite)
        return std::nullopt;
    auto value = suite->string(QString::fromLatin1(ComposeBridgeKeys::actionSessionID));
    return value && !value->isEmpty() ? value : std::nullopt;
}

// Both keys go together. A session ID left behind would make the router clear the next
// single-value action instead of running it.
void AppGroupBridge::clearPendingComposeAction() const
{
    if (auto suite = open()) {
        suite->remove(QString::fromLatin1(ComposeBridgeKeys::actionRequested));
        suite->remove(QString::fromLatin1(ComposeBridgeKeys::actionSessionID));
    }
}

// Must run before this process claims its first request. Later, a "working" status may belong to a
// request being served now, and this would fail it.
void AppGroupBridge::resetComposeStatusesAfterHostRestart() const
{
    auto suite = open();
    if (!suite)
        return;
    const QStringList keys = suite->keys();
    for (const QString& key : keys) {
        if (!sessionOf(key, envelopeSuffix))
            continue;
        const auto envelope = decoded<ComposeActionStatusEnvelope>(suite->data(key));
        // Once the unreadable envelope is gone, the session's bare ".status" has no envelope and
        // is removed by the second loop.
        if (!envelope) {
            suite->remove(key);
            continue;
        }
        // Carries just the three fields writeStatus() copies; it is never stored as a request.
        ComposeActionRequest request;
        request.requestID = envelope->requestID;
        request.sessionID = envelope->sessionID;
        request.action = envelope->action;
        switch (envelope->phase) {
        case ComposeActionPhase::openingHost:
        case ComposeActionPhase::queued:
        case ComposeActionPhase::hostUnavailable:
            // Still filed: the first pass claims it. Only the plug-in's own key counts.
            if (!suite->data(ComposeBridgeKeys::request(envelope->requestID)))
                writeStatus(*suite, request, ComposeActionPhase::failed, ComposeActionFailureCode::requestExpired, now());
            break;
        // The work was lost with the process that did it, so nothing else would ever end this
        // status.
        case ComposeActionPhase::working:
        case ComposeActionPhase::takingLonger:
            writeStatus(*suite, request, ComposeActionPhase::failed, ComposeActionFailureCode::hostRestarted, now());
            break;
        case ComposeActionPhase::idle:
        case ComposeActionPhase::succeeded:
        case ComposeActionPhase::failed:
            break;
        }
    }
    for (const QString& key : keys) {
        const auto session = sessionOf(key, statusSuffix);
        if (session && !suite->data(ComposeBridgeKeys::statusEnvelope(*session)))
            suite->remove(key);
    }
    // The single-value status may still say "working" from a run that never reached its end.
    suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionStatus), QStringLiteral("idle"));
}

// Three passes share one key snapshot: metadata first, then requests, then old final statuses. The
// sessions found stale in the first pass steer the other two, so the order matters.
void AppGroupBridge::pruneStaleComposeData(const QDateTime& now, double metadataMaxAge, double requestMaxAge) const
{
    auto suite = open();
    if (!suite)
        return;
    const QStringList keys = suite->keys();

    QSet<QString> staleSessions;
    for (const QString& key : keys) {
        const auto session = sessionOf(key, metadataSuffix);
        if (!session)
            continue;
        const auto metadata = decoded<ComposeSessionMetadata>(suite->data(key));
        // Unreadable, undated and future-dated metadata is as stale as metadata that is too old.
        if (metadata && within(metadata->capturedAt, now, metadataMaxAge))
            continue;
        suite->remove(key);
        staleSessions.insert(*session);
    }
    for (const QString& session : std::as_const(staleSessions)) {
        suite->remove(ComposeBridgeKeys::status(session));
        suite->remove(ComposeBridgeKeys::statusEnvelope(session));
        suite->remove(ComposeBridgeKeys::sessionRequest(session));
    }

    for (const QString& key : keys) {
        if (!isRequestKey(key))
            continue;
        const auto request = decoded<ComposeActionRequest>(suite->data(key));
        // A request stays only if it is readable, its session was not pruned above and its own
        // date is recent enough. One filed under "composeRequest." for a pruned session gets a new
        // failed envelope here, dated now; with an age of 0 it survives the last pass and goes in
        // a later one.
        if (request && !staleSessions.contains(request->sessionID) && within(request->createdAt, now, requestMaxAge))
            continue;
        if (const auto again = decoded<ComposeActionRequest>(suite->data(key)))
            writeStatus(*suite, *again, ComposeActionPhase::failed, ComposeActionFailureCode::requestExpired, now);
        suite->remove(key);
    }

    // Final statuses of sessions the plug-in has already forgotten would otherwise stay
    // for good: the walk above starts from metadata. Anything in flight, and any session
    // still described, is left alone.
    QSet<QString> describedSessions;
    for (const QString& key : keys)
        if (const auto session = sessionOf(key, metadataSuffix); session && !staleSessions.contains(*session))
            describedSessions.insert(*session);
    for (const QString& key : keys) {
        const auto session = sessionOf(key, envelopeSuffix);
        // The snapshot rules out most sessions at once; metadata the plug-in stored since is
        // caught by reading it again.
        if (!session || describedSessions.contains(*session) || suite->data(ComposeBridgeKeys::sessionMetadata(*session)))
            continue;
        const auto envelope = decoded<ComposeActionStatusEnvelope>(suite->data(key));
        // An unreadable envelope is left alone here; the reset at launch removes it.
        if (!envelope || (envelope->phase != ComposeActionPhase::succeeded && envelope->phase != ComposeActionPhase::failed))
            continue;
        // The limit itself still stays: with a metadataMaxAge of 600, an age of 600 is kept and
        // 600.001 is removed. A future date gives a negative age and is kept, unlike in within().
        if (secondsBetween(envelope->updatedAt, now) <= metadataMaxAge)
            continue;
        // The envelope goes last because this pass finds sessions by their envelope. If the
        // removal stops halfway, the next pass can still find the session.
        suite->remove(ComposeBridgeKeys::status(*session));
        suite->remove(key);
    }
}

void AppGroupBridge::syncToExtension() const
{
    auto suite = open();
    if (!suite)
        return;
    const std::optional<bool> triage = m_sources.triageEnabled ? m_sources.triageEnabled() : std::nullopt;
    // Written on every sync; without a stored Boolean, triage counts as enabled.
    suite->setValue(QString::fromLatin1(ComposeBridgeKeys::triageEnabled), triage.value_or(true));
    auto publish = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            suite->setValue(QString::fromLatin1(key), value);
    };
    if (m_sources.userDisplayName)
        publish(ComposeBridgeKeys::userDisplayName, m_sources.userDisplayName());
    if (m_sources.userPrimaryEmail)
        publish(ComposeBridgeKeys::userPrimaryAddress, m_sources.userPrimaryEmail().toLower());
    if (m_sources.userSignature)
        publish(ComposeBridgeKeys::signature, m_sources.userSignature());
    const QStringList correspondents = m_sources.topCorrespondents ? m_sources.topCorrespondents(correspondentLimit) : QStringList();
    // Unlike the texts above, an empty list is written too, so it replaces the one stored earlier.
    suite->setValue(QString::fromLatin1(ComposeBridgeKeys::frequentCorrespondents), correspondents);
}

std::optional<QDateTime> AppGroupBridge::extensionLastSeen() const
{
    auto suite = open();
    if (!suite)
        return std::nullopt;
    const std::optional<double> seconds = suite->number(QString::fromLatin1(ComposeBridgeKeys::extensionLastSeen));
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    const QDateTime date = ComposeBridgeKeys::extensionLastSeenDate(*seconds);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

} // namespace quorvane
