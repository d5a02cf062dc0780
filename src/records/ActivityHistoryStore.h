#pragma once

// The user-visible activity history: newest first, in memory for the views and mirrored
// in activity-history.json. A feature opens a record with add() when it starts, keeps the
// id, and closes it with finish(). Main thread only: every operation changes memory at once,
// and the file follows on a serial writer of the store's own, which writes only the newest
// history when several changes wait. No operation reports an error; a failed or refused
// write shows only as `persistenceFailed` once its outcome is known.

#include "foundation/FileSystem.h"
#include "foundation/StoreSafety.h"
#include "records/ActivityRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class SerialQueue;

class ActivityHistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool persistenceFailed READ persistenceFailed NOTIFY persistenceFailedChanged)
    Q_PROPERTY(bool canUndoClear READ canUndoClear NOTIFY canUndoClearChanged)

public:
    static constexpr qsizetype defaultMaximumRecords = 500;
    static constexpr qsizetype minimumRecords = 25;
    static constexpr qsizetype textLimit = 300;   // title, target, account
    static constexpr qsizetype detailLimit = 1000;

    // `url` defaults to <data folder>/activity-history.json (its folder is created); a
    // limit below 25 becomes 25; `atomicWriter` replaces the owner-only atomic write.
    // Loads at once: records left working by an earlier run become failed; an unreadable
    // file is moved aside, and when it cannot be, nothing is ever written over it.
    explicit ActivityHistoryStore(std::optional<QString> url = std::nullopt,
                                  qsizetype maximumRecords = defaultMaximumRecords, AtomicWriter atomicWriter = {},
                                  QObject* parent = nullptr);

    // Writes what is still waiting, then waits for the writer.
    ~ActivityHistoryStore() override;

    static ActivityHistoryStore& shared();

    // Opens a record in status working at the front of the history, writes it and returns
    // its id. Texts are trimmed and cut to 300 user-perceived characters (detail: 1000).
    QUuid add(QuorvaneActivityKind kind, QuorvaneActivityOrigin origin, const QString& title,
              const std::optional<QString>& target = std::nullopt,
              const std::optional<QString>& account = std::nullopt,
              const std::optional<QString>& detail = std::nullopt,
              std::optional<qint64> affectedCount = std::nullopt,
              QuorvaneActivityDestination destination = QuorvaneActivityDestination::none);
    // Sets the status and the time of the change; an absent detail or count keeps the
    // stored one. An unknown id changes and writes nothing. The record keeps its place.
    void finish(const QUuid& id, QuorvaneActivityStatus status, const std::optional<QString>& detail = std::nullopt,
                std::optional<qint64> affectedCount = std::nullopt);
    void dismiss(const QUuid& id);
    // Empties the history, keeping the old records for one undo. When the empty file cannot
    // be written the records come back (merged with those added since) and there is nothing
    // to undo; a store whose writes are blocked changes nothing.
    void clear();
    // Brings back what the last clear() removed, merged with the records added since. When
    // that cannot be written, they go back to waiting for the undo.
    void undoClear();
    // Empties memory and stops every further write, for the rest of the process: a waiting
    // write is dropped and one under way has ended when this returns.
    void prepareForFactoryReset();
    // Writes the change still waiting on the calling thread (after the one under way) and
    // applies every outcome now; the orderly shutdown does the same.
    void flush();

    const QList<QuorvaneActivityRecord>& records() const { return m_records; }
    bool persistenceFailed() const { return m_persistenceFailed; }
    bool canUndoClear() const { return m_canUndoClear; }
    QString url() const { return m_url; }
    qsizetype maximumRecords() const { return m_maximumRecords; }
    bool writesBlockedByUnreadableStore() const { return m_writesBlockedByUnreadableStore; }
    bool writesBlockedByFactoryReset() const { return m_writesBlockedByFactoryReset; }

    // The stable class string of any error (see ErrorClass.h).
    static QString safeErrorClass(const std::exception_ptr& error);
    // The localized "activity.error_safe_detail" text with the class string in it.
    static QString safeErrorDetail(const std::exception_ptr& error);

    static bool quarantineUnreadableStore(const QString& path, FileSystem& fileManager = FileSystem::real()) noexcept;

Q_SIGNALS:
    void recordsChanged();
    void persistenceFailedChanged();
    void canUndoClearChanged();

private:
    struct Writer;
    using Outcome = std::function<void(bool written)>;

    void load();
    void trimAndPersist();
    // Hands the list to the writer; false (and nothing queued) when writes are blocked.
    // `outcome` runs on this object's thread once the list, or a newer one, was written
    // or failed.
    bool persist(const QList<QuorvaneActivityRecord>& list, Outcome outcome = {});
    void applyOutcomes();
    void rollBackClear(quint64 step);
    void rollBackUndo(quint64 step, const QList<QuorvaneActivityRecord>& restored);
    void setRecords(QList<QuorvaneActivityRecord> records);
    void setPersistenceFailed(bool failed);
    void setCanUndoClear(bool canUndo);

    QList<QuorvaneActivityRecord> m_records;
    bool m_persistenceFailed = false;
    bool m_canUndoClear = false;
    const QString m_url;
    const qsizetype m_maximumRecords;
    bool m_writesBlockedByUnreadableStore = false;
    bool m_writesBlockedByFactoryReset = false;
    QList<QuorvaneActivityRecord> m_clearedRecords;
    // Counts clears and undos, so that a late outcome rolls back only the newest of them.
    quint64 m_clearStep = 0;
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
