// The settings backup and the factory reset on realistic sizes.
//
// Decode: a 1 MiB backup file (a long signature and, as a later version might add, many
// members this one ignores) read strictly, limits included, then checked as an import is.
//
// Factory reset: a data folder of 20,000 files in 200 folders, emptied by the whole reset
// (stores stubbed, an in-memory defaults store). The counters say how long the main thread
// went without the progress reaching it, and its longest stall while the folder work ran.
#include "MainThreadStalls.h"

#include "platform/DefaultsStore.h"
#include "settingsui/recovery/FactoryReset.h"
#include "settingsui/recovery/Recovery.h"
#include "settingsui/recovery/SettingsSnapshot.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using namespace quorvane;

QByteArray oneMebibyteBackup()
{
    nlohmann::json j = {
        {"schema", 1},
        {"exportedAt", "2025-03-01T08:15:30Z"},
        {"appBuild", "100"},
        {"activeProvider", "claude"},
        {"modelOverrides", {{"claude", "claude-sonnet-4-5"}, {"ollama", "llama3.2:3b"}}},
        {"userSignature", std::string(99'000, 's')},
        {"userDisplayName", "Ann Lee"},
        {"userPrimaryEmail", "ann@example.org"},
        {"ollamaBaseURL", "http://127.0.0.1:11434"},
        {"indexFromAccount", "Work"},
        {"maxIndexedMessages", 500},
        {"subscribeToBetaUpdates", false},
        {"dailySoftCapUSD", 5},
        {"monthlySoftCapUSD", 25},
        {"localOpenAIBaseURL", "http://127.0.0.1:8000/v1"},
    };
    // Filled up to just under the limit, in the compact form a hand-edited file may have.
    nlohmann::json extra = nlohmann::json::object();
    std::size_t size = j.dump().size() + 16;
    for (int i = 0;; ++i) {
        nlohmann::json entry = {{"label", "a later setting"}, {"value", i}, {"on", i % 2 == 0}};
        const std::string key = "member" + std::to_string(i);
        const std::size_t grows = key.size() + entry.dump().size() + 4;
        if (size + grows >= std::size_t(SettingsSnapshotCodec::maxFileBytes))
            break;
        size += grows;
        extra[key] = std::move(entry);
    }
    j["later"] = std::move(extra);
    return QByteArray::fromStdString(j.dump());
}

void BM_DecodeAndCheckOneMebibyte(benchmark::State& state)
{
    const QByteArray bytes = oneMebibyteBackup();
    for (auto _ : state) {
        const SettingsSnapshot snapshot = SettingsSnapshotCodec::decode(bytes);
        if (snapshot.userSignature.size() != 99'000 || Recovery::check(snapshot)) {
            state.SkipWithError("the backup did not decode as written");
            return;
        }
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeAndCheckOneMebibyte)->Unit(benchmark::kMillisecond);

struct NoStores final : FactoryResetStores {
    void wipeLocalIndex() override {}
    void prepareTemplates() override {}
    void prepareActivityHistory() override {}
    void prepareFollowUps() override {}
    void clearCosts() override {}
    void clearRequestLog() override {}
    void stopTelemetry() override {}
    void resetTimeSaved() override {}
};

void fill(const QString& data, int folders, int filesPerFolder)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/folder-%2").arg(data).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(QStringLiteral("%1/file-%2.json").arg(folder).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("{}");
        }
    }
}

void BM_FactoryResetTwentyThousandFiles(benchmark::State& state)
{
    constexpr int folders = 200;
    constexpr int filesPerFolder = 100;
    LongestStalls stalls;
    qint64 longestGapMs = 0;
    qint64 reports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        fill(data, folders, filesPerFolder);
        DefaultsStore defaults;
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        FactoryReset::Environment env;
        env.dataDirectory = data;
        env.defaults = &defaults;
        env.stores = std::make_shared<NoStores>();
        state.ResumeTiming();

        QElapsedTimer sinceProgress;
        sinceProgress.start();
        qint64 gap = 0;
        test::MainThreadProbe probe;
        const qint64 count = QCoro::waitFor(FactoryReset::run(env, [&](const FactoryResetProgress&) {
            gap = std::max(gap, sinceProgress.restart());
            ++reports;
        }));
        gap = std::max(gap, sinceProgress.elapsed());
        stalls.add(probe);
        longestGapMs = std::max(longestGapMs, gap);
        if (count != folders + folders * filesPerFolder || !QDir(data).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            state.SkipWithError("the folder was not emptied as counted");
            return;
        }
    }
    stalls.reportAgainstOneFrame(state);
    state.counters["longest_progress_gap_ms"] = double(longestGapMs);
    state.counters["progress_reports"] = double(reports) / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_FactoryResetTwentyThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
