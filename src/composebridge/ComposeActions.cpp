/*
 * Turns compose action requests and their status envelopes into JSON and back, and builds the key
 * strings for session and request records. Phases and failure codes travel as names: two tables
 * are indexed by enumerator value for writing and searched for reading, and the JSON conversions
 * go through toString and the FromString lookups. The record readers take the version as it comes;
 * whether it is accepted is a separate question, answered by the two functions at the top.
 */
#include "composebridge/ComposeActions.h"

#include "foundation/Json.h"

#include <QTimeZone>

#include <cmath>

namespace quorvane {

namespace ComposeBridge {
// Versions 1 and 2 pass, 0 or 3 does not. The plugin has its own check below, so a version new to
// both sides must be added in each.
bool hostAcceptsRecordVersion(int version)
{
    return version == 1 || version == 2;
}

bool pluginAcceptsEnvelopeVersion(int version)
{
    return version == 1 || version == 2;
}
} // namespace ComposeBridge

namespace {

// Indexed by the enumerator's value, so the order must follow ComposeActionPhase. These names are
// also what the JSON holds: after renaming one, records written with the old name no longer
// decode, as an unknown phase throws.
constexpr const char* phaseNames[] = {
    "idle", "openingHost", "queued", "working", "takingLonger", "succeeded", "failed", "hostUnavailable",
};

constexpr const char* failureCodeNames[] = {
    "sharedContainerUnavailable",
    "invalidRequest",
    "contextUnavailable",
    "requestExpired",
    "hostRestarted",
    "mailPermission",
    "accessibilityPermission",
    "draftEmpty",
    "draftUnavailable",
    "draftChanged",
    "mailUnavailable",
    "providerConfiguration",
    "offline",
    "providerUnavailable",
    "voiceUnavailable",
    "actionFailed",
    "hostLaunchFailed",
    "expansionEmpty",
    "expansionSignOff",
    "expansionInventedAnchor",
    "expansionTooLong",
    "expansionRangeUnavailable",
    "rewriteRejected",
};

// Compares counts only: a name left out or added stops the build, but two swapped names would pass
// and mislabel both values.
static_assert(std::size(phaseNames) == 8);
static_assert(std::size(failureCodeNames) == 23);

// Builds the list by casting 0 to N - 1, which is right only while the enumerators run from 0
// without gaps.
template <typename Enum, std::size_t N>
std::array<Enum, N> enumerated()
{
    std::array<Enum, N> all{};
    for (std::size_t i = 0; i < N; ++i)
        all[i] = static_cast<Enum>(i);
    return all;
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const QString& raw, const char* const (&names)[N])
{
    // N is deduced from the table, so the search covers it exactly. The position found becomes the
    // enumerator: "queued" at index 2 gives the phase with value 2.
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

QString readString(const nlohmann::json& j)
{
    return decodeValue<QString>(j);
}

} // namespace

const std::array<ComposeActionPhase, 8>& allComposeActionPhases()
{
    static const auto all = enumerated<ComposeActionPhase, 8>();
    return all;
}

const std::array<ComposeActionFailureCode, 23>& allComposeActionFailureCodes()
{
    static const auto all = enumerated<ComposeActionFailureCode, 23>();
    return all;
}

QString toString(ComposeActionPhase phase)
{
    return QString::fromLatin1(phaseNames[static_cast<std::size_t>(phase)]);
}

QString toString(ComposeActionFailureCode code)
{
    return QString::fromLatin1(failureCodeNames[static_cast<std::size_t>(code)]);
}

std::optional<ComposeActionPhase> composeActionPhaseFromString(const QString& raw)
{
    return fromName<ComposeActionPhase>(raw, phaseNames);
}

std::optional<ComposeActionFailureCode> composeActionFailureCodeFromString(const QString& raw)
{
    return fromName<ComposeActionFailureCode>(raw, failureCodeNames);
}

void to_json(nlohmann::json& j, ComposeActionPhase phase)
{
    j = toString(phase).toStdString();
}

void from_json(const nlohmann::json& j, ComposeActionPhase& phase)
{
    const auto known = composeActionPhaseFromString(readString(j));
    // An unknown name throws before phase is touched; unknown failure codes are handled more
    // leniently below.
    if (!known)
        throw JsonDecodeError("unknown compose action phase");
    phase = *known;
}

void to_json(nlohmann::json& j, ComposeActionFailureCode code)
{
    j = toString(code).toStdString();
}

void from_json(const nlohmann::json& j, ComposeActionFailureCode& code)
{
    // An unknown code, say one added later by the other side, reads as the general actionFailed
    // instead of throwing. The original name is lost: writing the value again gives
    // "actionFailed".
    code = composeActionFailureCodeFromString(readString(j)).value_or(ComposeActionFailureCode::actionFailed);
}

const QSet<QString>& ComposeActionRequest::supportedActions()
{
    static const QSet<QString> actions{QStringLiteral("improve"), QStringLiteral("style"), QStringLiteral("expand")};
    return actions;
}

void to_json(nlohmann::json& j, const ComposeActionRequest& r)
{
    j = nlohmann::json::object();
    j["version"] = r.version;
    j["requestID"] = r.requestID;
    j["sessionID"] = r.sessionID;
    j["action"] = r.action;
    putOptional(j, "createdAt", r.createdAt);
}

// Fields are filled one by one: if a read throws, those before it have already been replaced, so r
// should not be used after a failure.
void from_json(const nlohmann::json& j, ComposeActionRequest& r)
{
    r.version = requireField<int>(j, "version");
    r.requestID = requireField<QString>(j, "requestID");
    r.sessionID = requireField<QString>(j, "sessionID");
    r.action = requireField<QString>(j, "action");
    r.createdAt = optionalField<QDateTime>(j, "createdAt");
}

void to_json(nlohmann::json& j, const ComposeActionStatusEnvelope& e)
{
    j = nlohmann::json::object();
    j["version"] = e.version;
    j["requestID"] = e.requestID;
    j["sessionID"] = e.sessionID;
    j["action"] = e.action;
    j["phase"] = e.phase;
    j["updatedAt"] = e.updatedAt;
    putOptional(j, "failureCode", e.failureCode);
}

void from_json(const nlohmann::json& j, ComposeActionStatusEnvelope& e)
{
    e.version = requireField<int>(j, "version");
    e.requestID = requireField<QString>(j, "requestID");
    e.sessionID = requireField<QString>(j, "sessionID");
    e.action = requireField<QString>(j, "action");
    e.phase = requireField<ComposeActionPhase>(j, "phase");
    e.updatedAt = requireField<QDateTime>(j, "updatedAt");
    e.failureCode = optionalField<ComposeActionFailureCode>(j, "failureCode");
}

namespace ComposeBridgeKeys {
QString sessionMetadata(const QString& sessionID)
{
    return QStringLiteral("composeSession.") + sessionID + QStringLiteral(".metadata");
}

QString request(const QString& requestID)
{
    return QStringLiteral("composeRequest.") + requestID;
}

QString sessionRequest(const QString& sessionID)
{
    return QStringLiteral("composeSession.") + sessionID + QStringLiteral(".request");
}

QString statusEnvelope(const QString& sessionID)
{
    return QStringLiteral("composeSession.") + sessionID + QStringLiteral(".statusEnvelope");
}

QString status(const QString& sessionID)
{
    return QStringLiteral("composeSession.") + sessionID + QStringLiteral(".status");
}

// Seconds with the milliseconds as fraction: 1500 ms becomes 1.5, and extensionLastSeenDate turns
// 1.5 back into 1500.
double extensionLastSeenValue(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime extensionLastSeenDate(double secondsSince1970)
{
    // Beyond a few million years either way is no heartbeat.
    if (!std::isfinite(secondsSince1970) || std::abs(secondsSince1970) > 1e14)
        return {};
    // Rounding instead of cutting off keeps a millisecond from being lost when the fraction has no
    // exact binary form. The limit above holds the product within 1e17, well inside the range of
    // qint64.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970 * 1000.0)), Qt::UTC);
}
} // namespace ComposeBridgeKeys

} // namespace quorvane
