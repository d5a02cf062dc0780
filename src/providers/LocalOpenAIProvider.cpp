#include "providers/LocalOpenAIProvider.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/LoopbackEndpoint.h"
#include "providers/OpenAIStyleProviders.h"
#include "providers/ProviderCalls.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

namespace quorvane {

using nlohmann::json;

namespace {

struct ListedModel {
    QString id;
};

void from_json(const json& j, ListedModel& model)
{
    model.id = requireField<QString>(j, "id");
}

// What one chat request needs, gathered afresh for every call.
struct Prepared {
    QUrl url;
    HTTPHeaders headers;
    QString model;
};

QCoro::Task<Prepared> prepare(AIProviderKind kind, AppSettings* settings, CancellationToken token)
{
    const QString address = settings->localOpenAIBaseURL();
    const std::optional<QUrl> base = LocalOpenAIEndpoint::baseURL(address);
    if (!base)
        throw AIError::providerUnavailable(tr("provider.readiness.localopenai_loopback_only"));
    Prepared prepared;
    prepared.url = LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/chat/completions"));
    const std::optional<QString> key = co_await LocalOpenAIProvider::storedAPIKey(token);
    prepared.headers = LocalOpenAIProvider::authorizationHeaders(key);

    const QString configured = settings->model(kind);
    if (std::optional<QString> model = LocalOpenAIProvider::resolveModel(configured, {})) {
        prepared.model = std::move(*model);
        co_return prepared;
    }
    const QStringList available = co_await LocalOpenAIProvider::listModels(address, prepared.headers, token);
    std::optional<QString> model = LocalOpenAIProvider::resolveModel(configured, available);
    if (!model)
        throw AIError::providerUnavailable(tr("provider.readiness.localopenai_no_models"));
    prepared.model = std::move(*model);
    co_return prepared;
}

QCoro::Task<QString> completeLocal(AIProviderKind kind, AppSettings* settings, QString system,
                                   AIConversation messages, CancellationToken token)
{
    const Prepared prepared = co_await prepare(kind, settings, token);
    const json body = LocalOpenAIProvider::requestBody(prepared.model, system, messages, false);
    const QByteArray answer = co_await HTTP::postJSON(prepared.url, prepared.headers, body,
                                                      /*followsRedirects=*/false, /*loopbackOnly=*/true, token);
    co_return parseChatCompletionAnswer(answer);
}

// The streamed request, prepared afresh (key and model included) when the stream starts.
PrepareRequest prepareStream(AIProviderKind kind, AppSettings* settings, QString system, AIConversation messages)
{
    return [kind, settings, system = std::move(system),
            messages = std::move(messages)](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        const Prepared prepared = co_await prepare(kind, settings, token);
        ProviderRequest request;
        request.url = prepared.url;
        request.headers = prepared.headers;
        request.body = LocalOpenAIProvider::requestBody(prepared.model, system, messages, true);
        request.loopbackOnly = true;
        co_return request;
    };
}

AppSettings* settingsOr(AppSettings* settings)
{
    return settings ? settings : &AppSettings::shared();
}

} // namespace

LocalOpenAIProvider::LocalOpenAIProvider(AIProviderKind kind, AppSettings* settings)
    : m_kind(kind)
    , m_settings(settings)
{
}

QCoro::Task<QString> LocalOpenAIProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    return completeLocal(m_kind, settingsOr(m_settings), std::move(system), std::move(messages), std::move(token));
}

AITextStream LocalOpenAIProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    feedEventStream(std::move(writer),
                    prepareStream(m_kind, settingsOr(m_settings), std::move(system), std::move(messages)),
                    parseChatStreamEvent);
    return std::move(stream);
}

HTTPHeaders LocalOpenAIProvider::authorizationHeaders(const std::optional<QString>& apiKey)
{
    const QString key = apiKey.value_or(QString()).trimmed();
    if (key.isEmpty())
        return {};
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + key}};
}

std::optional<QString> LocalOpenAIProvider::resolveModel(const QString& configured, const QStringList& available)
{
    const QString model = configured.trimmed();
    if (!model.isEmpty() && model.toLower() != QLatin1String("auto"))
        return model;
    if (available.isEmpty())
        return std::nullopt;
    return available.front();
}

json LocalOpenAIProvider::requestBody(const QString& model, const QString& system, const AIConversation& messages,
                                      bool stream)
{
    json body = {{"model", model.toStdString()}, {"messages", chatMessages(system, messages)}};
    if (stream)
        body["stream"] = true;
    return body;
}

QCoro::Task<QStringList> LocalOpenAIProvider::listModels(QString baseAddress, HTTPHeaders headers,
                                                         CancellationToken token)
{
    const std::optional<QUrl> base = LocalOpenAIEndpoint::baseURL(baseAddress);
    if (!base)
        co_return QStringList();
    const QUrl endpoint = LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/models"));
    const QByteArray answer = co_await HTTP::getJSON(endpoint, headers, /*loopbackOnly=*/true, token);
    const auto models = requireField<std::vector<ListedModel>>(parseJson(answer), "data");
    QStringList ids;
    for (const ListedModel& model : models) {
        if (!model.id.isEmpty())
            ids << model.id;
    }
    co_return ids;
}

QCoro::Task<std::optional<QString>> LocalOpenAIProvider::storedAPIKey(CancellationToken token)
{
    std::optional<QString> key;
    try {
        key = co_await readAPIKey(AIProviderKind::localopenai, token);
    } catch (const AIError&) {
        // None stored.
    } catch (const KeychainError&) {
        // A keyring that fails is no reason to refuse a server that needs no key.
    }
    co_return key;
}

} // namespace quorvane
