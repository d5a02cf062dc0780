/*
 * Keeps one readiness verdict for each kind that is not a cloud provider and renews it by an
 * asynchronous probe. refresh() numbers itself, reads the settings (and the key for localopenai),
 * then returns the cached verdict or publishes checking, awaits the probe and publishes its
 * answer. It compares its number after the key read and after the probe, since another refresh may
 * have started during either. The maps have no lock, so this holds only on one thread.
 */
#include "providers/LocalProviderReadinessStore.h"

#include "foundation/MainThread.h"
#include "providers/LocalOpenAIProvider.h"
#include "settings/AppSettings.h"

namespace quorvane {

LocalProviderReadinessStore& LocalProviderReadinessStore::shared()
{
    // Never deleted, so the store outlives whatever still uses it at exit.
    static auto* store = [] {
        auto* created = new LocalProviderReadinessStore(AppSettings::shared());
        // Its signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *store;
}

LocalProviderReadinessStore::LocalProviderReadinessStore(AppSettings& settings, Probe probe, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_probe(probe ? std::move(probe) : Probe(&LocalProviderReadinessStore::probe))
{
    // Seeding the local kinds matters: state() answers ready for a kind absent from the map.
    for (const AIProviderKind kind : allAIProviderKinds) {
        if (!isCloudProvider(kind))
            m_states.insert(kind, ProviderReadinessState::checking());
    }
}

ProviderReadinessState LocalProviderReadinessStore::state(AIProviderKind kind) const
{
    return m_states.value(kind, ProviderReadinessState::ready());
}

void LocalProviderReadinessStore::setState(AIProviderKind kind, const ProviderReadinessState& state)
{
    // Stored before the signal, so a slot that calls state() reads the new value.
    m_states.insert(kind, state);
    Q_EMIT statesChanged();
}

QCoro::Task<ProviderReadinessState> LocalProviderReadinessStore::refresh(AIProviderKind kind, bool force,
                                                                         CancellationToken token)
{
    if (isCloudProvider(kind))
        co_return ProviderReadinessState::ready();

    // Taken before the key read: key reads run in the pool and may end in any order, and
    // the address typed last must win over one read before it.
    const quint64 generation = ++m_generations[kind];
    Configuration configuration;
    if (kind == AIProviderKind::localopenai) {
        configuration.baseURL = m_settings.localOpenAIBaseURL();
        configuration.model = m_settings.model(kind);
        std::optional<QString> key;
        try {
            key = co_await LocalOpenAIProvider::storedAPIKey(token);
        } catch (const CancelledError&) {
            co_return state(kind);
        }
        configuration.apiKey = std::move(key);
    } else if (kind == AIProviderKind::ollama) {
        configuration.baseURL = m_settings.ollamaBaseURL();
        configuration.model = m_settings.model(kind);
    }

    // With refreshes 4 and 5 overlapping, 4 stops here once 5 has started, before it can record
    // its older address as the probed one.
    if (m_generations.value(kind) != generation)
        co_return state(kind);
    const auto stored = m_states.constFind(kind);
    // value() gives an empty Configuration for a kind never probed, which would equal apple's,
    // hence contains(). A state of checking is no verdict and is not reused.
    if (!force && m_configurations.value(kind) == configuration && m_configurations.contains(kind)
        && stored != m_states.constEnd() && stored->kind() != ProviderReadinessState::Kind::checking)
        co_return *stored;

    // Recorded before the verdict is in: if the probe is cancelled, the state stays checking, so
    // the next refresh probes again despite equal settings.
    m_configurations.insert(kind, configuration);
    setState(kind, ProviderReadinessState::checking());

    QCoro::Task<ProviderReadinessState> probing = m_probe(kind, configuration, token);
    const ProviderReadinessState verdict = co_await std::move(probing);
    if (m_generations.value(kind) == generation && !token.isCancelled()) {
        setState(kind, verdict);
        co_return verdict;
    }
    // Overtaken by a newer refresh, or no longer wanted.
    co_return m_states.value(kind, ProviderReadinessState::checking());
}

QCoro::Task<ProviderReadinessState> LocalProviderReadinessStore::probe(AIProviderKind kind,
                                                                       Configuration configuration,
                                                                       CancellationToken token)
{
    switch (kind) {
    case AIProviderKind::localopenai:
        return ProviderReadinessProbe::localOpenAI(configuration.baseURL, configuration.model, configuration.apiKey,
                                                   token);
    case AIProviderKind::ollama:
        return ProviderReadinessProbe::ollama(configuration.baseURL, configuration.model, token);
    default:
        return ProviderReadinessProbe::apple();
    }
}

} // namespace quorvane
