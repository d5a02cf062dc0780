#pragma once

#include "composebridge/ComposeSessionMetadata.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace quorvane {

// The shared store both sides open, the notification that wakes the application, and how
// long the application keeps what the plug-in filed.
namespace ComposeBridge {
inline constexpr const char* suiteName = "K7QXW2MZ4P.group.ai.quorvane.app";
inline constexpr const char* requestNotificationName = "ai.quorvane.app.suggestImprovements";
inline constexpr int metadataLifetimeSeconds = 86'400;
inline constexpr int requestLifetimeSeconds = 900;
// What both sides write.
inline constexpr int writtenVersion = 2;

// The application takes requests and session metadata of versions 1 and 2 only (it reads
// envelopes of any version).
bool hostAcceptsRecordVersion(int version);
// The plug-in takes envelopes of versions 1 and 2 only.
bool pluginAcceptsEnvelopeVersion(int version);
} // namespace ComposeBridge

// Where a session's current request stands. Stored by its case name.
enum class ComposeActionPhase {
    idle,
    openingHost,
    queued,
    working,
    takingLonger,
    succeeded,
    failed,
    hostUnavailable,
};

// Why a compose action ended without writing. Stored by its case name.
enum class ComposeActionFailureCode {
    sharedContainerUnavailable,
    invalidRequest,
    contextUnavailable,
    requestExpired,
    hostRestarted,
    mailPermission,
    accessibilityPermission,
    draftEmpty,
    draftUnavailable,
    draftChanged,
    mailUnavailable,
    providerConfiguration,
    offline,
    providerUnavailable,
    voiceUnavailable,
    actionFailed,
    hostLaunchFailed,
    expansionEmpty,
    expansionSignOff,
    expansionInventedAnchor,
    expansionTooLong,
    expansionRangeUnavailable,
    rewriteRejected,
};

// Every phase and every failure code, in declaration order.
const std::array<ComposeActionPhase, 8>& allComposeActionPhases();
const std::array<ComposeActionFailureCode, 23>& allComposeActionFailureCodes();

QString toString(ComposeActionPhase phase);
QString toString(ComposeActionFailureCode code);
std::optional<ComposeActionPhase> composeActionPhaseFromString(const QString& raw);
std::optional<ComposeActionFailureCode> composeActionFailureCodeFromString(const QString& raw);

// An unknown phase name throws JsonDecodeError; an unknown failure code name reads as
// actionFailed (a newer plug-in may know more codes than this build).
void to_json(nlohmann::json& j, ComposeActionPhase phase);
void from_json(const nlohmann::json& j, ComposeActionPhase& phase);
void to_json(nlohmann::json& j, ComposeActionFailureCode code);
void from_json(const nlohmann::json& j, ComposeActionFailureCode& code);

// One press of a compose-window button.
struct ComposeActionRequest {
    int version = ComposeBridge::writtenVersion;
    QString requestID;
    QString sessionID;
    QString action;
    // Seconds since 2001-01-01 UTC in JSON; a request without it counts as expired.
    std::optional<QDateTime> createdAt;

    // "improve", "style" and "expand".
    static const QSet<QString>& supportedActions();

    bool operator==(const ComposeActionRequest&) const = default;
};

void to_json(nlohmann::json& j, const ComposeActionRequest& r);
void from_json(const nlohmann::json& j, ComposeActionRequest& r);

// The state of a session's current request.
struct ComposeActionStatusEnvelope {
    int version = ComposeBridge::writtenVersion;
    // Empty in the plug-in's initial idle state.
    QString requestID;
    QString sessionID;
    // The request's action as it was received.
    QString action;
    ComposeActionPhase phase = ComposeActionPhase::idle;
    QDateTime updatedAt;
    // Present with failed and with a stored hostUnavailable.
    std::optional<ComposeActionFailureCode> failureCode;

    bool operator==(const ComposeActionStatusEnvelope&) const = default;
};

void to_json(nlohmann::json& j, const ComposeActionStatusEnvelope& e);
void from_json(const nlohmann::json& j, ComposeActionStatusEnvelope& e);

// What a compose action hands back to the router; never stored.
class DraftActionExecutionResult {
public:
    static DraftActionExecutionResult succeeded() { return DraftActionExecutionResult(); }
    static DraftActionExecutionResult failed(ComposeActionFailureCode code)
    {
        return DraftActionExecutionResult(code);
    }

    bool isSucceeded() const { return !m_failure.has_value(); }
    // The code of a failed result; none when it succeeded.
    std::optional<ComposeActionFailureCode> failureCode() const { return m_failure; }

    bool operator==(const DraftActionExecutionResult&) const = default;

private:
    DraftActionExecutionResult() = default;
    explicit DraftActionExecutionResult(ComposeActionFailureCode code) : m_failure(code) {}

    std::optional<ComposeActionFailureCode> m_failure;
};

// The keys of the shared store. Identifiers are inserted as they are.
namespace ComposeBridgeKeys {
QString sessionMetadata(const QString& sessionID); // JSON ComposeSessionMetadata
QString request(const QString& requestID);          // JSON ComposeActionRequest
QString sessionRequest(const QString& sessionID);   // JSON ComposeActionRequest, read only
QString statusEnvelope(const QString& sessionID);   // JSON ComposeActionStatusEnvelope
QString status(const QString& sessionID);           // the envelope's phase name

// The older single-value form of a request and the application's own state.
inline constexpr const char* actionRequested = "composeActionRequested";
inline constexpr const char* actionSessionID = "composeActionSessionID";
inline constexpr const char* actionStatus = "composeActionStatus";
// A double of seconds since 1970-01-01 UTC (unlike the records' dates).
inline constexpr const char* extensionLastSeen = "extensionLastSeen";
// The profile values the application mirrors for the plug-in.
inline constexpr const char* triageEnabled = "triageEnabled";
inline constexpr const char* userDisplayName = "userDisplayName";
inline constexpr const char* userPrimaryAddress = "userPrimaryAddress";
inline constexpr const char* signature = "signature";
inline constexpr const char* frequentCorrespondents = "frequentCorrespondents";

// "extensionLastSeen" is counted from 1970, not from the records' 2001 reference date.
double extensionLastSeenValue(const QDateTime& date);
QDateTime extensionLastSeenDate(double secondsSince1970);
} // namespace ComposeBridgeKeys

} // namespace quorvane
