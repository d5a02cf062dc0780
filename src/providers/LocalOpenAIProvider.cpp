/*
 * Sends chat completions to an OpenAI-compatible server on the loopback interface, either whole or
 * as an event stream. Both paths hand prepareChat's callable to shared call helpers, and it builds
 * address, key, model and body at request time, so changed settings take effect without a new
 * provider. A configured model name is used directly; an automatic choice comes from the
 * process-wide ResolvedModels or, failing that, from the server's list. Settings signals and
 * refusals seen by whole completions clear remembered choices. The raw settings pointer travels
 * into these calls, so the settings object has to outlive them.
 */
#include "providers/LocalOpenAIProvider.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/LoopbackEndpoint.h"
#include "providers/OpenAIStyleProviders.h"
#include "providers/ProviderCalls.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

#include <QPointer>

#include <map>
#include <mutex>
#include <set>

namespace quorvane {

using nlohmann::json;

namespace {

struct ListedModel {
    QString id;
};

// Found by the JSON library through argument-dependent lookup, so it has to stay in the same
// namespace as ListedModel.
void from_json(const json& j, ListedModel& model)
{
    model.id = requireField<QString>(j, "id");
}

// The models an automatic choice resolved to, so that the server's list is not asked before
// every request. An entry holds for its settings, provider, address and key; any change of
// the settings' models, addresses or active provider forgets the settings' entries, and so
// does a request the server refuses for its model. Any thread.
class ResolvedModels {
public:
    static ResolvedModels& shared()
    {
        // Never deleted, so a settings object destroyed late in shutdown can still reach it from
        // its handlers.
        static auto* models = new ResolvedModels;
        return *models;
    }

    std::optional<QString> find(AppSettings* settings, AIProviderKind kind, const QString& address,
                                const std::optional<QString>& key)
    {
        std::lock_guard guard(m_lock);
        const auto it = m_entries.find({settings, kind});
        // An entry for another address or key counts as a miss and stays until remember overwrites
        // it. No key matches only no key: an absent key and an empty one differ here.
        if (it == m_entries.end() || it->second.address != address || it->second.key != key)
            return std::nullopt;
        return it->second.model;
    }

    void remember(AppSettings* settings, AIProviderKind kind, const QString& address,
                  const std::optional<QString>& key, const QString& model)
    {
        bool watch = false;
        {
            std::lock_guard guard(m_lock);
            m_entries[{settings, kind}] = Entry{address, key, model};
            // The insertion succeeds only for the first caller with this settings object, so two
            // threads remembering at once cannot both connect the handlers.
            watch = m_watched.insert(settings).second;
        }
        if (watch)
            watchChanges(settings);
    }

    // Without a kind, drops the entries of every provider under these settings; with one, just
    // that provider's.
    void forget(AppSettings* settings, std::optional<AIProviderKind> kind = std::nullopt)
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // Erasing invalidates the iterator, so the loop continues from the one erase returns
            // and advances by itself only when it keeps an entry.
            if (it->first.first == settings && (!kind || it->first.second == *kind))
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

private:
    struct Entry {
        QString address;
        std::optional<QString> key;
        QString model;
    };

    // Connected once per settings object; the handlers run where the settings are written.
    void watchChanges(AppSettings* settings)
    {
        const auto drop = [this, settings] { forget(settings); };
        QObject::connect(settings, &AppSettings::modelOverridesChanged, settings, drop);
        QObject::connect(settings, &AppSettings::localOpenAIBaseURLChanged, settings, drop);
        QObject::connect(settings, &AppSettings::ollamaBaseURLChanged, settings, drop);
        QObject::connect(settings, &AppSettings::activeProviderChanged, settings, drop);
        QObject::connect(settings, &QObject::destroyed, settings, [this, settings] {
            // forget takes and releases m_lock itself; the mutex is not recursive, so the guard
            // below must come after this call. Both removals matter because a later settings
            // object may get the same address: it must neither inherit entries nor be taken for
            // already watched.
            forget(settings);
            std::lock_guard guard(m_lock);
            m_watched.erase(settings);
        });
    }

    std::mutex m_lock;
    std::map<std::pair<AppSettings*, AIProviderKind>, Entry> m_entries;
    std::set<AppSettings*> m_watched;
};

// Whether the server refused the request for its model: the chosen one has gone from it.
bool isUnknownModel(const AIError& error)
{
    if (error.kind() != AIError::Kind::http)
        return false;
    // A 404 counts whatever its body says.
    if (error.statusCode() == 404)
        return true;
    // These statuses also cover other bad requests, so the body must name the model and carry one
    // of the phrases. A 400 with "Model 'x' does not exist" matches after lowercasing; "model is
    // required" does not.
    if (error.statusCode() != 400 && error.statusCode() != 422)
        return false;
    const QString body = error.body().toLower();
    if (!body.contains(QLatin1String("model")))
        return false;
    for (const char* phrase : {"not found", "not_found", "does not exist", "unknown", "no such"})
        if (body.contains(QLatin1String(phrase)))
            return true;
    return false;
}

// A whole completion that forgets the model an automatic choice resolved to when the server
// no longer knows it, so that the next request asks for the list again.
QCoro::Task<QString> forgettingUnknownModel(QCoro::Task<QString> call, AIProviderKind kind, AppSettings* settings)
{
    try {
        co_return co_await std::move(call);
    } catch (const AIError& error) {
        if (isUnknownModel(error))
            ResolvedModels::shared().forget(settings, kind);
        // The caller still gets the original error; nothing is sent again here.
        throw;
    }
}

// The request of one call, prepared afresh: address, key and model included (an automatic
// model is resolved once per address and key, see ResolvedModels).
PrepareRequest prepareChat(AIProviderKind kind, AppSettings* settings, QString system, AIConversation messages,
                           bool stream)
{
    // The coroutine reads its captures after suspending, so the callable must stay alive until the
    // task it returned has finished. The captures are const here and are not consumed, which lets
    // the same callable prepare more than one request.
    return [kind, settings, system = std::move(system), messages = std::move(messages),
            stream](CancellationToken token) -> QCoro::Task<ProviderRequest> {
        // The address is this one setting whatever the kind; the kind picks the configured model
        // and the remembered entry.
        const QString address = settings->localOpenAIBaseURL();
        const std::optional<QUrl> base = LocalOpenAIEndpoint::baseURL(address);
        if (!base)
            throw AIError::providerUnavailable(tr("provider.readiness.localopenai_loopback_only"));
        const std::optional<QString> key = co_await LocalOpenAIProvider::storedAPIKey(token);
        HTTPHeaders headers = LocalOpenAIProvider::authorizationHeaders(key);

        const QString configured = settings->model(kind);
        // With an empty list this yields a configured name or nothing, which keeps the network out
        // of it until an automatic choice is really needed.
        std::optional<QString> model = LocalOpenAIProvider::resolveModel(configured, {});
        if (!model)
            model = ResolvedModels::shared().find(settings, kind, address, key);
        if (!model) {
            // The headers are passed as a copy, since the chat request below still needs them.
            const QStringList available = co_await LocalOpenAIProvider::listModels(address, headers, token);
            model = LocalOpenAIProvider::resolveModel(configured, available);
            if (!model)
                throw AIError::providerUnavailable(tr("provider.readiness.localopenai_no_models"));
            ResolvedModels::shared().remember(settings, kind, address, key, *model);
        }
        co_return ProviderRequest{LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/chat/completions")),
                                  std::move(headers), LocalOpenAIProvider::requestBody(*model, system, messages, stream),
                                  /*loopbackOnly=*/true};
    };
}

// Null stands for the shared settings, looked up at each call and not at construction.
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
    AppSettings* settings = settingsOr(m_settings);
    return forgettingUnknownModel(completeWith(prepareChat(m_kind, settings, std::move(system), std::move(messages), false),
                                               parseChatCompletionAnswer, std::move(token)),
                                  m_kind, settings);
}

AITextStream LocalOpenAIProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    feedEventStream(std::move(writer),
                    prepareChat(m_kind, settingsOr(m_settings), std::move(system), std::move(messages), true),
                    parseChatStreamEvent);
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(stream);
}

HTTPHeaders LocalOpenAIProvider::authorizationHeaders(const std::optional<QString>& apiKey)
{
    // A missing, empty or blank key gives no header at all, not a Bearer with nothing after it.
    const QString key = apiKey.value_or(QString()).trimmed();
    if (key.isEmpty())
        return {};
    return {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + key}};
}

// A configured name wins, trimmed, without being checked against the list. Blank or "auto" in any
// case means automatic: " Auto " with the list a, b gives a, and with an empty list gives nothing.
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
    // An address that is not accepted gives an empty list, the same result as a server without
    // models; a failed request throws instead.
    if (!base)
        co_return QStringList();
    const QUrl endpoint = LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/models"));
    const QByteArray answer = co_await HTTP::getJSON(endpoint, headers, /*loopbackOnly=*/true, token);
    const auto models = requireField<std::vector<ListedModel>>(parseJson(answer), "data");
    QStringList ids;
    for (const ListedModel& model : models) {
        // Server order is kept because the automatic choice takes the first entry, and an empty id
        // in that place would become the model's name.
        if (!model.id.isEmpty())
            ids << model.id;
    }
    co_return ids;
}

// Reads the key under localopenai whichever kind the provider has. The two error types caught
// below end as no key; any other exception passes through to the caller.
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
