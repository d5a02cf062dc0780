#include "records/CostTracker.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "records/TokenEstimate.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <array>

namespace quorvane {

namespace {

constexpr qint64 retentionSeconds = 34'560'000; // 400 days

struct Price {
    double input;  // US dollars per million tokens
    double output;
};

// First matching row wins; ids and model names compare exactly (no case folding, no
// prefixes).
Price priceFor(const QString& provider, const QString& model)
{
    if (provider == u"apple" || provider == u"ollama" || provider == u"localopenai")
        return {0, 0};
    if (provider == u"groq")
        return model == u"llama-3.3-70b-versatile" ? Price{0.59, 0.79} : Price{0.15, 0.60};
    if (provider == u"claude")
        return {5, 25};
    if (provider == u"openai")
        return model == u"gpt-4o" ? Price{2.5, 10} : Price{2.5, 15};
    if (provider == u"gemini")
        return model == u"gemini-2.5-pro" ? Price{1.25, 10} : Price{0.75, 3.75};
    if (provider == u"grok")
        return {1.25, 2.5};
    if (provider == u"deepseek") {
        if (model == u"deepseek-chat" || model == u"deepseek-reasoner")
            return {0.27, 1.10};
        if (model == u"deepseek-v4-flash")
            return {0.44, 1.32};
        return {0.30, 1.20};
    }
    return {0, 0};
}

double costOf(const UsageRecord& record)
{
    if (record.estimatedCostUSD)
        return *record.estimatedCostUSD;
    return CostTracker::estimatedCost(record.provider, record.model, record.inputTokens, record.outputTokens);
}

constexpr qint64 slotMs = 15 * 60 * 1000;

// The quarter hour holding the instant, counted from the epoch (rounded down, also before it).
qint64 slotOf(qint64 ms)
{
    return ms >= 0 ? ms / slotMs : -((-ms + slotMs - 1) / slotMs);
}

AtomicWriter defaultWriter()
{
    return [](const QByteArray& bytes, const QString& path) {
        writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
    };
}

} // namespace

CostTracker::CostTracker(std::optional<QString> storageURL, std::optional<QString> legacyURL,
                         FileSystem& fileManager, AtomicWriter atomicWrite, QObject* parent)
    : QObject(parent)
    , m_url(storageURL.value_or(Paths::dataDirectory() + QStringLiteral("/usage.json")))
    , m_fileManager(fileManager)
    , m_atomicWrite(atomicWrite ? std::move(atomicWrite) : defaultWriter())
    , m_writer(std::make_unique<SerialQueue>(QStringLiteral("costtracker.writer")))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("costtracker")))
{
    QString legacy = legacyURL.value_or(Paths::earlierDataDirectory(EarlierProduct::Brindlecove)
                                        + QStringLiteral("/usage.json"));
    // Reading a long history takes a noticeable moment: the queue's first job does it, so
    // whoever creates the tracker goes on at once.
    m_queue->async([this, legacy = std::move(legacy)] { load(legacy, defaultClock().now()); });
}

CostTracker::~CostTracker()
{
    try {
        flush();
    } catch (const SerialQueueStopped&) {
        // Shutting down with a queue still busy past its bound: what it held is not
        // written, and a destructor must not throw.
    }
}

CostTracker& CostTracker::shared()
{
    // Never released: queued records must not outlive their tracker at exit.
    static CostTracker* instance = [] {
        auto* created = new CostTracker();
        moveToMainThread(*created);
        return created;
    }();
    return *instance;
}

void CostTracker::record(AIProviderKind provider, const QString& model, const QString& prompt,
                         const QString& response)
{
    record(rawValue(provider), model, prompt, response);
}

void CostTracker::record(const QString& provider, const QString& model, const QString& prompt,
                         const QString& response)
{
    UsageRecord record;
    record.date = defaultClock().now();
    record.provider = provider;
    record.model = model;
    record.inputTokens = estimateTokens(prompt);
    record.outputTokens = estimateTokens(response);
    record.estimatedCostUSD = estimatedCost(provider, model, record.inputTokens, record.outputTokens);

    // Counted and queued in one step, so the sums and the queue see records and clears in
    // the same order.
    std::lock_guard lock(m_totals.lock);
    m_totals.add(record, +1);
    // Pruned as of the moment of recording, not of whenever the queue gets to it.
    m_queue->async([this, record = std::move(record)] {
        {
            // The writer may hold a share of the list: changing it and letting go of it
            // take turns.
            std::lock_guard shares(m_pendingMutex);
            prune(record.date);
            m_records.append(record);
        }
        handToWriter();
        bumpVersion();
    });
}

UsageTotals CostTracker::todayTotals()
{
    return runningTotals(startOfToday(defaultClock().now()));
}

UsageTotals CostTracker::monthTotals()
{
    return runningTotals(startOfMonth(defaultClock().now()));
}

UsageTotals CostTracker::runningTotals(const QDateTime& since)
{
    waitUntilLoaded();
    {
        std::lock_guard lock(m_totals.lock);
        if (const std::optional<UsageTotals> sum = m_totals.since(since.toMSecsSinceEpoch()))
            return *sum;
    }
    // A day that starts inside a quarter hour (a zone of another age): count record by record.
    return totals(since);
}

UsageTotals CostTracker::totals(const QDateTime& since)
{
    // One instant in milliseconds: comparing a local-time start with each stored date
    // would convert time zones once per record.
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    return m_queue->sync([this, sinceMs] {
        UsageTotals sum;
        for (const UsageRecord& record : std::as_const(m_records)) {
            if (record.date.toMSecsSinceEpoch() < sinceMs)
                continue;
            sum.input += record.inputTokens;
            sum.output += record.outputTokens;
            sum.cost += costOf(record);
        }
        return sum;
    });
}

void CostTracker::clear()
{
    QFuture<void> cleared;
    {
        std::lock_guard lock(m_totals.lock);
        m_totals.slots.clear();
        ++m_totals.generation;
        cleared = m_queue->async([this] {
            {
                std::lock_guard shares(m_pendingMutex);
                m_records.clear();
            }
            ++m_queueGeneration;
            handToWriter();
        });
    }
    cleared.waitForFinished();
    m_writer->sync([] {});
    if (onMainThread()) {
        ++m_version;
        Q_EMIT versionChanged();
    } else {
        bumpVersion();
    }
}

void CostTracker::flush()
{
    // Every record queued so far is handed over once the queue has passed them, and the
    // write for the last hand-over is queued behind any write already waiting.
    m_queue->sync([] {});
    m_writer->sync([] {});
}

bool CostTracker::writesBlockedByUnreadableStore() const
{
    waitUntilLoaded();
    return m_writesBlockedByUnreadableStore;
}

void CostTracker::waitUntilLoaded() const
{
    std::unique_lock lock(m_totals.lock);
    m_totals.loadedChanged.wait(lock, [this] { return m_totals.loaded; });
}

void CostTracker::RunningTotals::add(const UsageRecord& record, int sign)
{
    const qint64 key = slotOf(record.date.toMSecsSinceEpoch());
    Slot& slot = slots[key];
    slot.count += sign;
    if (slot.count <= 0) {
        // Empty again: dropped, so no rounding of the cost is left behind.
        slots.erase(key);
        return;
    }
    slot.sum.input += sign * record.inputTokens;
    slot.sum.output += sign * record.outputTokens;
    slot.sum.cost += sign * costOf(record);
}

std::optional<UsageTotals> CostTracker::RunningTotals::since(qint64 sinceMs) const
{
    const qint64 first = slotOf(sinceMs);
    if (first * slotMs != sinceMs)
        return std::nullopt;
    UsageTotals sum;
    for (auto it = slots.lower_bound(first); it != slots.end(); ++it) {
        sum.input += it->second.sum.input;
        sum.output += it->second.sum.output;
        sum.cost += it->second.sum.cost;
    }
    return sum;
}

double CostTracker::estimatedCost(const QString& providerID, const QString& model, qint64 inputTokens,
                                  qint64 outputTokens)
{
    const Price price = priceFor(providerID, model);
    return double(inputTokens) / 1'000'000.0 * price.input + double(outputTokens) / 1'000'000.0 * price.output;
}

QDateTime CostTracker::pruningCutoff(const QDateTime& now)
{
    return now.addSecs(-retentionSeconds);
}

QDateTime CostTracker::startOfToday(const QDateTime& now)
{
    return now.toLocalTime().date().startOfDay();
}

QDateTime CostTracker::startOfMonth(const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    const QDateTime start = QDate(today.year(), today.month(), 1).startOfDay();
    return start.isValid() ? start : now;
}

bool CostTracker::adoptLegacyStoreIfNewer(const QString& legacy, const QString& canonical,
                                          const StoreValidator& validating, FileSystem& fileManager,
                                          const AtomicWriter& atomicWrite) noexcept
{
    return quorvane::adoptLegacyStoreIfNewer(legacy, canonical, validating, fileManager, atomicWrite);
}

bool CostTracker::quarantineUnreadableStore(const QString& path, FileSystem& fileManager) noexcept
{
    return quorvane::quarantineUnreadableStore(path, fileManager);
}

QString CostTracker::unreadableBackupURL(const QString& path)
{
    return unreadableBackupPath(path);
}

QDateTime CostTracker::modificationDate(const QString& path, FileSystem& fileManager)
{
    return quorvane::modificationDate(path, fileManager);
}

bool CostTracker::isValidStore(const QByteArray& bytes)
{
    try {
        decodeJson<QList<UsageRecord>>(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

void CostTracker::load(const QString& legacy, const QDateTime& now)
{
    m_fileManager.createDirectories(QFileInfo(m_url).path());
    adoptLegacyStoreIfNewer(legacy, m_url, &CostTracker::isValidStore, m_fileManager, m_atomicWrite);
    const auto loaded = [this] {
        std::lock_guard lock(m_totals.lock);
        // A clear() queued meanwhile emptied the sums, and its job empties the list next.
        if (m_totals.generation == m_queueGeneration) {
            for (const UsageRecord& record : std::as_const(m_records))
                m_totals.add(record, +1);
        }
        m_totals.loaded = true;
        m_totals.loadedChanged.notify_all();
    };
    if (!m_fileManager.exists(m_url)) {
        loaded();
        return;
    }
    bool decoded = false;
    // Anything but a regular file within the cap has been moved aside unread.
    const StoreFileLoad file = loadStoreFile(m_url, privateStoreLimits(StoreCaps::recordStore), m_fileManager);
    if (file.bytes) {
        try {
            m_records = decodeJson<QList<UsageRecord>>(*file.bytes);
            decoded = true;
        } catch (const JsonDecodeError&) {
        }
    }
    if (decoded) {
        // Nothing is counted yet, so pruned records need not leave the sums.
        const QDateTime cutoff = pruningCutoff(now);
        if (!m_records.isEmpty() && m_records.first().date < cutoff)
            m_records.removeIf([&](const UsageRecord& record) { return record.date < cutoff; });
    } else if (file.bytes) {
        m_records.clear();
        m_writesBlockedByUnreadableStore = !quarantineUnreadableStore(m_url, m_fileManager);
    } else {
        m_records.clear();
        m_writesBlockedByUnreadableStore = file.writesBlocked;
    }
    loaded();
}

void CostTracker::prune(const QDateTime& now)
{
    // Records are appended in time order, so a recent first record means nothing is old.
    const QDateTime cutoff = pruningCutoff(now);
    if (m_records.isEmpty() || !(m_records.first().date < cutoff))
        return;
    std::lock_guard lock(m_totals.lock);
    const bool counted = m_totals.generation == m_queueGeneration;
    m_records.removeIf([&](const UsageRecord& record) {
        if (!(record.date < cutoff))
            return false;
        if (counted)
            m_totals.add(record, -1);
        return true;
    });
}

void CostTracker::handToWriter()
{
    if (m_writesBlockedByUnreadableStore)
        return;
    std::lock_guard lock(m_pendingMutex);
    // A copy shares the records until the next change on this queue.
    m_pendingWrite = m_records;
    if (m_writeQueued)
        return; // the queued write takes this newer list
    m_writeQueued = true;
    m_writer->async([this] { writePending(); });
}

void CostTracker::writePending()
{
    std::optional<QList<UsageRecord>> records;
    {
        std::lock_guard lock(m_pendingMutex);
        records.swap(m_pendingWrite);
        m_writeQueued = false;
    }
    if (records)
        save(*records);
    // Let go of the share while the queue is not changing the list (see record()).
    std::lock_guard lock(m_pendingMutex);
    records.reset();
}

bool CostTracker::save(const QList<UsageRecord>& records)
{
    if (m_writesBlockedByUnreadableStore)
        return false;
    if (!m_fileManager.createDirectories(QFileInfo(m_url).path()))
        return false;
    QByteArray bytes;
    try {
        bytes = encodeJson(records);
        m_atomicWrite(bytes, m_url);
    } catch (...) {
        return false;
    }
    const FileRead written = m_fileManager.readBounded(m_url, privateStoreLimits(StoreCaps::recordStore));
    return written.ok() && written.bytes == bytes;
}

void CostTracker::bumpVersion()
{
    postToMain([tracker = QPointer<CostTracker>(this)] {
        if (!tracker)
            return;
        ++tracker->m_version;
        Q_EMIT tracker->versionChanged();
    });
}

} // namespace quorvane
