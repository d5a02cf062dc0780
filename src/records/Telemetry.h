#pragma once

// Opt-in usage telemetry. Each reported event becomes a TelemetryRecord in a send queue
// (telemetry_queue.json) and, at the same moment, in the audit history the user can inspect
// (telemetry_audit.json, the last 100). Queued records go out in batches of at most 50 as
// one JSON array, POSTed to the telemetry endpoint: once when telemetry starts, then every
// 60 seconds, and as soon as 50 are waiting. Only a 2xx answer delivers a batch; anything
// else leaves the queue as it was for the next attempt.
//
// Nothing is recorded, sent or scheduled unless the user opted in. Opting out goes through
// stopAndClear(), which empties both files and replaces the install id, so later data
// cannot be joined to earlier data.
//
// Main thread only (shared() hands the object there, whoever asks first); no locks.
// Delivered records leave the queue by identity (name and time), so record() and
// stopAndClear() may run while a batch is on its way.

#include "records/TelemetryRecord.h"
#include "settings/TelemetryEvent.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace quorvane {

class AppSettings;
class WriterQueue;

class Telemetry : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype batchSize = 50;
    static constexpr qsizetype auditLimit = 100;
    static constexpr std::chrono::seconds flushInterval{60};
    static constexpr std::chrono::seconds requestTimeout{10};
    // The user default holding the install id.
    static constexpr const char* installIdKey = "telemetryInstallId";

    // Telemetry over `settings` (the opt-in switch, and the defaults store that keeps the
    // install id), with its files in `dataDirectory` (created when missing), posting to
    // `endpoint`. Loads the stored queue and audit history; starts nothing. Becomes the
    // settings' telemetry recorder.
    Telemetry(AppSettings& settings, const QString& dataDirectory, const QUrl& endpoint = defaultEndpoint(),
              QObject* parent = nullptr);
    ~Telemetry() override;

    // Over AppSettings::shared(), the data folder and the default endpoint; created on first
    // use (from any thread), handed to the main thread and kept for the life of the process.
    static Telemetry& shared();

    // The maker's endpoint, a setting of the build.
    static QUrl defaultEndpoint();
    // Batches go only to an https endpoint, or to plain http on this machine's loopback.
    static bool isAcceptableEndpoint(const QUrl& endpoint);
    // The operating system's name and version.
    static QString operatingSystemVersion();

    // When opted in and not yet running: the 60-second timer, and one flush now.
    void start();
    // Queues and audits one event when opted in; 50 queued start a flush.
    void record(const TelemetryEvent& event);
    // Sends the first 50 queued records, unless opted out, nothing is queued or a batch is
    // already on its way. Never fails.
    QCoro::Task<> flush();
    // Stops the timer, empties queue and audit history (and their files) and takes a new
    // install id. lastFlushedAt stays; a batch on its way finishes.
    void stopAndClear();
    // The queue and audit files follow memory on this object's writers (newest state wins);
    // this waits until both hold what was handed over. Not on the main thread but at the end
    // (or in tests).
    void waitForWrites();

    // What is sent for the record, as one line of JSON with sorted keys.
    QString wirePreview(const TelemetryRecord& record) const;

    const QList<TelemetryRecord>& queue() const { return m_queue; }
    const QList<TelemetryRecord>& auditHistory() const { return m_auditHistory; }
    std::optional<QDateTime> lastFlushedAt() const { return m_lastFlushedAt; }
    QString installId() const { return m_installId; }
    QUrl endpoint() const { return m_endpoint; }
    // The flush timer exists.
    bool isRunning() const { return m_flushTimer != nullptr; }
    // A batch is on its way.
    bool isSending() const { return m_flushInFlight; }
    QString queueURL() const { return m_queueURL; }
    QString auditURL() const { return m_auditURL; }

Q_SIGNALS:
    void queueChanged();
    void auditHistoryChanged();
    void lastFlushedAtChanged();

private:
    void loadStoredState();
    void appendToAudit(const TelemetryRecord& record);
    void writeQueue() const;
    void writeAudit() const;
    QString newInstallId();
    // Starts flush() from the event loop, after the current work.
    void scheduleFlush();
    nlohmann::json wireObject(const TelemetryRecord& record) const;

    AppSettings& m_settings;
    const QUrl m_endpoint;
    const QString m_queueURL;
    const QString m_auditURL;
    QString m_installId;
    QList<TelemetryRecord> m_queue;
    QList<TelemetryRecord> m_auditHistory;
    std::optional<QDateTime> m_lastFlushedAt;
    QTimer* m_flushTimer = nullptr;
    bool m_flushInFlight = false;
    // Made by the first send, on the object's thread.
    QNetworkAccessManager* m_network = nullptr;
    // Last: they end first, writing what waits.
    std::unique_ptr<WriterQueue> m_queueWriter;
    std::unique_ptr<WriterQueue> m_auditWriter;
};

} // namespace quorvane
