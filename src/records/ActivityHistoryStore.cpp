/*
 * Holds the activity history in memory and mirrors it to a JSON file through a Writer shared with
 * a serial queue. Every change hands the whole list to persist(), which leaves it in the Writer's
 * single waiting slot; writeWaiting() takes it from there on the queue, in flush(), at shutdown or
 * in the destructor. Each result returns to the store's thread through applyOutcomes(), which
 * updates persistenceFailed and rolls back a clear or undo whose write failed. Adding, finishing
 * and dismissing change memory first, while clear() and undoClear() do so only once persist() has
 * accepted the list.
 */
#include "records/ActivityHistoryStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "foundation/SerialQueue.h"
#include "foundation/Shutdown.h"
#include "foundation/StoreSafety.h"
#include "records/ErrorClass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quorvane {

namespace {

// Trims before cutting, so outer spaces do not use up the limit: "  abc " with a limit of 2 gives
// "ab".
QString normalised(const QString& text, qsizetype limit)
{
    return graphemePrefix(text.trimmed(), limit);
}

// An absent text stays absent, while one of spaces only becomes present but empty.
std::optional<QString> normalised(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    return normalised(*text, limit);
}

// Stable, so records with the same updatedAt keep the order they came in.
void sortNewestFirst(QList<QuorvaneActivityRecord>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const QuorvaneActivityRecord& a, const QuorvaneActivityRecord& b) {
        return a.updatedAt > b.updatedAt;
    });
}

QString defaultLocation()
{
    const QString folder = Paths::dataDirectory();
    FileSystem::real().createDirectories(folder);
    return folder + QStringLiteral("/activity-history.json");
}

} // namespace

// The file's side of the store, shared with its writer thread and the shutdown. Only the
// newest list waiting matters: a newer one replaces it, and the outcome of its write
// answers for every change it carries.
struct ActivityHistoryStore::Writer {
    struct Result {
        std::vector<Outcome> outcomes;
        bool written = false;
    };

    // The path and the write function are set in the store's constructor before any job exists,
    // which is why writeWaiting() may read them without the lock.
    QString url;
    AtomicWriter atomicWriter;

    // Guards the fields below. It is not held during a write, so a caller of offer() does not wait
    // for the disk.
    std::mutex lock;
    std::condition_variable idle;
    // Holding a value also means that a job has been asked for; offer() relies on this to queue
    // one job for several changes.
    std::optional<QList<QuorvaneActivityRecord>> waiting;
    // Callbacks of the changes merged into the waiting list. They outlive a replaced list and are
    // answered by the write of its successor.
    std::vector<Outcome> waitingOutcomes;
    // True while some thread writes with the lock released; the others wait on `idle`, so two
    // writes never overlap.
    bool writing = false;
    bool blocked = false;
    // Finished writes in order, kept until applyOutcomes() takes them.
    std::vector<Result> results;
    // Told (queued, on its thread) that results arrived; null once the store is going.
    ActivityHistoryStore* owner = nullptr;

    // Keeps `list` as the newest; true when no write job is queued for it yet.
    bool offer(QList<QuorvaneActivityRecord> list, Outcome outcome)
    {
        std::lock_guard guard(lock);
        const bool jobNeeded = !waiting.has_value();
        waiting = std::move(list);
        if (outcome)
            waitingOutcomes.push_back(std::move(outcome));
        return jobNeeded;
    }

    // Writes the newest list, if any, once a write under way has ended. Runs on the writer
    // thread, or on a caller that flushes.
    void writeWaiting(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        std::unique_lock guard(lock);
        const auto notWriting = [&] { return !writing; };
        // remainingTime() is -1 for a deadline that never expires, which the clamp below would
        // turn into no wait at all, so that case is handled apart. A limited deadline bounds only
        // the wait for another write, not the write that follows.
        if (deadline.isForever())
            idle.wait(guard, notWriting);
        else if (!idle.wait_for(guard, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)), notWriting))
            return;
        if (!waiting || blocked)
            return;
        const QList<QuorvaneActivityRecord> list = std::move(*waiting);
        // A moved-from optional still has a value. Without the reset offer() would report a job as
        // already queued, and the next change would stay unwritten.
        waiting.reset();
        Result result{std::exchange(waitingOutcomes, {}), false};
        writing = true;
        guard.unlock();

        // Whatever encoding or writing throws ends here as written == false. If it escaped,
        // `writing` would stay true and every later wait for it would hang.
        try {
            const QByteArray bytes = encodeJson(list);
            if (atomicWriter)
                atomicWriter(bytes, url);
            else
                writeFileAtomically(url, bytes, AtomicWriteOptions{.ownerOnly = true});
            result.written = true;
        } catch (...) {
        }

        guard.lock();
        writing = false;
        // Stored before the call is posted, so applyOutcomes() finds it. If flush() has taken it
        // first, the posted call finds an empty list and does nothing.
        results.push_back(std::move(result));
        // Queued with the store as context: dropped if the store is gone by then.
        if (ActivityHistoryStore* store = owner)
            QMetaObject::invokeMethod(store, [store] { store->applyOutcomes(); }, Qt::QueuedConnection);
        guard.unlock();
        idle.notify_all();
    }

    // Drops what waits and lets nothing be written any more; a write under way ends first.
    void block()
    {
        std::unique_lock guard(lock);
        // Set before the wait, so a job that wakes up when the current write ends sees it and
        // returns without writing.
        blocked = true;
        waiting.reset();
        waitingOutcomes.clear();
        idle.wait(guard, [&] { return !writing; });
    }

    std::vector<Result> takeResults()
    {
        std::lock_guard guard(lock);
        return std::exchange(results, {});
    }
};

ActivityHistoryStore::ActivityHistoryStore(std::optional<QString> url, qsizetype maximumRecords,
                                           AtomicWriter atomicWriter, QObject* parent)
    : QObject(parent)
    , m_url(url ? *url : defaultLocation())
    , m_maximumRecords(std::max(maximumRecords, minimumRecords))
    , m_writer(std::make_shared<Writer>())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("activity history")))
{
    // The writer must be complete before load() runs, since load() may already queue a repaired
    // list.
    m_writer->url = m_url;
    m_writer->atomicWriter = std::move(atomicWriter);
    m_writer->owner = this;
    // Serial queues stop before the shutdown's steps run, dropping a write job that had
    // not started: the list it would have written still waits here.
    atShutdown(QStringLiteral("activity history"), [writer = std::weak_ptr<Writer>(m_writer)](QDeadlineTimer deadline) {
        // The weak pointer keeps this step from holding the writer alive. A store destroyed
        // earlier has written its last list itself.
        if (const std::shared_ptr<Writer> w = writer.lock())
            w->writeWaiting(deadline);
    });
    load();
}

ActivityHistoryStore::~ActivityHistoryStore()
{
    {
        // writeWaiting() reads `owner` under the same lock, so from here on no write posts a call
        // to the store being destroyed.
        std::lock_guard guard(m_writer->lock);
        m_writer->owner = nullptr;
    }
    // Takes the waiting list on this thread; a job still in the queue then finds nothing to write.
    m_writer->writeWaiting();
    m_queue.reset();
}

ActivityHistoryStore& ActivityHistoryStore::shared()
{
    // A local static is initialised once even when several threads ask first. Nothing here deletes
    // the instance, so its last waiting list is written by the shutdown step and not by the
    // destructor.
    static ActivityHistoryStore* instance = [] {
        auto* created = new ActivityHistoryStore();
        // Its signals belong to the main thread, whoever asked first.
        moveToMainThread(*created);
        return created;
    }();
    return *instance;
}

QUuid ActivityHistoryStore::add(QuorvaneActivityKind kind, QuorvaneActivityOrigin origin, const QString& title,
                                const std::optional<QString>& target, const std::optional<QString>& account,
                                const std::optional<QString>& detail, std::optional<qint64> affectedCount,
                                QuorvaneActivityDestination destination)
{
    // The caller still gets a usable id, but it belongs to no record and finish() ignores it.
    if (m_writesBlockedByFactoryReset)
        return QUuid::createUuid();

    QuorvaneActivityRecord record;
    record.id = QUuid::createUuid();
    record.createdAt = defaultClock().now();
    record.updatedAt = defaultClock().now();
    record.kind = kind;
    record.status = QuorvaneActivityStatus::working;
    record.origin = origin;
    record.title = normalised(title, textLimit);
    record.target = normalised(target, textLimit);
    record.account = normalised(account, textLimit);
    record.detail = normalised(detail, detailLimit);
    record.affectedCount = affectedCount;
    record.destination = destination;

    const QUuid id = record.id;
    // New records go to the front, so the trimming that follows drops from the old end.
    m_records.prepend(std::move(record));
    trimAndPersist();
    Q_EMIT recordsChanged();
    return id;
}

void ActivityHistoryStore::finish(const QUuid& id, QuorvaneActivityStatus status, const std::optional<QString>& detail,
                                  std::optional<qint64> affectedCount)
{
    if (m_writesBlockedByFactoryReset)
        return;
    // A record trimmed, dismissed or cleared since add() is no longer in the list, and finishing
    // it then changes nothing.
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const QuorvaneActivityRecord& r) { return r.id == id; });
    if (it == m_records.end())
        return;
    it->status = status;
    it->updatedAt = defaultClock().now();
    if (detail)
        it->detail = normalised(*detail, detailLimit);
    if (affectedCount)
        it->affectedCount = affectedCount;
    trimAndPersist();
    Q_EMIT recordsChanged();
}

void ActivityHistoryStore::dismiss(const QUuid& id)
{
    if (m_writesBlockedByFactoryReset)
        return;
    const qsizetype removed = m_records.removeIf([&](const QuorvaneActivityRecord& r) { return r.id == id; });
    persist(m_records);
    if (removed > 0)
        Q_EMIT recordsChanged();
}

void ActivityHistoryStore::clear()
{
    if (m_writesBlockedByFactoryReset)
        return;
    // Numbers this clear so that its outcome can tell whether a later clear or undo has replaced
    // it. With clear as step 1 and undo as step 2, a late failure of step 1 finds m_clearStep at 2
    // and leaves memory alone.
    const quint64 step = ++m_clearStep;
    if (!persist({}, [this, step](bool written) {
            if (!written)
                rollBackClear(step);
        })) {
        return;
    }
    // The outcome cannot have run yet: even a write made inside persist() only stores its result
    // for applyOutcomes(). So the cleared records are in place before rollBackClear() could look
    // for them.
    m_clearedRecords = std::exchange(m_records, {});
    setCanUndoClear(!m_clearedRecords.isEmpty());
    Q_EMIT recordsChanged();
}

void ActivityHistoryStore::rollBackClear(quint64 step)
{
    // The file still holds what was cleared: so does memory again, with nothing to undo.
    if (step != m_clearStep || m_writesBlockedByFactoryReset || m_clearedRecords.isEmpty())
        return;
    QList<QuorvaneActivityRecord> merged = std::exchange(m_clearedRecords, {}) + m_records;
    sortNewestFirst(merged);
    if (merged.size() > m_maximumRecords)
        merged.resize(m_maximumRecords);
    // Changes memory only; the merged list reaches the file with the next change that is
    // persisted.
    setRecords(std::move(merged));
    setCanUndoClear(false);
}

void ActivityHistoryStore::rollBackUndo(quint64 step, const QList<QuorvaneActivityRecord>& restored)
{
    if (step != m_clearStep || m_writesBlockedByFactoryReset)
        return;
    // What remains after removing the restored ids is what was added around the undo, so memory
    // looks as it did before it and the restored records wait for another try.
    QList<QuorvaneActivityRecord> kept = m_records;
    kept.removeIf([&](const QuorvaneActivityRecord& r) {
        return std::any_of(restored.cbegin(), restored.cend(), [&](const QuorvaneActivityRecord& c) { return c.id == r.id; });
    });
    m_clearedRecords = restored;
    setRecords(std::move(kept));
    setCanUndoClear(true);
}

void ActivityHistoryStore::undoClear()
{
    if (m_writesBlockedByFactoryReset || !m_canUndoClear || m_clearedRecords.isEmpty())
        return;
    // With A (10:00) and B (9:00) cleared and C (10:05) added since, the joined list A, B, C sorts
    // to C, A, B. Beyond the maximum the oldest are cut.
    QList<QuorvaneActivityRecord> merged = m_clearedRecords + m_records;
    sortNewestFirst(merged);
    if (merged.size() > m_maximumRecords)
        merged.resize(m_maximumRecords);
    const quint64 step = ++m_clearStep;
    if (!persist(merged, [this, step, restored = m_clearedRecords](bool written) {
            if (!written)
                rollBackUndo(step, restored);
        })) {
        return;
    }
    m_clearedRecords.clear();
    setRecords(std::move(merged));
    setCanUndoClear(false);
}

void ActivityHistoryStore::prepareForFactoryReset()
{
    // The flag comes first because setRecords() emits a signal: a slot that calls back into the
    // store must already find it closed. Rollbacks still to come check the same flag and do not
    // refill memory.
    m_writesBlockedByFactoryReset = true;
    m_writer->block();
    m_clearedRecords.clear();
    setRecords({});
    setCanUndoClear(false);
}

QString ActivityHistoryStore::safeErrorClass(const std::exception_ptr& error)
{
    return classifyError(error);
}

QString ActivityHistoryStore::safeErrorDetail(const std::exception_ptr& error)
{
    return trFormat("activity.error_safe_detail", safeErrorClass(error));
}

bool ActivityHistoryStore::quarantineUnreadableStore(const QString& path, FileSystem& fileManager) noexcept
{
    // Qualified because the plain name would find this member first and call itself without end.
    return quorvane::quarantineUnreadableStore(path, fileManager);
}

void ActivityHistoryStore::load()
{
    FileSystem& fs = FileSystem::real();
    if (!fs.exists(m_url))
        return;
    QList<QuorvaneActivityRecord> loaded;
    // Anything but a regular file within the cap has been moved aside unread.
    const StoreFileLoad file = loadStoreFile(m_url, privateStoreLimits(StoreCaps::recordStore), fs);
    if (!file.bytes) {
        m_writesBlockedByUnreadableStore = file.writesBlocked;
        // Set directly, without the signal: load() runs inside the constructor, before anything
        // can be connected.
        m_persistenceFailed = true;
        return;
    }
    try {
        loaded = decodeJson<QList<QuorvaneActivityRecord>>(*file.bytes);
    } catch (const JsonDecodeError&) {
        // Once the bad file is moved aside the path is free and writing goes on; if it could not
        // be moved, writes stay blocked so that it is not overwritten.
        m_writesBlockedByUnreadableStore = !quarantineUnreadableStore(m_url, fs);
        m_persistenceFailed = true;
        return;
    }

    m_persistenceFailed = false;
    bool repaired = false;
    // A record still working becomes failed. It keeps a detail it already has and its updatedAt,
    // so the repair does not move it up in the sort below.
    for (QuorvaneActivityRecord& record : loaded) {
        if (record.status != QuorvaneActivityStatus::working)
            continue;
        // The run that opened it ended before it could finish.
        record.status = QuorvaneActivityStatus::failed;
        if (!record.detail || record.detail->isEmpty())
            record.detail = quorvane::tr("activity.interrupted");
        repaired = true;
    }
    // finish() changes updatedAt but leaves the record in place, so the order in the file can
    // differ from the order by time.
    sortNewestFirst(loaded);
    if (loaded.size() > m_maximumRecords)
        loaded.resize(m_maximumRecords);
    m_records = std::move(loaded);
    if (repaired)
        persist(m_records);
}

void ActivityHistoryStore::trimAndPersist()
{
    // With a maximum of 500, a 501st record pushes out the last one in the list.
    if (m_records.size() > m_maximumRecords)
        m_records.resize(m_maximumRecords);
    persist(m_records);
}

// On a refusal the outcome is dropped without being called, so callers that need to react must
// check the returned value.
bool ActivityHistoryStore::persist(const QList<QuorvaneActivityRecord>& list, Outcome outcome)
{
    if (m_writesBlockedByUnreadableStore || m_writesBlockedByFactoryReset) {
        setPersistenceFailed(true);
        return false;
    }
    // Three changes made before the job runs queue one job, which writes the third list. The job
    // holds the writer and not the store, so it can still run while the store is being destroyed.
    if (m_writer->offer(list, std::move(outcome))) {
        // Once the process is quitting its queues take no jobs: a late change is written here.
        if (m_queue->isStopped())
            m_writer->writeWaiting();
        else
            (void)m_queue->async([writer = m_writer] { writer->writeWaiting(); });
    }
    return true;
}

void ActivityHistoryStore::flush()
{
    // Returns only after a write under way and the waiting one have ended, so applyOutcomes() sees
    // the results of both.
    m_writer->writeWaiting();
    applyOutcomes();
}

void ActivityHistoryStore::applyOutcomes()
{
    // The results are moved out first and the lock is free again, so an outcome may lead to
    // another persist() without a deadlock. With several results the last one decides
    // persistenceFailed.
    for (Writer::Result& result : m_writer->takeResults()) {
        setPersistenceFailed(!result.written);
        for (const Outcome& outcome : result.outcomes)
            outcome(result.written);
    }
}

void ActivityHistoryStore::setRecords(QList<QuorvaneActivityRecord> records)
{
    m_records = std::move(records);
    Q_EMIT recordsChanged();
}

void ActivityHistoryStore::setPersistenceFailed(bool failed)
{
    if (m_persistenceFailed == failed)
        return;
    m_persistenceFailed = failed;
    Q_EMIT persistenceFailedChanged();
}

void ActivityHistoryStore::setCanUndoClear(bool canUndo)
{
    if (m_canUndoClear == canUndo)
        return;
    m_canUndoClear = canUndo;
    Q_EMIT canUndoClearChanged();
}

} // namespace quorvane
