#include "providers/OllamaProvider.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/HTTP.h"
#include "providers/LoopbackEndpoint.h"
#include "providers/OpenAIStyleProviders.h"
#include "settings/AppSettings.h"

namespace quorvane {

using nlohmann::json;

namespace {

constexpr double temperature = 0.4;

QCoro::Task<QString> completeOllama(AIProviderKind kind, AppSettings* settings, QString system,
                                    AIConversation messages, CancellationToken token)
{
    const std::optional<QUrl> base = OllamaEndpoint::baseURL(settings->ollamaBaseURL());
    if (!base)
        throw AIError::providerUnavailable(tr("provider.readiness.ollama_loopback_only"));
    const json body = OllamaProvider::requestBody(settings->model(kind), system, messages);
    const QUrl endpoint = LoopbackEndpoint::withPath(*base, QStringLiteral("/api/chat"));
    const QByteArray answer = co_await HTTP::postJSON(endpoint, HTTPHeaders(), body, /*followsRedirects=*/false,
                                                      /*loopbackOnly=*/true, token);
    co_return OllamaProvider::parseAnswer(answer);
}

} // namespace

OllamaProvider::OllamaProvider(AIProviderKind kind, AppSettings* settings)
    : m_kind(kind)
    , m_settings(settings)
{
}

QCoro::Task<QString> OllamaProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    // Nothing of the provider is used after this point: it may be gone before the call ends.
    return completeOllama(m_kind, m_settings ? m_settings : &AppSettings::shared(), std::move(system),
                          std::move(messages), std::move(token));
}

json OllamaProvider::requestBody(const QString& model, const QString& system, const AIConversation& messages)
{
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
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        throw AIError::decode();
    return QString::fromStdString(content->get<std::string>());
}

} // namespace quorvane
