// Usage records with a long history: one record (queued from the main thread, then pruned
// and appended on the tracker's queue and written by its writer) followed by the today and
// month totals, as a logged call does before its spending caps are checked, then the wait
// until the file is written. The counters split the time: the main thread in record() and
// in the totals (what the caller feels), and the write that follows in the background.
#include <benchmark/benchmark.h>

#include "foundation/Json.h"
#include "records/CostTracker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace quorvane;

// `count` records over the last 399 days, oldest first, so nothing is pruned.
QByteArray usageFile(int count)
{
    QList<UsageRecord> records;
    records.reserve(count);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 span = 399LL * 86400 * 1000;
    static const QString providers[] = {QStringLiteral("claude"), QStringLiteral("openai"), QStringLiteral("groq"),
                                        QStringLiteral("ollama")};
    for (int i = 0; i < count; ++i) {
        const QDateTime date = now.addMSecs(-span + span / count * i);
        const QString& provider = providers[i % 4];
        const qint64 in = 200 + i % 1800;
        const qint64 out = 50 + i % 600;
        records.append({date, provider, QStringLiteral("model-%1").arg(i % 3), in, out,
                        CostTracker::estimatedCost(provider, QStringLiteral("m"), in, out)});
    }
    return encodeJson(records);
}

struct Tracker {
    explicit Tracker(int count)
    {
        QFile f(dir.filePath(QStringLiteral("usage.json")));
        f.open(QIODevice::WriteOnly);
        f.write(usageFile(count));
        f.close();
        tracker = std::make_unique<CostTracker>(dir.filePath(QStringLiteral("usage.json")),
                                                dir.filePath(QStringLiteral("legacy.json")));
    }
    QTemporaryDir dir;
    std::unique_ptr<CostTracker> tracker;
};

const QString prompt = QString(6000, u'p');   // a reply prompt with thread context
const QString response = QString(1200, u'r'); // a reply

void BM_RecordSaveAndTotals(benchmark::State& state)
{
    Tracker t(int(state.range(0)));
    double recordMs = 0;
    double totalsMs = 0;
    double writeMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t.tracker->record(QStringLiteral("claude"), QStringLiteral("claude-opus-4-8"), prompt, response);
        recordMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(t.tracker->todayTotals());
        benchmark::DoNotOptimize(t.tracker->monthTotals());
        totalsMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        t.tracker->flush();
        writeMs += timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["record_call_ms"] = recordMs / n;
    state.counters["main_wait_in_totals_ms"] = totalsMs / n;
    state.counters["background_write_ms"] = writeMs / n;
    state.counters["file_MB"] = QFile(t.dir.filePath(QStringLiteral("usage.json"))).size() / 1e6;
}
BENCHMARK(BM_RecordSaveAndTotals)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The totals alone, with nothing queued ahead of them: the scan of the whole list.
void BM_TotalsOnly(benchmark::State& state)
{
    Tracker t(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.tracker->todayTotals());
        benchmark::DoNotOptimize(t.tracker->monthTotals());
    }
}
BENCHMARK(BM_TotalsOnly)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: adoption check and loading of the file (on the thread that creates the tracker).
void BM_Load(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(usageFile(int(state.range(0))));
    f.close();
    for (auto _ : state) {
        CostTracker tracker(path, dir.filePath(QStringLiteral("legacy.json")));
        benchmark::DoNotOptimize(&tracker);
    }
}
BENCHMARK(BM_Load)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
