#pragma once

// The updater of this build: it reads the maker's signed feed over Qt Network and downloads
// an offered archive into the user's download folder, where only a file whose length and
// Ed25519 signature hold is kept. Nothing is ever run, unpacked or installed.
//
// Safety rules: TLS peer verification is always on (a test may add a certificate authority
// to this updater's own TLS configuration, never turn checks off); redirects are followed
// only to https; the feed must be signed as a whole (its bytes, with the build numbers, are
// covered by the detached signature at "<feed>.sig"), so a replayed old archive cannot be
// offered under a new number; only builds above the running one are offered; a feed over
// 2 MiB, a download that grows past its stated length and anything unsigned are refused.
//
// Schedule: while automatic checks are on, a background check runs once 24 hours have
// passed since the last check (any check counts), looked at on start() and then every
// quarter of an hour. A background check that finds an update notifies; with automatic
// downloads on it also downloads, verifies and notifies again. Main thread.

#include "platform/updater/Updater.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace quorvane {

class Clock;
class DefaultsStore;
class Notifier;
class SerialQueue;

class FeedUpdater final : public Updater {
    Q_OBJECT

public:
    struct Configuration {
        // The configured feed (the build's QUORVANE_UPDATE_FEED_URL).
        QUrl feedUrl;
        // The base64 raw Ed25519 public key (the build's QUORVANE_UPDATE_PUBLIC_KEY).
        QString publicKey;
        // The running build number.
        qint64 runningBuild = 0;
        // Where archives go; empty for the user's download folder.
        QString downloadFolder;
        // Certificate authorities this updater trusts besides the system's.
        QList<QSslCertificate> extraCertificateAuthorities;
        std::chrono::milliseconds feedTimeout{std::chrono::seconds(30)};
        // A download that receives nothing for this long is aborted.
        std::chrono::milliseconds downloadStallTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
        std::chrono::milliseconds schedulePoll{std::chrono::minutes(15)};

        // This build's: the configured feed and key, the running build, the download folder.
        static Configuration build();
    };

    FeedUpdater(Configuration configuration, DefaultsStore& defaults, Clock& clock, Notifier& notifier,
                QObject* parent = nullptr);
    ~FeedUpdater() override;

    void start() override;
    QCoro::Task<UpdateItem> checkForUpdates(UpdateCheckKind kind) override;
    QCoro::Task<QString> downloadUpdate(UpdateItem item, Progress progress = {}) override;

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool on) override;

    bool isStarted() const { return m_started; }
    // Whether a signing key and an acceptable feed address are configured.
    bool isConfigured() const;
    // Starts the background cycle when one is due (the schedule timer's step).
    void checkScheduleNow();
    // A background cycle is under way.
    bool isCycleRunning() const { return m_cycleRunning; }

    // The final name of an archive at `url`: its last path segment without anything that
    // could leave the folder or hide the file.
    static QString archiveFileName(const QUrl& url);

private:
    struct Fetched;
    QCoro::Task<Fetched> fetch(QUrl url, qint64 maximumBytes, std::chrono::milliseconds timeout);
    QCoro::Task<UpdateItem> performCheck();
    QCoro::Task<QString> downloadAndVerify(UpdateItem item, Progress progress);
    QCoro::Task<> runBackgroundCycle();
    QNetworkRequest request(const QUrl& url) const;
    QUrl currentFeedUrl() const;

    Configuration m_configuration;
    DefaultsStore& m_defaults;
    Clock& m_clock;
    Notifier& m_notifier;
    std::optional<QByteArray> m_publicKey;
    QSslConfiguration m_tls;
    QNetworkAccessManager m_network;
    QTimer m_schedule;
    // Writes downloads to disk, away from the main thread.
    std::unique_ptr<SerialQueue> m_disk;
    bool m_started = false;
    bool m_cycleRunning = false;
};

} // namespace quorvane
