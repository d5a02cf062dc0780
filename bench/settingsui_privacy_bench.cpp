// The privacy tab on realistic sizes.
//
// State change: 100,000 usage records (this month) and a full request log of 200 entries;
// one change of the pane's state (a cap edited, or a new log entry) followed by everything
// the pane then reads again: the spend strip, the spent lines, the cap fields, the request
// log rows and the usage blocks. All of it on the main thread.
//
// Folder size: a data folder of 10,000 files in 100 folders measured as the pane's worker
// does (the result is checked).
#include "platform/DefaultsStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/UsageRecord.h"
#include "settings/AppSettings.h"
#include "settingsui/privacy/FolderSize.h"
#include "settingsui/privacy/PrivacyPaneModel.h"
#include "settingsui/privacy/RequestLogSection.h"
#include "settingsui/privacy/UsagePaneModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace quorvane;

struct PrivacyWorld {
    PrivacyWorld()
    {
        nlohmann::json records = nlohmann::json::array();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime monthStart = CostTracker::startOfMonth(QDateTime::currentDateTime()).toUTC();
        const qint64 span = std::max<qint64>(1, monthStart.secsTo(now));
        for (int i = 0; i < 100'000; ++i)
            records.push_back(UsageRecord{monthStart.addSecs(span * i / 100'000), QStringLiteral("claude"),
                                          QStringLiteral("claude-sonnet-4-5"), 800 + i % 400, 200 + i % 100, 0.004});
        QFile file(dir.filePath(QStringLiteral("usage.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(records.dump()));
        file.close();
        tracker = std::make_unique<CostTracker>(dir.filePath(QStringLiteral("usage.json")), dir.filePath(QStringLiteral("old.json")));
        caps = std::make_unique<CostCaps>(defaults, *tracker);
        log = std::make_unique<RequestLog>(dir.filePath(QStringLiteral("log.json")), dir.filePath(QStringLiteral("oldlog.json")),
                                           FileSystem::real(), AtomicWriter{}, caps.get());
        for (int i = 0; i < 200; ++i)
            log->append(QStringLiteral("claude"), QStringLiteral("reply"), QString(2000, QLatin1Char('p')),
                        QString(800, QLatin1Char('a')));
        PrivacyPaneModel::Environment env;
        env.settings = &settings;
        env.caps = caps.get();
        env.tracker = tracker.get();
        env.log = log.get();
        env.now = [] { return QDateTime::currentDateTime(); };
        pane = std::make_unique<PrivacyPaneModel>(env);
        usage = std::make_unique<UsagePaneModel>(tracker.get(), env.now);
        // The first load is over before timing starts.
        tracker->todayTotals();
    }

    // What the pane's bindings read after a change.
    qsizetype redraw()
    {
        qsizetype size = pane->todayCost().size() + pane->monthCost().size() + pane->dailyCapText().size()
            + pane->monthlyCapText().size() + pane->dailyCapField().size() + pane->monthlyCapField().size()
            + pane->todaySpent().size() + pane->monthSpent().size() + int(pane->todayOver()) + int(pane->monthOver());
        size += pane->requestLog().rows().size() + pane->requestLog().countText().size();
        size += usage->today().size() + usage->month().size();
        return size;
    }

    QTemporaryDir dir;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    std::unique_ptr<CostTracker> tracker;
    std::unique_ptr<CostCaps> caps;
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<PrivacyPaneModel> pane;
    std::unique_ptr<UsagePaneModel> usage;
};

void BM_CapEdited(benchmark::State& state)
{
    PrivacyWorld world;
    int n = 0;
    for (auto _ : state) {
        world.pane->commitDailyCap(QString::number(5 + (++n % 7)));
        benchmark::DoNotOptimize(world.redraw());
    }
    if (world.caps->dailySoftCapUSD() < 5)
        state.SkipWithError("the cap was not set");
}
BENCHMARK(BM_CapEdited)->Unit(benchmark::kMillisecond);

void BM_NewLogEntry(benchmark::State& state)
{
    PrivacyWorld world;
    for (auto _ : state) {
        world.log->append(QStringLiteral("openai"), QStringLiteral("rewrite"), QString(2000, QLatin1Char('p')),
                          QString(800, QLatin1Char('a')));
        benchmark::DoNotOptimize(world.redraw());
    }
    if (world.log->entries().size() != RequestLog::maxEntries)
        state.SkipWithError("the log is not full");
}
BENCHMARK(BM_NewLogEntry)->Unit(benchmark::kMillisecond);

void BM_FolderSize(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray bytes(3000, 'x');
    for (int f = 0; f < 100; ++f) {
        const QString folder = dir.filePath(QStringLiteral("d%1/.inner").arg(f));
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            QFile file(QStringLiteral("%1/f%2.json").arg(folder).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
    }
    for (auto _ : state) {
        const std::optional<quint64> size = allocatedFolderSize(dir.path());
        if (!size || *size < 10'000u * 3000u)
            state.SkipWithError("the folder was not measured whole");
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_FolderSize)->Unit(benchmark::kMillisecond);

} // namespace
