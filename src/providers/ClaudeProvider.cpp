/*
 * Turns a conversation into a Messages API request and the service's JSON back into text. Both
 * entry points hand the shared call helpers a function from prepare(), which reads the key and the
 * model only when it is run, then builds the headers and body. complete() pairs it with
 * parseAnswer, which throws on a wrong shape; completeStream() pairs it with parseStreamEvent,
 * which answers one event at a time and lets unknown ones pass.
 */
#include "providers/ClaudeProvider.h"

#include "foundation/Json.h"
#include "settings/AppSettings.h"

namespace quorvane {

using nlohmann::json;

namespace {
constexpr int maximumTokens = 4096;
}

ClaudeProvider::ClaudeProvider(QUrl endpoint, AppSettings* settings)
    : m_endpoint(std::move(endpoint))
    , m_settings(settings)
{
}

QUrl ClaudeProvider::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://api.anthropic.com/v1/messages"));
}

json ClaudeProvider::requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                 bool stream)
{
    json turns = json::array();
    for (const AIMessage& message : messages) {
        // The system text has its own top-level field, filled from `system` alone: a system-role
        // message in the conversation is dropped, not merged into it.
        if (message.role == AIMessage::Role::system)
            continue;
        turns.push_back({{"role", AIMessage::rawValue(message.role)}, {"content", message.text}});
    }
    json body = {{"model", model}, {"max_tokens", maximumTokens}, {"system", system}, {"messages", std::move(turns)}};
    if (stream)
        body["stream"] = true;
    return body;
}

HTTPHeaders ClaudeProvider::requestHeaders(const QString& key)
{
    return {{QStringLiteral("x-api-key"), key}, {QStringLiteral("anthropic-version"), QStringLiteral("2023-06-01")}};
}

QString ClaudeProvider::parseAnswer(const QByteArray& answer)
{
    const json document = parseJson(answer);
    if (!document.is_object())
        throw AIError::decode();
    const auto content = document.find("content");
    if (content == document.end() || !isArrayOfObjects(*content))
        throw AIError::decode();
    return joinedTexts(*content);
}

ChatStreamEvent ClaudeProvider::parseStreamEvent(QByteArrayView payload)
{
    const json event = parseEventPayload(payload);
    if (!event.is_object())
        return {};
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string())
        return {};
    if (*type == "error") {
        // Sent inside a successful stream when the service gives up half-way (overloaded,
        // for example).
        const auto error = event.find("error");
        // An error event without an "error" member passes the whole event on as the source of the
        // message.
        return {ChatStreamEvent::Kind::error, streamErrorMessage(error == event.end() ? event : *error)};
    }
    if (*type != "content_block_delta")
        return {};
    const auto delta = event.find("delta");
    if (delta == event.end() || !delta->is_object())
        return {};
    // A delta of another kind ends here: {"text": "Hi"} gives the content "Hi", {"partial_json":
    // "{"} has no "text" and gives a default event.
    const auto text = delta->find("text");
    if (text == delta->end() || !text->is_string())
        return {};
    return {ChatStreamEvent::Kind::content, jsonText(*text)};
}

PrepareRequest ClaudeProvider::prepare(QString system, AIConversation messages, bool stream) const
{
    // Copies everything the call needs: the provider may be gone before it ends.
    return [endpoint = m_endpoint, settings = m_settings, system = std::move(system), messages = std::move(messages),
            stream](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        // This coroutine reads its captures through the closure, so the function object must stay
        // alive until its task has ended. `settings` is captured as a pointer, and its target must
        // live as long.
        const QString key = co_await readAPIKey(AIProviderKind::claude, token);
        const QString model = (settings ? *settings : AppSettings::shared()).model(AIProviderKind::claude);
        co_return ProviderRequest{endpoint, requestHeaders(key), requestBody(model, system, messages, stream)};
    };
}

QCoro::Task<QString> ClaudeProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    return completeWith(prepare(std::move(system), std::move(messages), false), parseAnswer, std::move(token));
}

AITextStream ClaudeProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    // The token goes only to the stream: the writer's own token follows it and is also cancelled
    // when the consumer drops the stream.
    auto [stream, writer] = AITextStream::create(token);
    feedEventStream(std::move(writer), prepare(std::move(system), std::move(messages), true), parseStreamEvent);
    // The move is required: a structured binding is not moved implicitly on return, and the stream
    // cannot be copied.
    return std::move(stream);
}

} // namespace quorvane
