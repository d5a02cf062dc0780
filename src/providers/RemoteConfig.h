#pragma once

// The maker's switch-off document: a small JSON file that can turn off a provider (or some
// of its models) for every installed copy and name the lowest build that may still call a
// model. It is fetched once per launch (again only after 4 hours of the process running),
// and the last accepted copy is kept as remote_config.json for the next launch. Every
// failure is silent and leaves the document in force.
//
// isBroken() and isBelowMinimumBuild() may be called from any thread; fetching, accepting
// and the version signal happen on the object's own thread.

#include "foundation/Clock.h"
#include "settings/AIProviderKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace quorvane {

struct BrokenProviderRule {
    // The raw value of a provider kind ("claude").
    QString kind;
    // Absent: every model of the provider.
    std::optional<QStringList> models;
    // Shown to the user with the switch-off message.
    QString reason;
    std::optional<QString> since;

    bool operator==(const BrokenProviderRule&) const = default;
};

struct RemoteConfigPayload {
    qint64 version = 0;
    std::optional<qint64> minRecommendedBuild;
    std::optional<qint64> minRequiredBuild;
    QList<BrokenProviderRule> brokenProviders;

    bool operator==(const RemoteConfigPayload&) const = default;

    // Keys in snake_case or written as the field names; unknown keys are ignored. Text that
    // is not JSON, a missing required key or a value of the wrong type throws
    // JsonDecodeError. The schema version is not checked here.
    static RemoteConfigPayload decode(const QByteArray& bytes);
};

class RemoteConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    static constexpr std::chrono::seconds staleAfter{14'400};
    static constexpr std::chrono::seconds requestTimeout{8};
    static constexpr qint64 schemaVersion = 1;

    // The document at `configURL`, cached at `cacheFile` (read now), for a running build
    // numbered `currentBuild` (nothing when unknown). `clock` (the process clock when null)
    // must outlive the object.
    RemoteConfig(QString cacheFile, QUrl configURL = defaultConfigURL(),
                 std::optional<qint64> currentBuild = runningBuild(), Clock* clock = nullptr,
                 QObject* parent = nullptr);
    ~RemoteConfig() override;

    // Over remote_config.json in the data folder and the maker's address; created on first
    // use (from any thread), handed to the main thread and kept for the life of the process.
    static RemoteConfig& shared();

    // The maker's document, a setting of the build.
    static QUrl defaultConfigURL();
    // Only https, or plain http to this machine's loopback, is fetched.
    static bool isAcceptableEndpoint(const QUrl& url);

    // The running build's number, when it reads as one.
    static std::optional<qint64> runningBuild();
    // The whole text as a decimal integer (an optional sign, then digits only), else nothing.
    static std::optional<qint64> buildNumber(const QString& text);

    // Starts a fetch unless a document was accepted less than 4 hours ago in this process
    // (or the clock has moved back since). Returns at once; true when a fetch was started.
    bool refreshIfStale();
    // Fetches, checks, accepts and caches the document. Never throws; reports nothing.
    QCoro::Task<> refresh();

    // The first rule, in document order, that switches off `provider` (and `model`, when
    // given), or nothing.
    std::optional<BrokenProviderRule> isBroken(AIProviderKind provider,
                                               const std::optional<QString>& model = std::nullopt) const;
    // True when a document names a lowest build and the running build's number is known and
    // lower.
    bool isBelowMinimumBuild() const;

    // Rises by one with every fetched document accepted.
    int version() const { return m_version; }
    QString cacheFile() const { return m_cacheFile; }
    QUrl configURL() const { return m_configURL; }

Q_SIGNALS:
    void versionChanged();
    // A fetch ended, accepted or not (after the cache was written).
    void refreshEnded();

private:
    void loadCache();
    void commit(const RemoteConfigPayload& payload);

    const QString m_cacheFile;
    const QUrl m_configURL;
    const std::optional<qint64> m_currentBuild;
    Clock* m_clock;
    // Made by the first fetch, on the object's thread.
    QNetworkAccessManager* m_network = nullptr;

    mutable QMutex m_lock;
    std::optional<RemoteConfigPayload> m_payload;
    std::optional<QDateTime> m_lastFetched;

    int m_version = 0;
};

} // namespace quorvane
