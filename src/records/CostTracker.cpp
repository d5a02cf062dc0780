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
    const QString legacy = legacyURL.value_or(Paths::earlierDataDirectory(EarlierProduct::Brindlecove)
                                              + QStringLiteral("/usage.json"));
    m_fileManager.createDirectories(QFileInfo(m_url).path());
    adoptLegacyStoreIfNewer(legacy, m_url, &CostTracker::isValidStore, m_fileManager, m_atomicWrite);
    // The queue is not in use yet: loading runs here, before any record can be queued.
    load(defaultClock().now());
}

CostTracker::~CostTracker()
{
    flush();
}

CostTracker& CostTracker::shared()
{
    // Never released: queued records must not outlive their tracker at exit.
    static CostTracker* instance = new CostTracker();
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

    m_queue->async([this, record = std::move(record)] {
        prune(defaultClock().now());
        m_records.append(record);
        handToWriter();
        bumpVersion();
    });
}

UsageTotals CostTracker::todayTotals()
{
    return totals(startOfToday(defaultClock().now()));
}

UsageTotals CostTracker::monthTotals()
{
    return totals(startOfMonth(defaultClock().now()));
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
    m_queue->sync([this] {
        m_records.clear();
        handToWriter();
    });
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

void CostTracker::load(const QDateTime& now)
{
    if (!m_fileManager.exists(m_url))
        return;
    const std::optional<QByteArray> bytes = m_fileManager.readAll(m_url);
    if (bytes) {
        try {
            m_records = decodeJson<QList<UsageRecord>>(*bytes);
            prune(now);
            return;
        } catch (const JsonDecodeError&) {
        }
    }
    m_records.clear();
    m_writesBlockedByUnreadableStore = !quarantineUnreadableStore(m_url, m_fileManager);
}

void CostTracker::prune(const QDateTime& now)
{
    // Records are appended in time order, so a recent first record means nothing is old.
    const QDateTime cutoff = pruningCutoff(now);
    if (m_records.isEmpty() || !(m_records.first().date < cutoff))
        return;
    m_records.removeIf([&](const UsageRecord& record) { return record.date < cutoff; });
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
    const std::optional<QByteArray> written = m_fileManager.readAll(m_url);
    return written && *written == bytes;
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
