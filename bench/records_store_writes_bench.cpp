// Main-thread time of a request-log append (200 entries kept) and of a defaults-store write:
// the store's call as it runs now (memory at once, the file on the store's writer), side by
// side with the earlier synchronous form, kept here as it was (encode, atomic write with its
// flushes, and for the log the read back) so that both are measured in one run.
#include <benchmark/benchmark.h>

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/StoreSafety.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/TokenEstimate.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace quorvane;

namespace {

const QString prompt = QStringLiteral("Reply to the message below politely, and keep it short. ").repeated(20)
                     + QStringLiteral("Write to ann@example.com about Tuesday.");
const QString response = QStringLiteral("Thanks for the note; Tuesday works for me. ").repeated(12);

RequestLogEntry entry(int i)
{
    RequestLogEntry e;
    e.id = QUuid::createUuid();
    e.date = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
    e.provider = QStringLiteral("claude");
    e.action = QStringLiteral("reply");
    e.promptPreview = RequestLog::redact(prompt, RequestLog::previewLength);
    e.responsePreview = RequestLog::redact(response, RequestLog::previewLength);
    e.inputTokens = estimateTokens(prompt);
    e.outputTokens = estimateTokens(response);
    return e;
}

QList<RequestLogEntry> fullLog()
{
    QList<RequestLogEntry> entries;
    for (int i = 0; i < RequestLog::maxEntries; ++i)
        entries.append(entry(i));
    return entries;
}

// The earlier append, on the calling thread: the entry, the whole file written atomically
// (owner-only, flushed) and read back.
void synchronousAppend(QList<RequestLogEntry>& entries, const QString& path)
{
    RequestLogEntry e;
    e.inputTokens = estimateTokens(prompt);
    e.outputTokens = estimateTokens(response);
    e.date = QDateTime::currentDateTimeUtc();
    e.provider = QStringLiteral("claude");
    e.action = QStringLiteral("reply");
    e.promptPreview = RequestLog::redact(prompt, RequestLog::previewLength);
    e.responsePreview = RequestLog::redact(response, RequestLog::previewLength);
    e.id = QUuid::createUuid();
    entries.prepend(std::move(e));
    if (entries.size() > RequestLog::maxEntries)
        entries.resize(RequestLog::maxEntries);
    const QByteArray bytes = encodeJson(entries);
    writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
    QFile back(path);
    benchmark::DoNotOptimize(back.open(QIODevice::ReadOnly) && back.readAll() == bytes);
}

void BM_RequestLogAppend_SynchronousBefore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("requestlog.json"));
    QList<RequestLogEntry> entries = fullLog();
    for (auto _ : state)
        synchronousAppend(entries, path);
}
BENCHMARK(BM_RequestLogAppend_SynchronousBefore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestLogAppend_WriterQueue(benchmark::State& state)
{
    QTemporaryDir dir;
    DefaultsStore defaults;
    RecordingNotifier notifier;
    CostTracker tracker(dir.filePath(QStringLiteral("usage.json")), dir.filePath(QStringLiteral("legacy/usage.json")));
    CostCaps caps(defaults, tracker, &notifier);
    caps.setDailySoftCapUSD(0);
    caps.setMonthlySoftCapUSD(0);
    RequestLog log(dir.filePath(QStringLiteral("requestlog.json")), dir.filePath(QStringLiteral("legacy/requestlog.json")),
                   FileSystem::real(), {}, &caps);
    log.setEntries(fullLog());
    log.save();
    log.flush();
    for (auto _ : state)
        log.append(QStringLiteral("claude"), QStringLiteral("reply"), prompt, response);
    // After the timed loop: the writer catches up untimed.
    log.flush();
}
BENCHMARK(BM_RequestLogAppend_WriterQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// A settings file of a few dozen keys, as the panel's frame, counters and dismissals make it.
std::map<QString, QVariant> settingsValues()
{
    std::map<QString, QVariant> values;
    for (int i = 0; i < 40; ++i)
        values[QStringLiteral("setting.%1").arg(i)] = i % 3 ? QVariant(qlonglong(i)) : QVariant(QStringLiteral("value %1").arg(i));
    values[QStringLiteral("panelFrame")] = QStringLiteral("120,80,420,560");
    return values;
}

void BM_DefaultsWrite_SynchronousBefore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    std::map<QString, QVariant> values = settingsValues();
    qlonglong count = 0;
    for (auto _ : state) {
        values[QStringLiteral("insertions")] = ++count;
        QString error;
        benchmark::DoNotOptimize(
            tryWriteFileAtomically(path, DefaultsStore::encode(values), AtomicWriteOptions{.ownerOnly = true}, &error));
    }
}
BENCHMARK(BM_DefaultsWrite_SynchronousBefore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DefaultsWrite_WriterQueue(benchmark::State& state)
{
    QTemporaryDir dir;
    DefaultsStore store(dir.filePath(QStringLiteral("defaults.json")));
    for (const auto& [key, value] : settingsValues())
        store.set(key, value);
    store.flush();
    qint64 count = 0;
    for (auto _ : state)
        store.setInteger(QStringLiteral("insertions"), ++count);
    store.flush();
}
BENCHMARK(BM_DefaultsWrite_WriterQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
