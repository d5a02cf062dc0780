#pragma once

// The four cloud providers that speak the chat-completions format: OpenAI, xAI Grok, Groq
// and DeepSeek. Each reads its API key from the keyring and its model from the settings
// afresh on every call, posts to its vendor's fixed HTTPS endpoint, and streams the answer
// from server-sent events.

#include "providers/AIProvider.h"
#include "providers/ProviderCalls.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace quorvane {

class AppSettings;

// Reads one stream payload: a JSON object with a non-empty "choices" array of objects whose
// first "delta" has a string "content". A payload with a non-null "error" member is an
// error, whatever else it holds.
ChatStreamEvent parseChatStreamEvent(QByteArrayView payload);

// The answer of a whole completion: "choices"[0]."message"."content". Throws the JSON
// parser's JsonDecodeError when the bytes are not JSON, AIError::decode when the shape
// is wrong.
QString parseChatCompletionAnswer(const QByteArray& answer);

// The "messages" array: the system text first (even when empty), then every user and
// assistant message in order; messages with the system role are dropped.
nlohmann::json chatMessages(const QString& system, const AIConversation& messages);

// The shared machinery of the four. Each member is a thin value over one of these.
class OpenAIStyleProvider : public AIProvider {
public:
    using AIProvider::complete;

    AIProviderKind kind() const override { return m_wire.kind; }
    QUrl endpoint() const { return m_wire.endpoint; }

    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token = {}) override;
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token = {}) override;

    // What differs between the four.
    struct Wire {
        AIProviderKind kind = AIProviderKind::openai;
        QUrl endpoint;
        // Sends "temperature" 0.4.
        bool sendsTemperature = false;
        // The whole-completion body says "stream": false.
        bool saysNotStreaming = false;
        // The settings to take the model from; nullptr is the process's settings.
        AppSettings* settings = nullptr;
    };

    static nlohmann::json requestBody(const Wire& wire, const QString& model, const QString& system,
                                      const AIConversation& messages, bool stream);

protected:
    explicit OpenAIStyleProvider(Wire wire);

private:
    Wire m_wire;
};

// `endpoint` and `settings` exist for tests; the routing uses the defaults.
class OpenAIProvider final : public OpenAIStyleProvider {
public:
    explicit OpenAIProvider(QUrl endpoint = defaultEndpoint(), AppSettings* settings = nullptr);
    // https://api.openai.com/v1/chat/completions
    static QUrl defaultEndpoint();
    // "model", "messages", and "stream": true only when streaming.
    static nlohmann::json requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                      bool stream);
};

class GrokProvider final : public OpenAIStyleProvider {
public:
    explicit GrokProvider(QUrl endpoint = defaultEndpoint(), AppSettings* settings = nullptr);
    // https://api.x.ai/v1/chat/completions
    static QUrl defaultEndpoint();
};

class GroqProvider final : public OpenAIStyleProvider {
public:
    explicit GroqProvider(QUrl endpoint = GroqProvider::vendorEndpoint(), AppSettings* settings = nullptr);
    // https://api.groq.com/openai/v1/chat/completions, made once for the process.
    static const QUrl& vendorEndpoint();
};

class DeepSeekProvider final : public OpenAIStyleProvider {
public:
    // The routing hands over the vendor endpoint.
    explicit DeepSeekProvider(QUrl endpoint, AppSettings* settings = nullptr);
    // https://api.deepseek.com/v1/chat/completions
    static QUrl vendorEndpoint();
};

} // namespace quorvane
