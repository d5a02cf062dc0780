#include "records/ActivityHistoryStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "records/ErrorClass.h"

#include <algorithm>

namespace quorvane {

namespace {

QString normalised(const QString& text, qsizetype limit)
{
    return graphemePrefix(text.trimmed(), limit);
}

std::optional<QString> normalised(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    return normalised(*text, limit);
}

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

ActivityHistoryStore::ActivityHistoryStore(std::optional<QString> url, qsizetype maximumRecords,
                                           AtomicWriter atomicWriter, QObject* parent)
    : QObject(parent)
    , m_url(url ? *url : defaultLocation())
    , m_maximumRecords(std::max(maximumRecords, minimumRecords))
    , m_atomicWriter(std::move(atomicWriter))
{
    load();
}

ActivityHistoryStore& ActivityHistoryStore::shared()
{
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
    if (!persist({}))
        return;
    m_clearedRecords = std::exchange(m_records, {});
    setCanUndoClear(!m_clearedRecords.isEmpty());
    Q_EMIT recordsChanged();
}

void ActivityHistoryStore::undoClear()
{
    if (m_writesBlockedByFactoryReset || !m_canUndoClear || m_clearedRecords.isEmpty())
        return;
    QList<QuorvaneActivityRecord> merged = m_clearedRecords + m_records;
    sortNewestFirst(merged);
    if (merged.size() > m_maximumRecords)
        merged.resize(m_maximumRecords);
    if (!persist(merged))
        return;
    m_clearedRecords.clear();
    setRecords(std::move(merged));
    setCanUndoClear(false);
}

void ActivityHistoryStore::prepareForFactoryReset()
{
    m_writesBlockedByFactoryReset = true;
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
    return quorvane::quarantineUnreadableStore(path, fileManager);
}

void ActivityHistoryStore::load()
{
    FileSystem& fs = FileSystem::real();
    if (!fs.exists(m_url))
        return;
    QList<QuorvaneActivityRecord> loaded;
    bool readable = false;
    if (const std::optional<QByteArray> bytes = fs.readAll(m_url)) {
        try {
            loaded = decodeJson<QList<QuorvaneActivityRecord>>(*bytes);
            readable = true;
        } catch (const JsonDecodeError&) {
        }
    }
    if (!readable) {
        m_writesBlockedByUnreadableStore = !quarantineUnreadableStore(m_url, fs);
        m_persistenceFailed = true;
        return;
    }

    m_persistenceFailed = false;
    bool repaired = false;
    for (QuorvaneActivityRecord& record : loaded) {
        if (record.status != QuorvaneActivityStatus::working)
            continue;
        // The run that opened it ended before it could finish.
        record.status = QuorvaneActivityStatus::failed;
        if (!record.detail || record.detail->isEmpty())
            record.detail = quorvane::tr("activity.interrupted");
        repaired = true;
    }
    sortNewestFirst(loaded);
    if (loaded.size() > m_maximumRecords)
        loaded.resize(m_maximumRecords);
    m_records = std::move(loaded);
    if (repaired)
        persist(m_records);
}

void ActivityHistoryStore::trimAndPersist()
{
    if (m_records.size() > m_maximumRecords)
        m_records.resize(m_maximumRecords);
    persist(m_records);
}

bool ActivityHistoryStore::persist(const QList<QuorvaneActivityRecord>& list)
{
    if (m_writesBlockedByUnreadableStore || m_writesBlockedByFactoryReset) {
        setPersistenceFailed(true);
        return false;
    }
    try {
        const QByteArray bytes = encodeJson(list);
        if (m_atomicWriter)
            m_atomicWriter(bytes, m_url);
        else
            writeFileAtomically(m_url, bytes, AtomicWriteOptions{.ownerOnly = true});
    } catch (...) {
        setPersistenceFailed(true);
        return false;
    }
    setPersistenceFailed(false);
    return true;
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
