#pragma once

// The plug-in's rules over the records it shares with the application: which statuses may
// be retried, how the stored envelope and the plain phase beside it merge, how a request
// is made, and which text explains a failure.

#include "composebridge/ComposeActions.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvane {

// The phases during which a session's request is still on its way: no new request is
// filed and the sidebar's action buttons are off.
bool isInFlight(ComposeActionPhase phase);

// Both identifiers present, a supported action, and hostUnavailable, or failed with a code
// that another attempt can cure.
bool canRetry(const ComposeActionStatusEnvelope& status);

namespace ComposeStatusReconciliation {
// The envelope, moved on by the plain phase only while the envelope says the application
// has not started, and never to a final phase.
std::optional<ComposeActionStatusEnvelope> resolve(const std::optional<ComposeActionStatusEnvelope>& envelope,
                                                   const std::optional<ComposeActionPhase>& scalar);
} // namespace ComposeStatusReconciliation

// A new request for a supported action (exact spelling): a fresh upper-case UUID, created
// now. Nothing for any other action.
std::optional<ComposeActionRequest> makeComposeActionRequest(const QString& action, const QString& sessionID,
                                                             const QDateTime& now);

namespace ComposeFailureRendering {
// The text id of the sentence that explains a failure code.
const char* detailKey(ComposeActionFailureCode code);
} // namespace ComposeFailureRendering

} // namespace quorvane
