#pragma once

// Completions from an Ollama server on this machine, through its chat endpoint
// (<base>/api/chat), one whole answer per call. Ollama's own streaming is not used: the
// stream is the interface's default, one chunk with the whole answer. The address and the
// model are read from the settings afresh on every call; the server is reached only on
// loopback, never through a proxy.

#include "providers/AIProvider.h"

#include <nlohmann/json.hpp>

namespace quorvane {

class AppSettings;

class OllamaProvider final : public AIProvider {
public:
    using AIProvider::complete;

    // `settings` exists for tests; nullptr is the process's settings.
    explicit OllamaProvider(AIProviderKind kind = AIProviderKind::ollama, AppSettings* settings = nullptr);

    AIProviderKind kind() const override { return m_kind; }

    // Throws AIError::providerUnavailable, without sending anything, when the configured
    // address is not an acceptable loopback address.
    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;

    // "model", "messages" (the system text first), "stream": false, "options": {"temperature": 0.4}.
    static nlohmann::json requestBody(const QString& model, const QString& system, const AIConversation& messages);
    // "message"."content" as given. Throws JsonDecodeError for bytes that are not JSON,
    // AIError::decode for another shape.
    static QString parseAnswer(const QByteArray& answer);

private:
    AIProviderKind m_kind;
    AppSettings* m_settings;
};

} // namespace quorvane
