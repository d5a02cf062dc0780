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

namespace quorvane {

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
};

// The provider's API key, read from the keyring afresh (off the calling thread, which
// keeps its event loop). Throws AIError::missingKey when no key, or an empty one, is
// stored, and KeychainError when the keyring fails.
QCoro::Task<QString> readAPIKey(AIProviderKind kind, CancellationToken token = {});

} // namespace quorvane
