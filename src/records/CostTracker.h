#pragma once

// Usage and estimated cost of every completed language-model call, kept in usage.json.
//
// Threads: the object itself belongs to the main thread (its `version` is announced
// there; shared() hands it there whoever asks first), while the records live on the serial
// queue "costtracker": the file is adopted and loaded there as its first job, and record()
// only queues. Today's and this month's totals come from running sums kept beside the
// queue (per quarter hour of the record's date), updated when a record is queued and when
// records are pruned or cleared, so they cost the same at any size and never wait for the
// queue once the first load is over. totals(since) and clear() wait for the queue, so they
// see every record queued before them. The file is written on a second queue from a
// snapshot of the list, so no total waits for the disk; writes that pile up are merged
// into one of the newest list. Never call the waiting members from a job running on either
// queue.

#include "foundation/FileSystem.h"
#include "foundation/SerialQueue.h"
#include "foundation/StoreSafety.h"
#include "records/UsageRecord.h"
#include "settings/AIProviderKind.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvane {

class CostTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 version READ version NOTIFY versionChanged)

public:
    // Defaults: <data folder>/usage.json, the earlier product's usage.json, the real file
    // system and an owner-only atomic write. Returns at once; the queue then creates the
    // folder, adopts the earlier copy when it is valid and newer, and loads (an unreadable
    // file is moved aside; when that fails, nothing is ever written over it).
    explicit CostTracker(std::optional<QString> storageURL = std::nullopt,
                         std::optional<QString> legacyURL = std::nullopt,
                         FileSystem& fileManager = FileSystem::real(), AtomicWriter atomicWrite = {},
                         QObject* parent = nullptr);
    ~CostTracker() override;

    // The process's tracker, created on first use and kept for the life of the process.
    static CostTracker& shared();

    // Builds the record on the calling thread (date, token estimates, cost) and stores it
    // on the queue: pruned, appended, handed to the writer, then `version` moves on the
    // main thread.
    // Returns at once; never fails.
    void record(AIProviderKind provider, const QString& model, const QString& prompt, const QString& response);
    // The same with the provider kind's raw value (any text; unknown ids cost nothing).
    void record(const QString& provider, const QString& model, const QString& prompt, const QString& response);

    // Sums since the start of today / of the current month in local time, from the running
    // sums: they wait only for the first load.
    UsageTotals todayTotals();
    UsageTotals monthTotals();
    // Sums over every record dated at or after `since`: a scan of the list. Waits for the queue.
    UsageTotals totals(const QDateTime& since);

    // Removes every record and saves; `version` moves on the main thread (at once when
    // called there). Waits for the queue and the write.
    void clear();

    // Waits until every record queued so far is in the file (or its write has failed).
    void flush();

    // Moves on the main thread after every stored record and every clear().
    qint64 version() const { return m_version; }
    QString url() const { return m_url; }
    // Set for the life of the tracker when an unreadable file could not be moved aside.
    // Waits for the first load.
    bool writesBlockedByUnreadableStore() const;

    // US dollars for the token counts at the built-in prices of the provider and model.
    static double estimatedCost(const QString& providerID, const QString& model, qint64 inputTokens,
                                qint64 outputTokens);
    // Records older than this before `now` are dropped (400 days).
    static QDateTime pruningCutoff(const QDateTime& now);
    static QDateTime startOfToday(const QDateTime& now);
    static QDateTime startOfMonth(const QDateTime& now);

    // Store safety steps shared with the other JSON stores.
    static bool adoptLegacyStoreIfNewer(const QString& legacy, const QString& canonical,
                                        const StoreValidator& validating, FileSystem& fileManager = FileSystem::real(),
                                        const AtomicWriter& atomicWrite = {}) noexcept;
    static bool quarantineUnreadableStore(const QString& path, FileSystem& fileManager = FileSystem::real()) noexcept;
    static QString unreadableBackupURL(const QString& path);
    static QDateTime modificationDate(const QString& path, FileSystem& fileManager = FileSystem::real());

    // Whether the bytes are a complete usage file (a JSON array of usage records).
    static bool isValidStore(const QByteArray& bytes);

Q_SIGNALS:
    void versionChanged();

private:
    // Token counts and cost of the records dated in each quarter hour (UTC), with how many
    // there are. Every time zone today starts its days on a quarter hour, so the start of a
    // day or a month is a boundary between two of them.
    struct RunningTotals {
        struct Slot {
            UsageTotals sum;
            qint64 count = 0;
        };
        mutable std::mutex lock;
        mutable std::condition_variable loadedChanged;
        bool loaded = false;
        // Moves on at every clear(), when the sums are emptied: see m_queueGeneration.
        qint64 generation = 0;
        std::map<qint64, Slot> slots;

        // Under `lock`.
        void add(const UsageRecord& record, int sign);
        // Under `lock`; nothing when `since` falls inside a quarter hour.
        std::optional<UsageTotals> since(qint64 sinceMs) const;
    };

    // On m_queue only.
    void load(const QString& legacy, const QDateTime& now);
    void prune(const QDateTime& now);
    void handToWriter();
    void bumpVersion();
    // Waits until the first job of m_queue has loaded the file.
    void waitUntilLoaded() const;
    UsageTotals runningTotals(const QDateTime& since);
    // On m_writer only.
    void writePending();
    bool save(const QList<UsageRecord>& records);

    const QString m_url;
    FileSystem& m_fileManager;
    const AtomicWriter m_atomicWrite;
    qint64 m_version = 0;
    // Touched only on m_queue.
    QList<UsageRecord> m_records;
    // How many clear() jobs m_queue has run. While it equals the running totals'
    // generation no clear is waiting in the queue, so records the queue prunes are still
    // counted in the sums and must leave them; otherwise the sums were emptied already.
    qint64 m_queueGeneration = 0;
    // Set while loading, on m_queue; read once the load is over.
    std::atomic<bool> m_writesBlockedByUnreadableStore = false;

    RunningTotals m_totals;

    // The newest list not yet written, and whether a write job is queued for it. The lock
    // also makes the queue's changes to the list and the writer's letting go of its share
    // take turns: the share count alone does not order them for other threads.
    std::mutex m_pendingMutex;
    std::optional<QList<UsageRecord>> m_pendingWrite;
    bool m_writeQueued = false;

    // Destroyed in reverse order: m_queue first (its jobs still run, and may hand a list
    // to the writer), then m_writer (its writes still run), while everything above lives.
    std::unique_ptr<SerialQueue> m_writer;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
