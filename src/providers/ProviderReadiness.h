#pragma once

// Whether a local provider (the on-device model, Ollama, the local OpenAI-compatible
// server) can be used now, and if not, what the user has to do: the verdict, its reason,
// their texts, and one probe per local kind. Probes never throw; every failure becomes a
// verdict.

#include "foundation/Cancellation.h"
#include "providers/HTTP.h"
#include "providers/OnDeviceModel.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvane {

class ProviderReadinessIssue {
public:
    enum class Kind {
        ollamaModelMissing,
        localServerModelMissing,
        appleSetupNeeded,
        appleUnavailable,
        ollamaUnreachable,
        ollamaInvalidResponse,
        ollamaLoopbackOnly,
        localServerUnreachable,
        localServerInvalidResponse,
        localServerLoopbackOnly,
        localServerNoModels,
        localServerUnauthorized,
        apiKeyMissing,
        // The server answered with a 5xx: trouble of its own, not a wrong address.
        ollamaServerError,
        localServerServerError,
    };

    // The two kinds that name a model.
    static ProviderReadinessIssue ollamaModelMissing(QString model);
    static ProviderReadinessIssue localServerModelMissing(QString model);

    // Any kind without a model. (For the two that name one, an empty model.)
    ProviderReadinessIssue(Kind kind);

    Kind kind() const { return m_kind; }
    const QString& model() const { return m_model; }

    // The explanation shown to the user, with the model name where the kind has one.
    QString localizedDetail() const;

    bool operator==(const ProviderReadinessIssue&) const = default;

private:
    ProviderReadinessIssue(Kind kind, QString model);
    Kind m_kind;
    QString m_model;
};

class ProviderReadinessState {
public:
    enum class Kind {
        // Not usable yet: the user can fix it (start the server, pull the model, ...).
        setupNeeded,
        // Not usable: the address is refused, the answer is unusable, or the system
        // cannot run the model.
        unavailable,
        // A probe is running, or none has finished yet.
        checking,
        ready,
    };

    static ProviderReadinessState setupNeeded(ProviderReadinessIssue issue);
    static ProviderReadinessState unavailable(ProviderReadinessIssue issue);
    static ProviderReadinessState checking();
    static ProviderReadinessState ready();

    Kind kind() const { return m_kind; }
    bool isReady() const { return m_kind == Kind::ready; }
    // The reason of setupNeeded and unavailable.
    const std::optional<ProviderReadinessIssue>& issue() const { return m_issue; }

    // A short status ("Ready", "Setup needed", ...).
    QString localizedStatusLabel() const;
    // The explanation; `kind` names the provider while checking.
    QString localizedDetail(AIProviderKind kind) const;

    bool operator==(const ProviderReadinessState&) const = default;

private:
    ProviderReadinessState(Kind kind, std::optional<ProviderReadinessIssue> issue);
    Kind m_kind;
    std::optional<ProviderReadinessIssue> m_issue;
};

class ProviderReadinessProbe {
public:
    ProviderReadinessProbe() = delete;

    // Asks the on-device model (off the calling thread) whether it can answer.
    static QCoro::Task<ProviderReadinessState> apple();
    // GETs <base>/api/tags and looks for the model.
    static QCoro::Task<ProviderReadinessState> ollama(QString baseURL, QString model, CancellationToken token = {});
    // GETs <base>/v1/models, with the key when there is one, and looks for the model.
    static QCoro::Task<ProviderReadinessState> localOpenAI(QString baseURL, QString model,
                                                           std::optional<QString> apiKey,
                                                           CancellationToken token = {});

    // The models a local server (ollama or localopenai) lists, in its order, asked without a
    // key; nothing when the address is refused or the server does not answer usably.
    static QCoro::Task<std::optional<QStringList>> listedModels(AIProviderKind kind, QString baseURL,
                                                               CancellationToken token = {});

    static ProviderReadinessState appleState(AppleProviderAvailability availability);
    // The verdict on an answer of <base>/api/tags.
    static ProviderReadinessState ollamaState(const QByteArray& data, int statusCode, const QString& model);
    // The verdict on an answer of <base>/v1/models.
    static ProviderReadinessState localOpenAIState(const QByteArray& data, int statusCode, const QString& model);
    // Ignoring case: the same name, or the same model where `selected` names no tag
    // ("llama3.1" matches "llama3.1:8b"), or a further tag segment of `selected`.
    static bool modelMatches(const QString& selected, const QString& installed);

    // The probes' own session: no proxy, no redirect, 1.5 s per request, 2 s in all.
    static HTTPSession& localProbeSession();
};

} // namespace quorvane
