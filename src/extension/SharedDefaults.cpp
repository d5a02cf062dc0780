/*
 * Exchanges compose requests and their statuses with the application through a shared key-value
 * store. A filing writes a "queued" status, then the request, synchronizes and posts a wake-up;
 * the application claims the request and writes its progress, which the plug-in reads back by
 * session. Since both sides write the same status keys, the order of writes matters and a
 * re-announced request is checked again after its status is written. Phases that depend on elapsed
 * time are worked out at reading from the status's timestamp. No suite is kept between calls, so
 * the object itself holds just its sources.
 */
#include "extension/SharedDefaults.h"

#include "extension/ComposeRules.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/Paths.h"
#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"

namespace quorvane {

namespace {

// Has to agree with the keys ComposeBridgeKeys::request() builds; otherwise the scans in
// pendingRequest() and removeComposeSession() would pass over filed requests.
const QString requestPrefix = QStringLiteral("composeRequest.");

// Missing and malformed data give the same answer, so a damaged record is treated as absent and no
// exception leaves the class.
template <typename T>
std::optional<T> decoded(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    try {
        return decodeJson<T>(*data);
    } catch (...) {
        return std::nullopt;
    }
}

// A value that cannot be turned into JSON gives nothing, and callers then leave the record
// unwritten.
template <typename T>
std::optional<QByteArray> encoded(const T& value)
{
    try {
        return encodeJson(nlohmann::json(value));
    } catch (...) {
        return std::nullopt;
    }
}

// Clamped at zero: a timestamp ahead of `now`, as after the clock was set back, counts as fresh
// instead of giving a negative age.
qint64 ageMs(const QDateTime& since, const QDateTime& now)
{
    return std::max<qint64>(0, since.msecsTo(now));
}

} // namespace

SharedDefaults::SharedDefaults(Sources sources) : m_sources(std::move(sources)) {}

SharedDefaults::Sources SharedDefaults::systemSources()
{
    // One bus client for the process's plug-in; it lives on the main thread.
    static DBusCrossProcessSignal* signal = new DBusCrossProcessSignal();
    // The suite is opened inside the lambda, at each call and for the calling thread, not once
    // here. The null clock makes now() use the process's default clock.
    return Sources{
        [] {
            return SqliteSharedSuite::openForThisThread(Paths::groupDirectory(),
                                                        QString::fromLatin1(ComposeBridge::suiteName));
        },
        signal,
        nullptr,
    };
}

std::unique_ptr<SharedSuite> SharedDefaults::open() const
{
    // An exception, a null suite and an unavailable one all become null, so callers have one
    // failure to test for.
    std::unique_ptr<SharedSuite> suite;
    try {
        suite = m_sources.openSuite ? m_sources.openSuite() : nullptr;
    } catch (...) {
        return nullptr;
    }
    if (!suite || !suite->isAvailable())
        return nullptr;
    return suite;
}

bool SharedDefaults::hasStore() const { return open() != nullptr; }

QDateTime SharedDefaults::now() const { return m_sources.clock ? m_sources.clock->now() : defaultClock().now(); }

void SharedDefaults::wake() const
{
    // Without a signal the request still lies in the store; just the prompt to look at it is
    // missing.
    if (m_sources.signal)
        m_sources.signal->post(QString::fromLatin1(ComposeBridge::requestNotificationName));
}

ComposeActionStatusEnvelope SharedDefaults::failedStatus(const QString& requestID, const QString& sessionID,
                                                         const QString& action, ComposeActionFailureCode code) const
{
    return ComposeActionStatusEnvelope{ComposeBridge::writtenVersion, requestID, sessionID, action,
                                       ComposeActionPhase::failed, now(), code};
}

void SharedDefaults::recordLastSeen() const
{
    if (auto suite = open())
        suite->setValue(QString::fromLatin1(ComposeBridgeKeys::extensionLastSeen),
                        ComposeBridgeKeys::extensionLastSeenValue(now()));
}

void SharedDefaults::publish(const ComposeSessionMetadata& metadata) const
{
    // Encoded before the store is opened, so a record that cannot be encoded leaves the previous
    // one in place.
    const std::optional<QByteArray> data = encoded(metadata);
    if (!data)
        return;
    if (auto suite = open())
        suite->setValue(ComposeBridgeKeys::sessionMetadata(metadata.sessionID), *data);
}

void SharedDefaults::writeStatus(const ComposeActionStatusEnvelope& status, SharedSuite& suite)
{
    // The phase name is written even when the envelope could not be encoded. composeActionStatus()
    // reads both and reconciles them, so a change to one key's format concerns the other as well.
    if (const std::optional<QByteArray> data = encoded(status))
        suite.setValue(ComposeBridgeKeys::statusEnvelope(status.sessionID), *data);
    suite.setValue(ComposeBridgeKeys::status(status.sessionID), toString(status.phase));
}

ComposeActionStatusEnvelope SharedDefaults::announceQueued(const ComposeActionStatusEnvelope& queued,
                                                           SharedSuite& suite) const
{
    writeStatus(queued, suite);
    // Still stored: the application claims it after this write, and its "working" follows.
    if (suite.data(ComposeBridgeKeys::request(queued.requestID)))
        return queued;
    // Claimed since it was read. The application's "working" may have come before this write
    // and been replaced by it; an older phase must not stand for a newer one.
    const std::optional<ComposeActionStatusEnvelope> stored =
        decoded<ComposeActionStatusEnvelope>(suite.data(ComposeBridgeKeys::statusEnvelope(queued.sessionID)));
    // Just this request's own "queued" is moved on to "working". A status of another request, or a
    // newer phase of this one, is returned untouched, and if no readable envelope is stored the
    // caller's "queued" is the answer.
    if (!stored || stored->requestID != queued.requestID || stored->phase != ComposeActionPhase::queued)
        return stored.value_or(queued);
    ComposeActionStatusEnvelope working = queued;
    working.phase = ComposeActionPhase::working;
    working.updatedAt = now();
    writeStatus(working, suite);
    return working;
}

bool SharedDefaults::writeStatusAndSynchronize(const ComposeActionStatusEnvelope& status) const
{
    auto suite = open();
    if (!suite)
        return false;
    writeStatus(status, *suite);
    // Pushed out here because writeStatus() leaves synchronizing to its caller.
    suite->synchronize();
    return true;
}

ComposeActionStatusEnvelope SharedDefaults::requestComposeAction(const QString& action, const QString& sessionID) const
{
    auto suite = open();
    if (!suite)
        return failedStatus({}, sessionID, action, ComposeActionFailureCode::sharedContainerUnavailable);

    // First guard against filing twice: while the session's action is in flight, its status is
    // returned and nothing is written. This status already has the age limits applied.
    const ComposeActionStatusEnvelope current = composeActionStatus(sessionID);
    if (isInFlight(current.phase))
        return current;

    // Second guard: a request may still be unclaimed although its status no longer counts as in
    // flight. That request is reported again in place of a new one, with its own action, even if
    // the caller asked for a different one.
    if (const std::optional<ComposeActionRequest> pending = pendingRequest(sessionID, *suite)) {
        // An undated request is taken as created now, so its age is about zero and it stays
        // "queued" below.
        const QDateTime created = pending->createdAt.value_or(now());
        ComposeActionStatusEnvelope queued{ComposeBridge::writtenVersion, pending->requestID, pending->sessionID,
                                           pending->action, ComposeActionPhase::queued, created, std::nullopt};
        // A status the store already keeps for this request is as new as "queued" or newer.
        if (current.requestID != pending->requestID)
            queued = announceQueued(queued, *suite);
        // Measured from the request's creation: at 4,999 ms the answer is still "queued", at 5,000
        // ms it is "hostUnavailable". The change is made to the returned copy and not stored.
        if (queued.phase == ComposeActionPhase::queued && ageMs(created, now()) >= hostUnavailableAfterMs)
            queued.phase = ComposeActionPhase::hostUnavailable;
        return queued;
    }

    const std::optional<ComposeActionRequest> request = makeComposeActionRequest(action, sessionID, now());
    // A request that could not be made or encoded is refused here, before the first write, so the
    // store never holds a "queued" status with no request behind it.
    const std::optional<QByteArray> data = request ? encoded(*request) : std::nullopt;
    if (!data)
        return failedStatus({}, sessionID, action, ComposeActionFailureCode::invalidRequest);

    // The status before the request: the application can claim the request only once it is
    // stored, so its "working" always follows this "queued" and is never overwritten by it.
    const ComposeActionStatusEnvelope queued{ComposeBridge::writtenVersion, request->requestID, sessionID, action,
                                             ComposeActionPhase::queued, *request->createdAt, std::nullopt};
    writeStatus(queued, *suite);
    suite->setValue(ComposeBridgeKeys::request(request->requestID), *data);
    suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionSessionID), sessionID);
    suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionRequested), action);
    // Synchronized before the wake-up, so that the application finds the request when it looks.
    suite->synchronize();
    wake();
    return queued;
}

ComposeActionStatusEnvelope SharedDefaults::retryComposeAction(const ComposeActionStatusEnvelope& status,
                                                               const QString& sessionID) const
{
    // A status that does not allow a retry comes back as it was, with no write and no wake-up.
    if (!canRetry(status))
        return status;
    auto suite = open();
    if (!suite)
        return failedStatus(status.requestID, status.sessionID, status.action,
                            ComposeActionFailureCode::sharedContainerUnavailable);

    // A request that is still stored has not been claimed, so it is announced again under the same
    // ID and cannot run twice as two requests. The session is compared too, since the status
    // passed in might belong to another window.
    const auto stored = decoded<ComposeActionRequest>(suite->data(ComposeBridgeKeys::request(status.requestID)));
    if (stored && stored->sessionID == sessionID) {
        // Stamped with the present time, not the request's creation, so the 5,000 ms wait for the
        // application starts over with each retry.
        const ComposeActionStatusEnvelope queued =
            announceQueued({ComposeBridge::writtenVersion, stored->requestID, stored->sessionID, stored->action,
                            ComposeActionPhase::queued, now(), std::nullopt},
                           *suite);
        suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionSessionID), sessionID);
        suite->setValue(QString::fromLatin1(ComposeBridgeKeys::actionRequested), stored->action);
        suite->synchronize();
        wake();
        return queued;
    }
    // The old request is gone, unreadable or another session's, so the action goes through the
    // normal filing with its guards. That call opens a suite of its own, hence this one is
    // released first.
    suite.reset();
    return requestComposeAction(status.action, sessionID);
}

ComposeActionStatusEnvelope SharedDefaults::composeActionStatus(const QString& sessionID) const
{
    auto suite = open();
    if (!suite)
        return failedStatus({}, sessionID, {}, ComposeActionFailureCode::sharedContainerUnavailable);

    std::optional<ComposeActionStatusEnvelope> envelope =
        decoded<ComposeActionStatusEnvelope>(suite->data(ComposeBridgeKeys::statusEnvelope(sessionID)));
    // An envelope of a version the plug-in does not accept is dropped, and the phase name alone
    // then decides.
    if (envelope && !ComposeBridge::pluginAcceptsEnvelopeVersion(envelope->version))
        envelope.reset();
    std::optional<ComposeActionPhase> scalar;
    if (const std::optional<QString> raw = suite->string(ComposeBridgeKeys::status(sessionID)))
        scalar = composeActionPhaseFromString(*raw);

    const QDateTime at = now();
    ComposeActionStatusEnvelope status;
    if (envelope) {
        // The dereference relies on resolve() giving a result whenever it is passed an envelope.
        status = *ComposeStatusReconciliation::resolve(envelope, scalar);
    } else {
        // A lone phase name carries no time, so the status is dated now. Its age is then zero and
        // it cannot turn into one of the slow phases below; with no phase name either, the session
        // is idle.
        status = ComposeActionStatusEnvelope{ComposeBridge::writtenVersion, {}, sessionID, {},
                                             scalar.value_or(ComposeActionPhase::idle), at, std::nullopt};
    }

    // Example: "queued" last updated 5,000 ms ago reads as "hostUnavailable", while "working" of
    // the same age stays until 180,000 ms and then reads as "takingLonger". A changed status takes
    // the plug-in's own version, since it no longer is what was stored.
    const qint64 age = ageMs(status.updatedAt, at);
    if ((status.phase == ComposeActionPhase::queued || status.phase == ComposeActionPhase::openingHost)
        && age >= hostUnavailableAfterMs) {
        status.phase = ComposeActionPhase::hostUnavailable;
        status.version = ComposeBridge::writtenVersion;
    } else if (status.phase == ComposeActionPhase::working && age >= takingLongerAfterMs) {
        status.phase = ComposeActionPhase::takingLonger;
        status.version = ComposeBridge::writtenVersion;
    }
    return status;
}

ComposeActionStatusEnvelope SharedDefaults::recordComposeFailure(const ComposeActionStatusEnvelope& status,
                                                                 ComposeActionFailureCode code) const
{
    auto suite = open();
    // A request still in the store was never claimed, so the failure is recorded as
    // "hostUnavailable", and retryComposeAction() can find that request again. If it was claimed,
    // has no ID or the store cannot be opened, the phase is "failed".
    const bool stillStored =
        !status.requestID.isEmpty() && suite && suite->data(ComposeBridgeKeys::request(status.requestID)).has_value();
    const ComposeActionStatusEnvelope recorded{
        ComposeBridge::writtenVersion,
        status.requestID,
        status.sessionID,
        status.action,
        stillStored ? ComposeActionPhase::hostUnavailable : ComposeActionPhase::failed,
        now(),
        code,
    };
    // Without a store the caller still gets the failure to show; it just is not kept.
    if (suite)
        writeStatus(recorded, *suite);
    return recorded;
}

void SharedDefaults::removeComposeSession(const QString& sessionID) const
{
    auto suite = open();
    if (!suite)
        return;
    suite->remove(ComposeBridgeKeys::sessionMetadata(sessionID));
    suite->remove(ComposeBridgeKeys::sessionRequest(sessionID));
    suite->remove(ComposeBridgeKeys::status(sessionID));
    suite->remove(ComposeBridgeKeys::statusEnvelope(sessionID));
    // Requests are stored under their own IDs, so each has to be decoded to learn its session. One
    // that cannot be decoded is left alone, as its owner is unknown.
    for (const QString& key : suite->keys()) {
        if (!key.startsWith(requestPrefix))
            continue;
        const auto request = decoded<ComposeActionRequest>(suite->data(key));
        if (request && request->sessionID == sessionID)
            suite->remove(key);
    }
}

std::optional<ComposeActionRequest> SharedDefaults::pendingRequest(const QString& sessionID, SharedSuite& suite) const
{
    std::optional<ComposeActionRequest> earliest;
    // The store has no index by session, so the scan reads each stored request. Unreadable ones
    // are skipped and do not block the others.
    for (const QString& key : suite.keys()) {
        if (!key.startsWith(requestPrefix))
            continue;
        const auto request = decoded<ComposeActionRequest>(suite.data(key));
        if (!request || request->sessionID != sessionID)
            continue;
        if (!earliest) {
            earliest = request;
            continue;
        }
        // Undated counts as the distant past; among equal dates the first met stays.
        const bool earlier = !request->createdAt ? bool(earliest->createdAt)
                             : earliest->createdAt && *request->createdAt < *earliest->createdAt;
        // With dates 10:02, none and 10:01 met in that order, the undated request replaces 10:02,
        // and 10:01 then cannot displace it.
        if (earlier)
            earliest = request;
    }
    return earliest;
}

} // namespace quorvane
