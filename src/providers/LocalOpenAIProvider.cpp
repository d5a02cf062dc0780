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

// The request of one call, prepared afresh: address, key and model included.
PrepareRequest prepareChat(AIProviderKind kind, AppSettings* settings, QString system, AIConversation messages,
                           bool stream)
{
    return [kind, settings, system = std::move(system), messages = std::move(messages),
            stream](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        const QString address = settings->localOpenAIBaseURL();
        const std::optional<QUrl> base = LocalOpenAIEndpoint::baseURL(address);
        if (!base)
            throw AIError::providerUnavailable(tr("provider.readiness.localopenai_loopback_only"));
        const std::optional<QString> key = co_await LocalOpenAIProvider::storedAPIKey(token);
        HTTPHeaders headers = LocalOpenAIProvider::authorizationHeaders(key);

        const QString configured = settings->model(kind);
        std::optional<QString> model = LocalOpenAIProvider::resolveModel(configured, {});
        if (!model) {
            const QStringList available = co_await LocalOpenAIProvider::listModels(address, headers, token);
            model = LocalOpenAIProvider::resolveModel(configured, available);
            if (!model)
                throw AIError::providerUnavailable(tr("provider.readiness.localopenai_no_models"));
        }
        co_return ProviderRequest{LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/chat/completions")),
                                  std::move(headers), LocalOpenAIProvider::requestBody(*model, system, messages, stream),
                                  /*loopbackOnly=*/true};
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
    return completeWith(prepareChat(m_kind, settingsOr(m_settings), std::move(system), std::move(messages), false),
                        parseChatCompletionAnswer, std::move(token));
}

AITextStream LocalOpenAIProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    feedEventStream(std::move(writer),
                    prepareChat(m_kind, settingsOr(m_settings), std::move(system), std::move(messages), true),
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
    // The servers copy the cloud protocol, body and all.
    return OpenAIProvider::requestBody(model, system, messages, stream);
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
