// Usage records with a long history: one record (queued from the main thread, then pruned
// and appended on the tracker's queue and written by its writer) followed by the today and
// month totals, as a logged call does before its spending caps are checked, then the wait
// until the file is written. The counters split the time: the main thread in record() and
// in the totals (what the caller feels), and the write that follows in the background.
//
// The history keeps its size: the records span the whole 400 days kept, and each
// iteration moves a fake clock on by one record's spacing, so every new record prunes the
// oldest one, as in the steady state of a long-time user. The iteration count is fixed, so
// each figure is a mean over the same number of records at every size.
#include <benchmark/benchmark.h>

#include "FakeClock.h"
#include "foundation/Json.h"
#include "records/CostTracker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace quorvane;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kept = 400 * 24h;

// The spacing of `count` records over the 400 days kept.
std::chrono::milliseconds spacing(int count)
{
    return kept / count;
}

// `count` records up to `now`, oldest first, evenly spread over the days kept.
QByteArray usageFile(int count, const QDateTime& now)
{
    QList<UsageRecord> records;
    records.reserve(count);
    static const QString providers[] = {QStringLiteral("claude"), QStringLiteral("openai"), QStringLiteral("groq"),
                                        QStringLiteral("ollama")};
    const qint64 step = spacing(count).count();
    for (int i = 0; i < count; ++i) {
        const QDateTime date = now.addMSecs(-step * (count - 1 - i));
        const QString& provider = providers[i % 4];
        const qint64 in = 200 + i % 1800;
        const qint64 out = 50 + i % 600;
        records.append({date, provider, QStringLiteral("model-%1").arg(i % 3), in, out,
                        CostTracker::estimatedCost(provider, QStringLiteral("m"), in, out)});
    }
    return encodeJson(records);
}

// A tracker over a file of `count` records, on a fake clock at the newest record.
struct Tracker {
    explicit Tracker(int count)
        : sleeper(clock)
        , time(clock, sleeper)
    {
        QFile f(dir.filePath(QStringLiteral("usage.json")));
        f.open(QIODevice::WriteOnly);
        f.write(usageFile(count, clock.now()));
        f.close();
        tracker = std::make_unique<CostTracker>(dir.filePath(QStringLiteral("usage.json")),
                                                dir.filePath(QStringLiteral("legacy.json")));
        tracker->flush(); // loaded
    }
    qsizetype storedRecords() const
    {
        QFile f(dir.filePath(QStringLiteral("usage.json")));
        return f.open(QIODevice::ReadOnly) ? decodeJson<QList<UsageRecord>>(f.readAll()).size() : -1;
    }

    FakeClock clock{QDateTime(QDate(2025, 3, 14), QTime(15, 0), Qt::UTC)};
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    QTemporaryDir dir;
    std::unique_ptr<CostTracker> tracker;
};

const QString prompt = QString(6000, u'p');   // a reply prompt with thread context
const QString response = QString(1200, u'r'); // a reply

// Equal counts, and costs equal but for rounding (sums taken in another order).
bool same(const UsageTotals& a, const UsageTotals& b)
{
    return a.input == b.input && a.output == b.output && std::abs(a.cost - b.cost) <= 1e-9 * std::max(1.0, std::abs(b.cost));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RecordSaveAndTotals(benchmark::State& state)
{
    const int count = int(state.range(0));
    Tracker t(count);
    const QDateTime start = t.clock.now(); // the newest record of the file
    std::vector<double> recordMs;
    std::vector<double> totalsMs;
    std::vector<double> writeMs;
    for (auto _ : state) {
        // Just past the oldest record's turn: the next record drops exactly that one.
        t.clock.advance(spacing(count) + 1ms);
        QElapsedTimer timer;
        timer.start();
        t.tracker->record(QStringLiteral("claude"), QStringLiteral("claude-opus-4-8"), prompt, response);
        recordMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        benchmark::DoNotOptimize(t.tracker->todayTotals());
        benchmark::DoNotOptimize(t.tracker->monthTotals());
        totalsMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        t.tracker->flush();
        writeMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    // Every record counted (1,500 tokens of prompt each), the running totals agree with the
    // records, and the history still holds `count` records.
    const QDateTime now = t.clock.now();
    if (t.tracker->totals(start.addMSecs(1)).input != qint64(state.iterations()) * 1500)
        state.SkipWithError("records went missing");
    else if (!same(t.tracker->todayTotals(), t.tracker->totals(CostTracker::startOfToday(now)))
             || !same(t.tracker->monthTotals(), t.tracker->totals(CostTracker::startOfMonth(now))))
        state.SkipWithError("the totals differ from the records");
    else if (t.storedRecords() != count)
        state.SkipWithError("the history did not keep its size");
    state.counters["record_call_ms"] = median(recordMs);
    state.counters["main_wait_in_totals_ms"] = median(totalsMs);
    state.counters["main_wait_in_totals_max_ms"] = *std::max_element(totalsMs.begin(), totalsMs.end());
    state.counters["background_write_ms"] = median(writeMs);
    state.counters["file_MB"] = QFile(t.dir.filePath(QStringLiteral("usage.json"))).size() / 1e6;
}
BENCHMARK(BM_RecordSaveAndTotals)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The totals alone, with nothing queued ahead of them.
void BM_TotalsOnly(benchmark::State& state)
{
    Tracker t(int(state.range(0)));
    const UsageTotals month = t.tracker->totals(CostTracker::startOfMonth(t.clock.now()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.tracker->todayTotals());
        benchmark::DoNotOptimize(t.tracker->monthTotals());
    }
    if (!same(t.tracker->monthTotals(), month))
        state.SkipWithError("the month's totals differ from the records");
}
BENCHMARK(BM_TotalsOnly)->Arg(50'000)->Arg(200'000)->MinTime(1.0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Start-up: creating the tracker (what its creator waits for), then the adoption check and
// loading of the file on its queue until the totals can be read.
void BM_Load(benchmark::State& state)
{
    const int count = int(state.range(0));
    FakeClock clock(QDateTime(QDate(2025, 3, 14), QTime(15, 0), Qt::UTC));
    FakeSleeper sleeper(clock);
    ScopedDefaultTime time(clock, sleeper);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(usageFile(count, clock.now()));
    f.close();
    std::vector<double> createMs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CostTracker tracker(path, dir.filePath(QStringLiteral("legacy.json")));
        createMs.push_back(timer.nsecsElapsed() / 1e6);
        if (tracker.todayTotals().input == 0)
            state.SkipWithError("nothing loaded");
    }
    state.counters["create_call_ms"] = median(createMs);
}
BENCHMARK(BM_Load)->Arg(50'000)->Arg(200'000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
