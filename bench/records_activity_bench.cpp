// The activity history as features use it: a full history of 500 records (titles, targets,
// accounts and details of realistic length) and a run of 200 changes, each an add() as a
// feature starts and a finish() as it ends. The figures are what the main thread feels: the
// mean and the longest single call, against one frame. The store's end writes what waits;
// the file is then read back and must hold the newest history.
#include <benchmark/benchmark.h>

#include "foundation/Json.h"
#include "records/ActivityHistoryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace quorvane;

constexpr int historySize = 500;
constexpr int changes = 200;

QList<QuorvaneActivityRecord> fullHistory()
{
    QList<QuorvaneActivityRecord> list;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < historySize; ++i) {
        QuorvaneActivityRecord r;
        r.id = QUuid::createUuid();
        r.createdAt = start.addSecs(qint64(i) * 600);
        r.updatedAt = r.createdAt.addSecs(40);
        r.kind = i % 3 ? QuorvaneActivityKind::compose : QuorvaneActivityKind::inboxCleanup;
        r.status = i % 11 ? QuorvaneActivityStatus::succeeded : QuorvaneActivityStatus::failed;
        r.origin = QuorvaneActivityOrigin::user;
        r.title = QStringLiteral("Drafted a reply to the delivery schedule for the second quarter %1").arg(i);
        r.target = QStringLiteral("Re: Delivery schedule for the second quarter, revised figures and dates");
        r.account = QStringLiteral("dana.field@northwind.example");
        r.detail = QStringLiteral("Moved %1 of %2 messages to the archive; the rest stay in the inbox for review.")
                       .arg(i % 40)
                       .arg(40);
        r.affectedCount = i % 40;
        list << r;
    }
    return list;
}

void BM_AddAndFinishInAFullHistory(benchmark::State& state)
{
    const QByteArray seed = encodeJson(fullHistory());
    qint64 longestNs = 0;
    qint64 totalNs = 0;
    qint64 calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("activity-history.json"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size())
                state.SkipWithError("the seed history was not written");
        }
        QList<QuorvaneActivityRecord> last;
        {
            ActivityHistoryStore store(path);
            state.ResumeTiming();
            QElapsedTimer timer;
            for (int i = 0; i < changes; ++i) {
                timer.start();
                const QUuid id = store.add(QuorvaneActivityKind::compose, QuorvaneActivityOrigin::user,
                                           QStringLiteral("Improved the draft to Person%1").arg(i),
                                           QStringLiteral("Re: quarterly planning"), QStringLiteral("Work"));
                qint64 ns = timer.nsecsElapsed();
                longestNs = std::max(longestNs, ns);
                totalNs += ns;
                timer.start();
                store.finish(id, QuorvaneActivityStatus::succeeded, QStringLiteral("Inserted above the quote"));
                ns = timer.nsecsElapsed();
                longestNs = std::max(longestNs, ns);
                totalNs += ns;
                calls += 2;
            }
            state.PauseTiming();
            last = store.records();
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || decodeJson<QList<QuorvaneActivityRecord>>(file.readAll()) != last)
            state.SkipWithError("the file does not hold the newest history");
        state.ResumeTiming();
    }
    state.counters["main_thread_us_per_call"] = calls ? double(totalNs) / 1000.0 / double(calls) : 0;
    state.counters["longest_call_ms"] = double(longestNs) / 1e6;
    state.SetLabel(longestNs <= 16'000'000 ? "every call within one frame" : "A CALL LONGER THAN ONE FRAME");
}
BENCHMARK(BM_AddAndFinishInAFullHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
