#pragma once

// The latest readiness verdict of each local provider kind (apple, ollama, localopenai),
// observed by the panel, the settings window and onboarding. A refresh probes the kind
// with the current settings, reuses the last verdict when nothing relevant changed (unless
// forced), and drops a verdict that a newer refresh of the same kind has overtaken. Lives
// on the main thread; no member may be used from another.

#include "providers/ProviderReadiness.h"

#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

namespace quorvane {

class AppSettings;

class LocalProviderReadinessStore : public QObject {
    Q_OBJECT
public:
    // What a probe depends on, as stored in the settings (not normalized).
    struct Configuration {
        QString baseURL;
        QString model;
        std::optional<QString> apiKey;
        bool operator==(const Configuration&) const = default;
    };

    using Probe = std::function<QCoro::Task<ProviderReadinessState>(AIProviderKind, Configuration, CancellationToken)>;

    // The process's store, over the process's settings and the real probes.
    static LocalProviderReadinessStore& shared();

    // A store of its own (tests): `probe` replaces the real probes when given.
    explicit LocalProviderReadinessStore(AppSettings& settings, Probe probe = {}, QObject* parent = nullptr);

    // apple, ollama and localopenai; each starts as checking.
    QMap<AIProviderKind, ProviderReadinessState> states() const { return m_states; }
    // The kind's verdict; ready for a kind that is never probed (the cloud kinds).
    ProviderReadinessState state(AIProviderKind kind) const;

    // The kind's verdict, probing unless `force` is false and the settings it depends on
    // are unchanged since a finished probe. A cloud kind is ready at once. When a refresh
    // of the kind was called after this one (whatever order their key reads end in), or
    // `token` was cancelled, the probe's verdict is dropped and the current state returned.
    QCoro::Task<ProviderReadinessState> refresh(AIProviderKind kind, bool force, CancellationToken token = {});

    // The real probe of a kind.
    static QCoro::Task<ProviderReadinessState> probe(AIProviderKind kind, Configuration configuration,
                                                     CancellationToken token);

Q_SIGNALS:
    void statesChanged();

private:
    void setState(AIProviderKind kind, const ProviderReadinessState& state);

    AppSettings& m_settings;
    Probe m_probe;
    QMap<AIProviderKind, ProviderReadinessState> m_states;
    QMap<AIProviderKind, Configuration> m_configurations;
    // Counts the refreshes started of each kind; the latest started is the one that counts.
    QMap<AIProviderKind, quint64> m_generations;
};

} // namespace quorvane
