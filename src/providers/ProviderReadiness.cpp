/*
 * Finds out whether the on-device model or a loopback model server can be used, and words the
 * result as a state with an optional issue. Each server probe checks the base URL, sends one GET
 * through probeGet(), maps connection failures itself and leaves status and body to ollamaState()
 * or localOpenAIState(), which do no network work. listedModels() takes the same path but returns
 * names instead of a state. The server requests share one session, whose timeouts bound each
 * probe.
 */
#include "providers/ProviderReadiness.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/LoopbackEndpoint.h"
#include "foundation/PoolTask.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quorvane {

using nlohmann::json;

// ---------------------------------------------------------------------------------------
// Issues and states

ProviderReadinessIssue::ProviderReadinessIssue(Kind kind)
    : m_kind(kind)
{
}

ProviderReadinessIssue::ProviderReadinessIssue(Kind kind, QString model)
    : m_kind(kind)
    , m_model(std::move(model))
{
}

// The two model-missing issues carry a name because localizedDetail() puts it in the text; an
// issue built from a kind alone leaves m_model empty.
ProviderReadinessIssue ProviderReadinessIssue::ollamaModelMissing(QString model)
{
    return {Kind::ollamaModelMissing, std::move(model)};
}

ProviderReadinessIssue ProviderReadinessIssue::localServerModelMissing(QString model)
{
    return {Kind::localServerModelMissing, std::move(model)};
}

QString ProviderReadinessIssue::localizedDetail() const
{
    switch (m_kind) {
    case Kind::ollamaModelMissing:
        return trFormat("provider.readiness.ollama_model_missing", m_model);
    case Kind::localServerModelMissing:
        return trFormat("provider.readiness.localopenai_model_missing", m_model);
    case Kind::appleSetupNeeded:
        return tr("provider.readiness.apple_setup");
    case Kind::appleUnavailable:
        return tr("provider.readiness.apple_unavailable");
    case Kind::ollamaUnreachable:
        return tr("provider.readiness.ollama_unreachable");
    case Kind::ollamaInvalidResponse:
        return tr("provider.readiness.ollama_invalid");
    case Kind::ollamaLoopbackOnly:
        return tr("provider.readiness.ollama_loopback_only");
    case Kind::localServerUnreachable:
        return tr("provider.readiness.localopenai_unreachable");
    case Kind::localServerInvalidResponse:
        return tr("provider.readiness.localopenai_invalid");
    case Kind::localServerLoopbackOnly:
        return tr("provider.readiness.localopenai_loopback_only");
    case Kind::localServerNoModels:
        return tr("provider.readiness.localopenai_no_models");
    case Kind::localServerUnauthorized:
        return tr("provider.readiness.localopenai_unauthorized");
    case Kind::apiKeyMissing:
        return tr("panel.disabled.add_key");
    case Kind::ollamaServerError:
        return tr("provider.readiness.ollama_server_error");
    case Kind::localServerServerError:
        return tr("provider.readiness.localopenai_server_error");
    }
    return {};
}

ProviderReadinessState::ProviderReadinessState(Kind kind, std::optional<ProviderReadinessIssue> issue)
    : m_kind(kind)
    , m_issue(std::move(issue))
{
}

ProviderReadinessState ProviderReadinessState::setupNeeded(ProviderReadinessIssue issue)
{
    return {Kind::setupNeeded, std::move(issue)};
}

ProviderReadinessState ProviderReadinessState::unavailable(ProviderReadinessIssue issue)
{
    return {Kind::unavailable, std::move(issue)};
}

ProviderReadinessState ProviderReadinessState::checking()
{
    return {Kind::checking, std::nullopt};
}

ProviderReadinessState ProviderReadinessState::ready()
{
    return {Kind::ready, std::nullopt};
}

QString ProviderReadinessState::localizedStatusLabel() const
{
    switch (m_kind) {
    case Kind::setupNeeded:
        return tr("provider.readiness.status_setup_needed");
    case Kind::unavailable:
        return tr("provider.readiness.status_unavailable");
    case Kind::checking:
        return tr("provider.readiness.status_checking");
    case Kind::ready:
        return tr("provider.readiness.status_ready");
    }
    return {};
}

// The provider kind is used only while checking; for the two problem states the text comes from
// the issue, and a state without one gives an empty string.
QString ProviderReadinessState::localizedDetail(AIProviderKind kind) const
{
    switch (m_kind) {
    case Kind::ready:
        return tr("panel.status_ready_help");
    case Kind::checking:
        return trFormat("provider.readiness.checking_detail", displayName(kind));
    case Kind::setupNeeded:
    case Kind::unavailable:
        return m_issue ? m_issue->localizedDetail() : QString();
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// Probes

namespace {

using Issue = ProviderReadinessIssue;
using State = ProviderReadinessState;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// How a probe request ended.
struct ProbeAnswer {
    enum class Outcome {
        // No answer: refused, timed out, cancelled, any other failure of the connection.
        failed,
        // An answer that is not an HTTP response.
        notHTTP,
        // An HTTP response came, whatever its status; judging the status is left to the caller.
        answered,
    };
    Outcome outcome = Outcome::failed;
    int status = 0;
    QByteArray body;
};

// Ends an unfinished reply before letting it go, for instance when the coroutine is destroyed
// while waiting. Deletion is left to the event loop, since this can run while the reply is still
// emitting a signal.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

// One GET on the probe session: no retry, no offline test, nothing cached.
QCoro::Task<ProbeAnswer> probeGet(QUrl url, HTTPHeaders headers, CancellationToken token)
{
    HTTPSession& session = ProviderReadinessProbe::localProbeSession();
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect is not followed, so the request stays on the address the caller checked: a 302
    // comes back as status 302 and ends up as an invalid response.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // This limit starts over whenever bytes move, so a slow trickle could outlast it; the timer
    // below caps the whole exchange. setTransferTimeout() takes milliseconds, so requestTimeout
    // must count them.
    request.setTransferTimeout(int(session.configuration().requestTimeout.count()));

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(session.manager().get(request));
    QNetworkReply* raw = reply.get();
    // Declared after the reply and therefore destroyed first. When it fires, the abort finishes
    // the reply, which ends the wait below.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, raw, &QNetworkReply::abort);
    whole.start(session.configuration().resourceTimeout);
    // Unregistered before the reply goes; an abort still queued then is dropped with it.
    CancellationRegistration cancelling = token.onCancel(
        [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); });
    if (!raw->isFinished())
        co_await raw;
    cancelling.reset();

    ProbeAnswer answer;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Cancellation wins even over a response that arrived in time: the answer stays failed, with
    // no status or body.
    if (token.isCancelled())
        co_return answer;
    // The status is tested before the error because Qt also sets an error for HTTP failures: a 404
    // has both and must count as answered, so that the caller can judge it. A refused connection
    // has an error and no status, and stays failed.
    if (status.isValid()) {
        answer.outcome = ProbeAnswer::Outcome::answered;
        answer.status = status.toInt();
        answer.body = raw->readAll();
    } else if (raw->error() == QNetworkReply::NoError) {
        answer.outcome = ProbeAnswer::Outcome::notHTTP;
    }
    co_return answer;
}

// Either field may be absent; the name is preferred, and the model field stands in when it is
// blank.
struct InstalledModel {
    std::optional<QString> name;
    std::optional<QString> model;
};

// Found by nlohmann through argument-dependent lookup, so it must stay in the same namespace as
// its type.
void from_json(const json& j, InstalledModel& installed)
{
    installed.name = optionalField<QString>(j, "name");
    installed.model = optionalField<QString>(j, "model");
}

struct ListedModel {
    std::optional<QString> id;
};

void from_json(const json& j, ListedModel& listed)
{
    listed.id = optionalField<QString>(j, "id");
}

// The trimmed, non-empty texts of a decoded list, in order.
template <typename Entry, typename Name>
std::optional<QStringList> decodeNames(const QByteArray& data, const char* member, Name name)
{
    // A JsonDecodeError gives nullopt, while a readable list without usable names gives an empty
    // one. The state functions depend on the difference: the first is an invalid response, the
    // second a matter of missing models.
    try {
        QStringList names;
        for (const Entry& entry : requireField<std::vector<Entry>>(parseJson(data), member)) {
            if (std::optional<QString> text = name(entry))
                names << *text;
        }
        return names;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// The part before the first colon: "llama3:8b" gives "llama3". Empty parts are skipped, so ":8b"
// gives "8b", and a name with no parts at all, such as ":", is returned unchanged.
QString modelBase(const QString& name)
{
    return name.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0, name);
}

} // namespace

HTTPSession& ProviderReadinessProbe::localProbeSession()
{
    static HTTPSession* session = new HTTPSession(HTTP::loopbackSessionConfiguration(1.5, 2));
    return *session;
}

QCoro::Task<ProviderReadinessState> ProviderReadinessProbe::apple()
{
    // The model may take a moment to answer: never on the calling thread.
    QCoro::Task<AppleProviderAvailability> asking = runInPool([model = OnDeviceModel::shared()] {
        // Support is asked first, so availability() is not called where the model is unsupported.
        // Both run in the pool; an exception from availability() becomes unavailable instead of
        // reaching the caller.
        if (!model->isSupported())
            return AppleProviderAvailability::unsupportedOS;
        try {
            return model->availability();
        } catch (...) {
            return AppleProviderAvailability::unavailable;
        }
    });
    const AppleProviderAvailability availability = co_await std::move(asking);
    co_return appleState(availability);
}

// A feature not switched on and a model not yet ready may still change, so they map to
// setupNeeded; the other failures share one unavailable issue.
ProviderReadinessState ProviderReadinessProbe::appleState(AppleProviderAvailability availability)
{
    switch (availability) {
    case AppleProviderAvailability::available:
        return State::ready();
    case AppleProviderAvailability::appleIntelligenceNotEnabled:
    case AppleProviderAvailability::modelNotReady:
        return State::setupNeeded(Issue::Kind::appleSetupNeeded);
    case AppleProviderAvailability::deviceNotEligible:
    case AppleProviderAvailability::unavailable:
    case AppleProviderAvailability::unsupportedOS:
    case AppleProviderAvailability::frameworkUnavailable:
        break;
    }
    return State::unavailable(Issue::Kind::appleUnavailable);
}

QCoro::Task<ProviderReadinessState> ProviderReadinessProbe::ollama(QString baseURL, QString model,
                                                                   CancellationToken token)
{
    const std::optional<QUrl> base = OllamaEndpoint::baseURL(baseURL);
    if (!base)
        co_return State::unavailable(Issue::Kind::ollamaLoopbackOnly);
    const QUrl tags = LoopbackEndpoint::withPath(*base, QStringLiteral("/api/tags"));
    const ProbeAnswer answer = co_await probeGet(tags, HTTPHeaders(), token);
    switch (answer.outcome) {
    case ProbeAnswer::Outcome::failed:
        // A server that does not answer may simply not be running, so this counts as setup, unlike
        // an answer that cannot be understood.
        co_return State::setupNeeded(Issue::Kind::ollamaUnreachable);
    case ProbeAnswer::Outcome::notHTTP:
        co_return State::unavailable(Issue::Kind::ollamaInvalidResponse);
    case ProbeAnswer::Outcome::answered:
        break;
    }
    co_return ollamaState(answer.body, answer.status, model);
}

// Status comes before body: 503 gives the server-error issue, 404 the invalid-response one, and a
// 200 is decoded, where an unreadable list is again an invalid response. Only then is the chosen
// model looked for among the installed names.
ProviderReadinessState ProviderReadinessProbe::ollamaState(const QByteArray& data, int statusCode, const QString& model)
{
    if (statusCode >= 500 && statusCode <= 599)
        return State::unavailable(Issue::Kind::ollamaServerError);
    if (!isSuccess(statusCode))
        return State::unavailable(Issue::Kind::ollamaInvalidResponse);
    const std::optional<QStringList> installed = decodeNames<InstalledModel>(
        data, "models", [](const InstalledModel& m) { return nonBlank(m.name) ? nonBlank(m.name) : nonBlank(m.model); });
    if (!installed)
        return State::unavailable(Issue::Kind::ollamaInvalidResponse);
    const QString selected = model.trimmed();
    // With no model chosen, the issue names the default one, so that the message has a name to
    // show, even when other models are installed.
    if (selected.isEmpty())
        return State::setupNeeded(Issue::ollamaModelMissing(defaultModel(AIProviderKind::ollama)));
    for (const QString& name : *installed) {
        if (modelMatches(selected, name))
            return State::ready();
    }
    return State::setupNeeded(Issue::ollamaModelMissing(selected));
}

// Folds its failures into nullopt: a kind other than the two local servers, a rejected URL, no
// answer, a status outside 200 to 299 or an unreadable list. An empty list therefore means that
// the server answered but named no models.
QCoro::Task<std::optional<QStringList>> ProviderReadinessProbe::listedModels(AIProviderKind kind, QString baseURL,
                                                                             CancellationToken token)
{
    const bool ollama = kind == AIProviderKind::ollama;
    const std::optional<QUrl> base = ollama ? OllamaEndpoint::baseURL(baseURL) : LocalOpenAIEndpoint::baseURL(baseURL);
    if (!base || (!ollama && kind != AIProviderKind::localopenai))
        co_return std::nullopt;
    const QUrl list = LoopbackEndpoint::withPath(*base, ollama ? QStringLiteral("/api/tags") : QStringLiteral("/v1/models"));
    const ProbeAnswer answer = co_await probeGet(list, HTTPHeaders(), token);
    if (answer.outcome != ProbeAnswer::Outcome::answered || !isSuccess(answer.status))
        co_return std::nullopt;
    if (ollama)
        co_return decodeNames<InstalledModel>(answer.body, "models", [](const InstalledModel& m) {
            return nonBlank(m.name) ? nonBlank(m.name) : nonBlank(m.model);
        });
    co_return decodeNames<ListedModel>(answer.body, "data", [](const ListedModel& m) { return nonBlank(m.id); });
}

// Ignores case and is not symmetrical. A selection without a tag accepts any tag: "llama3" matches
// "llama3:8b" but not "llama3.1:8b", whose base differs. A selection with a tag needs that tag:
// "llama3:8b" does not match "llama3:70b", nor does "llama3:latest" match a bare "llama3".
bool ProviderReadinessProbe::modelMatches(const QString& selected, const QString& installed)
{
    const QString wanted = selected.toLower();
    const QString present = installed.toLower();
    if (wanted == present)
        return true;
    if (modelBase(wanted) != modelBase(present))
        return false;
    if (!wanted.contains(QLatin1Char(':')))
        return true;
    return present.startsWith(wanted + QLatin1Char(':'));
}

QCoro::Task<ProviderReadinessState> ProviderReadinessProbe::localOpenAI(QString baseURL, QString model,
                                                                        std::optional<QString> apiKey,
                                                                        CancellationToken token)
{
    const std::optional<QUrl> base = LocalOpenAIEndpoint::baseURL(baseURL);
    if (!base)
        co_return State::unavailable(Issue::Kind::localServerLoopbackOnly);
    const QUrl models = LoopbackEndpoint::withPath(*base, QStringLiteral("/v1/models"));
    const HTTPHeaders headers = LocalOpenAIProvider::authorizationHeaders(apiKey);
    const ProbeAnswer answer = co_await probeGet(models, headers, token);
    switch (answer.outcome) {
    case ProbeAnswer::Outcome::failed:
        co_return State::setupNeeded(Issue::Kind::localServerUnreachable);
    case ProbeAnswer::Outcome::notHTTP:
        co_return State::unavailable(Issue::Kind::localServerInvalidResponse);
    case ProbeAnswer::Outcome::answered:
        break;
    }
    co_return localOpenAIState(answer.body, answer.status, model);
}

// 401 and 403 are tested first and mean setup, since a key can still be entered; ollamaState() has
// no such case and calls a 401 an invalid response.
ProviderReadinessState ProviderReadinessProbe::localOpenAIState(const QByteArray& data, int statusCode,
                                                                const QString& model)
{
    if (statusCode == 401 || statusCode == 403)
        return State::setupNeeded(Issue::Kind::localServerUnauthorized);
    if (statusCode >= 500 && statusCode <= 599)
        return State::unavailable(Issue::Kind::localServerServerError);
    if (!isSuccess(statusCode))
        return State::unavailable(Issue::Kind::localServerInvalidResponse);
    const std::optional<QStringList> ids =
        decodeNames<ListedModel>(data, "data", [](const ListedModel& m) { return nonBlank(m.id); });
    if (!ids)
        return State::unavailable(Issue::Kind::localServerInvalidResponse);
    // When the setting alone resolves to no model, no particular id is required: one listed model
    // is enough for ready, and an empty list gives the no-models issue.
    if (!LocalOpenAIProvider::resolveModel(model, {})) {
        if (ids->isEmpty())
            return State::setupNeeded(Issue::Kind::localServerNoModels);
        return State::ready();
    }
    const QString selected = model.trimmed();
    // Whole ids are compared, ignoring case; the tag rule of modelMatches() does not apply here,
    // so "qwen" does not match "qwen:7b".
    if (ids->contains(selected, Qt::CaseInsensitive))
        return State::ready();
    return State::setupNeeded(Issue::localServerModelMissing(selected));
}

} // namespace quorvane
