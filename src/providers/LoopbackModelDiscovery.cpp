/*
 * Looks for a running model server and can store the one found as the provider settings.
 * discover() asks the candidates one at a time and changes no setting; adopt() does the writing,
 * and tests for a chosen provider at that moment because the search may have been suspended for a
 * while.
 */
#include "providers/LoopbackModelDiscovery.h"

#include "providers/ProviderReadiness.h"
#include "settings/AppSettings.h"
#include "settings/ProviderChoice.h"

namespace quorvane {

const QList<LoopbackModelDiscovery::Candidate>& LoopbackModelDiscovery::defaultCandidates()
{
    // The order is the priority: if 8080 and 8000 both list models, 8080 wins.
    static const QList<Candidate> candidates = {
        {AIProviderKind::ollama, QStringLiteral("http://127.0.0.1:11434")},
        {AIProviderKind::localopenai, QStringLiteral("http://127.0.0.1:8080")},
        {AIProviderKind::localopenai, QStringLiteral("http://127.0.0.1:8000")},
        {AIProviderKind::localopenai, QStringLiteral("http://127.0.0.1:1234")},
    };
    return candidates;
}

QCoro::Task<std::optional<LoopbackModelDiscovery::Found>> LoopbackModelDiscovery::discover(QList<Candidate> candidates,
                                                                                         Lister lister,
                                                                                         CancellationToken token)
{
    if (!lister)
        lister = [](AIProviderKind kind, QString baseURL, CancellationToken token) {
            return ProviderReadinessProbe::listedModels(kind, std::move(baseURL), std::move(token));
        };
    // Each answer is awaited before the next request, so a slow early candidate still beats a
    // quick later one.
    for (const Candidate& candidate : candidates) {
        if (token.isCancelled())
            co_return std::nullopt;
        QCoro::Task<std::optional<QStringList>> listing = lister(candidate.kind, candidate.baseURL, token);
        const std::optional<QStringList> models = co_await std::move(listing);
        // No answer and an empty list both lead on to the next candidate.
        if (models && !models->isEmpty())
            co_return Found{candidate.kind, candidate.baseURL, models->first()};
    }
    co_return std::nullopt;
}

bool LoopbackModelDiscovery::adopt(AppSettings& settings, const Found& found)
{
    if (hasChosenProvider(settings))
        return false;
    if (found.kind == AIProviderKind::ollama)
        settings.setOllamaBaseURL(found.baseURL);
    else
        settings.setLocalOpenAIBaseURL(found.baseURL);
    // The whole map is read, changed and written back, which keeps the models set for other kinds.
    ModelOverrides overrides = settings.modelOverrides();
    overrides.insert(found.kind, found.model);
    settings.setModelOverrides(overrides);
    // Comes last, so the kind is made active only after its address and model are set.
    settings.setActiveProvider(found.kind);
    return true;
}

} // namespace quorvane
