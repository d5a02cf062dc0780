/*
 * Builds one chat request for a local Ollama server and reads the single JSON document it answers
 * with. complete() passes completeWith() two parts: a prepare function, which checks the address
 * and builds the body when it is run, and parseAnswer(), which takes the text out of the reply.
 * The prepare function owns copies of the prompt but holds the settings by pointer, so the
 * settings must outlive the call while the provider need not.
 */
#include "providers/OllamaProvider.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/HTTP.h"
#include "providers/LoopbackEndpoint.h"
#include "providers/OpenAIStyleProviders.h"
#include "providers/ProviderCalls.h"
#include "settings/AppSettings.h"

namespace quorvane {

using nlohmann::json;

namespace {

constexpr double temperature = 0.4;

// The request of one call, prepared afresh: address and model included.
PrepareRequest prepareChat(AIProviderKind kind, AppSettings* settings, QString system, AIConversation messages)
{
    return [kind, settings, system = std::move(system),
            messages = std::move(messages)](CancellationToken) -> QCoro::Task<ProviderRequest> {
        const std::optional<QUrl> base = OllamaEndpoint::baseURL(settings->ollamaBaseURL());
        if (!base)
            throw AIError::providerUnavailable(tr("provider.readiness.ollama_loopback_only"));
        co_return ProviderRequest{LoopbackEndpoint::withPath(*base, QStringLiteral("/api/chat")), HTTPHeaders(),
                                  OllamaProvider::requestBody(settings->model(kind), system, messages),
                                  /*loopbackOnly=*/true};
    };
}

} // namespace

OllamaProvider::OllamaProvider(AIProviderKind kind, AppSettings* settings)
    : m_kind(kind)
    , m_settings(settings)
{
}

// A null m_settings is resolved here, before the call starts, so the prepare function is handed a
// real settings object.
QCoro::Task<QString> OllamaProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    // Nothing of the provider is used after this point: it may be gone before the call ends.
    return completeWith(prepareChat(m_kind, m_settings ? m_settings : &AppSettings::shared(), std::move(system),
                                    std::move(messages)),
                        parseAnswer, std::move(token));
}

json OllamaProvider::requestBody(const QString& model, const QString& system, const AIConversation& messages)
{
    // parseAnswer() reads one document, so "stream" must stay false. The doubled braces around
    // "temperature" make an object; a single pair would give the array ["temperature", 0.4].
    return {{"model", model.toStdString()},
            {"messages", chatMessages(system, messages)},
            {"stream", false},
            {"options", {{"temperature", temperature}}}};
}

QString OllamaProvider::parseAnswer(const QByteArray& answer)
{
    const json document = parseJson(answer);
    if (!document.is_object())
        throw AIError::decode();
    const auto message = document.find("message");
    if (message == document.end() || !message->is_object())
        throw AIError::decode();
    // An empty string passes as an answer; a missing or null "content" fails.
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        throw AIError::decode();
    return QString::fromStdString(content->get<std::string>());
}

} // namespace quorvane
