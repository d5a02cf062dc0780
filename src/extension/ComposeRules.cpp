/*
 * Pure decisions over the shared request and status records; nothing here reads or writes the
 * store. The phase decides whether a new request may be filed, while retrying also depends on the
 * identifiers, the action and the failure code. A status can be rebuilt from two stored values
 * that disagree, and the richer envelope wins except before the assistant has started. The sidebar
 * uses these answers both to show its controls and to guard the operations behind them.
 */
#include "extension/ComposeRules.h"

#include <QUuid>

namespace quorvane {

// hostUnavailable counts as in flight although canRetry accepts it: the way on from there is to
// retry the same request, not to file another. There is no default case, so compilers that check
// enum switches can point out a new phase.
bool isInFlight(ComposeActionPhase phase)
{
    switch (phase) {
    case ComposeActionPhase::openingHost:
    case ComposeActionPhase::queued:
    case ComposeActionPhase::working:
    case ComposeActionPhase::takingLonger:
    case ComposeActionPhase::hostUnavailable:
        return true;
    case ComposeActionPhase::idle:
    case ComposeActionPhase::succeeded:
    case ComposeActionPhase::failed:
        return false;
    }
    return false;
}

bool canRetry(const ComposeActionStatusEnvelope& status)
{
    if (status.requestID.isEmpty() || status.sessionID.isEmpty())
        return false;
    if (!ComposeActionRequest::supportedActions().contains(status.action))
        return false;
    if (status.phase == ComposeActionPhase::hostUnavailable)
        return true;
    // A failure without a code cannot be retried. The two excluded codes mean that the store could
    // not be reached or that the request itself was not accepted.
    return status.phase == ComposeActionPhase::failed && status.failureCode
           && *status.failureCode != ComposeActionFailureCode::sharedContainerUnavailable
           && *status.failureCode != ComposeActionFailureCode::invalidRequest;
}

// Without an envelope the plain phase is ignored. Queued with a plain working gives working;
// queued with a plain succeeded stays queued, because a final result has to come from the
// envelope; working with a plain queued stays working, so the status does not move backwards.
std::optional<ComposeActionStatusEnvelope> ComposeStatusReconciliation::resolve(
    const std::optional<ComposeActionStatusEnvelope>& envelope, const std::optional<ComposeActionPhase>& scalar)
{
    if (!envelope || !scalar || *scalar == envelope->phase)
        return envelope;
    const bool notStarted =
        envelope->phase == ComposeActionPhase::openingHost || envelope->phase == ComposeActionPhase::queued;
    const bool final = *scalar == ComposeActionPhase::succeeded || *scalar == ComposeActionPhase::failed;
    if (!notStarted || final)
        return envelope;
    ComposeActionStatusEnvelope moved = *envelope;
    // Only phase and version change; the request, the time and any failure code remain the
    // envelope's.
    moved.phase = *scalar;
    moved.version = ComposeBridge::writtenVersion;
    return moved;
}

std::optional<ComposeActionRequest> makeComposeActionRequest(const QString& action, const QString& sessionID,
                                                             const QDateTime& now)
{
    if (!ComposeActionRequest::supportedActions().contains(action))
        return std::nullopt;
    ComposeActionRequest request;
    request.version = ComposeBridge::writtenVersion;
    // A new identifier for each request is what lets a late answer to an older one be recognised.
    request.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.sessionID = sessionID;
    request.action = action;
    request.createdAt = now;
    return request;
}

// Several codes may share a sentence: draftUnavailable reads the same as contextUnavailable.
const char* ComposeFailureRendering::detailKey(ComposeActionFailureCode code)
{
    using C = ComposeActionFailureCode;
    switch (code) {
    case C::sharedContainerUnavailable: return "ext.compose.shared_unavailable";
    case C::invalidRequest: return "ext.compose.error_request";
    case C::contextUnavailable: return "ext.compose.error_context";
    case C::requestExpired: return "ext.compose.error_request_expired";
    case C::hostRestarted: return "ext.compose.error_host_restarted";
    case C::mailPermission: return "ext.compose.error_mail_permission";
    case C::accessibilityPermission: return "action.alert_access_perm_body";
    case C::draftEmpty: return "ext.compose.error_draft_empty";
    case C::draftUnavailable: return "ext.compose.error_context";
    case C::draftChanged: return "ext.compose.error_draft_changed";
    case C::mailUnavailable: return "ext.compose.error_mail_unavailable";
    case C::providerConfiguration: return "ext.compose.error_provider_configuration";
    case C::offline: return "ext.compose.error_offline";
    case C::providerUnavailable: return "ext.compose.error_provider_unavailable";
    case C::voiceUnavailable: return "ext.compose.error_voice_unavailable";
    case C::actionFailed: return "ext.compose.error_action_failed";
    case C::hostLaunchFailed: return "ext.compose.open_failed";
    case C::expansionEmpty: return "ext.compose.error_expansion_empty";
    case C::expansionSignOff: return "ext.compose.error_expansion_signoff";
    case C::expansionInventedAnchor: return "ext.compose.error_expansion_anchor";
    case C::expansionTooLong: return "ext.compose.error_expansion_length";
    case C::expansionRangeUnavailable: return "ext.compose.error_expansion_range";
    case C::rewriteRejected: return "ext.compose.error_rewrite_rejected";
    }
    // Reached only by a value outside the enum, which then reads as a general action failure.
    return "ext.compose.error_action_failed";
}

} // namespace quorvane
