#pragma once

// Anthropic's Claude models over the Messages API: the whole answer in one request, or a
// stream of its text deltas from server-sent events. The API key (from the keyring) and
// the model (from the settings) are read afresh on every call.

#include "providers/AIProvider.h"
#include "providers/ProviderCalls.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace quorvane {

class AppSettings;

class ClaudeProvider final : public AIProvider {
public:
    using AIProvider::complete;

    // `endpoint` and `settings` exist for tests; the routing uses the defaults (nullptr is
    // the process's settings).
    explicit ClaudeProvider(QUrl endpoint = defaultEndpoint(), AppSettings* settings = nullptr);

    // https://api.anthropic.com/v1/messages
    static QUrl defaultEndpoint();

    AIProviderKind kind() const override { return AIProviderKind::claude; }

    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token = {}) override;

    // "model", "max_tokens" 4096, "system" (even when empty), "messages" without the
    // system-role ones, and "stream": true only when streaming.
    static nlohmann::json requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                      bool stream);

    // "x-api-key" and "anthropic-version".
    static HTTPHeaders requestHeaders(const QString& key);

    // The "text" strings of the "content" array, joined by line feeds. Throws the JSON
    // parser's JsonDecodeError when the bytes are not JSON, AIError::decode when
    // "content" is not an array of objects.
    static QString parseAnswer(const QByteArray& answer);

    // Only a "content_block_delta" whose "delta" holds a "text" string is content; an
    // "error" event is an error; everything else is skipped.
    static ChatStreamEvent parseStreamEvent(QByteArrayView payload);

private:
    PrepareRequest prepare(QString system, AIConversation messages, bool stream) const;

    QUrl m_endpoint;
    AppSettings* m_settings;
};

} // namespace quorvane
