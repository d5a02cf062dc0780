#pragma once

// The one interface through which every feature reaches a language model. A provider
// turns a system instruction and a conversation into an answer, whole or as a stream of
// text chunks, and never shows its wire format to its callers.
//
// Providers are immutable values; one may be made for every call. Calls may run on any
// thread with a Qt event loop. Failures are exceptions: AIError, KeychainError,
// TransportError, the JSON parser's JsonDecodeError, or CancelledError when the call's
// token is cancelled.

#include "foundation/Cancellation.h"
#include "providers/AIError.h"
#include "providers/AIMessage.h"
#include "providers/AITextStream.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class AppSettings;
class CostTracker;
class PersonalDetailMasker;
class RequestLog;

// Where a tracked call reads the user's choices and records its usage; a null member means
// the process's shared one.
struct TrackingServices {
    AppSettings* settings = nullptr;
    CostTracker* costs = nullptr;
    RequestLog* requestLog = nullptr;
};

class AIProvider : public std::enable_shared_from_this<AIProvider> {
public:
    virtual ~AIProvider() = default;

    virtual AIProviderKind kind() const = 0;

    // The whole answer. (A provider that overrides one `complete` brings the other back
    // into view with `using AIProvider::complete;`.)
    virtual QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) = 0;

    // The same with decoding constraints. By default the constraints are ignored and the
    // plain call's answer (or error) is returned.
    virtual QCoro::Task<QString> complete(QString system, AIConversation messages,
                                          AICompletionConstraints constraints, CancellationToken token = {});

    // Returns at once a stream of chunks whose concatenation is the answer. By default the
    // plain call runs once and its answer (also an empty one) is the single chunk; a
    // cancellation ends the stream normally without a chunk, any other error ends it with
    // that error. Terminating the stream cancels the running call. A provider owned by a
    // shared_ptr is kept alive by its stream; otherwise it must outlive the stream.
    virtual AITextStream completeStream(QString system, AIConversation messages, CancellationToken token = {});

    // The way features call a model. Personal details are masked for cloud providers when
    // the user wants it and restored in the answer; a call that succeeds is priced into the
    // usage store, written to the request log (masked prompt, raw answer) and counted. A
    // failed or cancelled call records nothing (a cancellation after the log entry leaves
    // the entry and the usage but is not counted). Errors reach the caller unchanged.
    //
    // A fresh masker per call when `enabled` (default: the user's setting) and this is a
    // cloud provider; nothing for the providers whose text never leaves the machine.
    std::shared_ptr<PersonalDetailMasker> personalDetailMasker(std::optional<bool> enabled = std::nullopt,
                                                               const TrackingServices& services = {}) const;
    // The whole answer, logged under the action "complete".
    QCoro::Task<QString> completeTracked(QString system, AIConversation messages,
                                         AICompletionConstraints constraints = {}, CancellationToken token = {},
                                         TrackingServices services = {});
    // Returns at once a stream of restored chunks, never an empty one, logged under
    // `action`. A cancellation (also by the consumer terminating the stream) ends it
    // normally; any other error ends it with that error after the chunks already handed on.
    // A shared provider is kept alive by its stream; otherwise it must outlive the stream.
    AITextStream completeStreamTracked(QString action, QString system, AIConversation messages,
                                       CancellationToken token = {}, TrackingServices services = {});

    // The text priced and logged for a call: the system text, a line feed, then the
    // messages' texts joined by line feeds (roles left out).
    static QString accountingPrompt(const QString& system, const AIConversation& messages);
};

// The provider's API key, read from the keyring afresh (off the calling thread, which
// keeps its event loop). Throws AIError::missingKey when no key, or an empty one, is
// stored, and KeychainError when the keyring fails.
QCoro::Task<QString> readAPIKey(AIProviderKind kind, CancellationToken token = {});

} // namespace quorvane
