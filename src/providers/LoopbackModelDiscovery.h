#pragma once

// The first start's look for a model server already running on this machine: the usual
// loopback addresses are asked in a fixed order (Ollama, then OpenAI-compatible servers on
// their common ports), and the first that lists at least one model is the answer, with its
// first model. Network work only, awaited without blocking; stores nothing itself.

#include "foundation/Cancellation.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;

class LoopbackModelDiscovery {
public:
    LoopbackModelDiscovery() = delete;

    struct Candidate {
        AIProviderKind kind;
        QString baseURL;
        bool operator==(const Candidate&) const = default;
    };
    struct Found {
        AIProviderKind kind;
        QString baseURL;
        QString model;
        bool operator==(const Found&) const = default;
    };

    // What a candidate lists; nothing when it does not answer.
    using Lister = std::function<QCoro::Task<std::optional<QStringList>>(AIProviderKind, QString, CancellationToken)>;

    // Ollama at 127.0.0.1:11434, then OpenAI-compatible servers at 8080, 8000 and 1234.
    static const QList<Candidate>& defaultCandidates();

    // The first candidate, in order, that lists a model. `lister` defaults to the readiness
    // probe's own request.
    static QCoro::Task<std::optional<Found>> discover(QList<Candidate> candidates = defaultCandidates(),
                                                      Lister lister = {}, CancellationToken token = {});

    // Makes `found` the active provider with its address and model, unless a provider was
    // chosen meanwhile (an explicit choice always wins). True when it was stored.
    static bool adopt(AppSettings& settings, const Found& found);
};

} // namespace quorvane
