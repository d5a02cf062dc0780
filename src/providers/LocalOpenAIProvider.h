#pragma once

// Completions from a server on this machine that speaks the chat-completions protocol
// (<base>/v1/chat/completions), whole or streamed from server-sent events. The server is
// reached only on loopback, never through a proxy. An API key goes along only when the
// user stored one. With the model "auto" (or none) the server's first listed model
// (<base>/v1/models) is used; it is asked once per address and key, and again after the
// provider settings change or the server refuses the model. Address, key and model
// setting are read afresh on every call.

#include "providers/AIProvider.h"
#include "providers/HTTP.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane {

class AppSettings;

class LocalOpenAIProvider final : public AIProvider {
public:
    using AIProvider::complete;

    // `settings` exists for tests; nullptr is the process's settings.
    explicit LocalOpenAIProvider(AIProviderKind kind = AIProviderKind::localopenai, AppSettings* settings = nullptr);

    AIProviderKind kind() const override { return m_kind; }

    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;
    // Text deltas in arrival order; an error reported inside the stream ends it with an
    // AIError; events that are not JSON are skipped.
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token = {}) override;

    // "Authorization: Bearer <key>" for a key that is not blank once trimmed; else none.
    static HTTPHeaders authorizationHeaders(const std::optional<QString>& apiKey);
    // The configured model, trimmed, unless it is empty or "auto" (any case): then the
    // first of `available`, or nothing.
    static std::optional<QString> resolveModel(const QString& configured, const QStringList& available);
    // "model", "messages" (the system text first) and, only when streaming, "stream": true.
    static nlohmann::json requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                      bool stream);
    // The non-empty model identifiers the server at `baseAddress` lists, in its order;
    // empty when the address is refused. Throws what the transport throws, and
    // JsonDecodeError for a list of another shape.
    static QCoro::Task<QStringList> listModels(QString baseAddress, HTTPHeaders headers, CancellationToken token = {});
    // The key stored for the local server; a keyring failure counts as none.
    static QCoro::Task<std::optional<QString>> storedAPIKey(CancellationToken token = {});

private:
    AIProviderKind m_kind;
    AppSettings* m_settings;
};

} // namespace quorvane
