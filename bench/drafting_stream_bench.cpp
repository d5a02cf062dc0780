// The generation's hot path: chunks of a streamed answer consumed by the real generation
// task (through the tracked stream, into the published answer) with no view attached.
// Main-thread CPU time per chunk, for 2,000 and 10,000 chunks of five characters: the answer
// is appended, so the time per chunk stays flat as the answer grows.
#include <benchmark/benchmark.h>

#include "PanelBenchSupport.h"

#include "drafting/PanelViewModel.h"
#include "providers/AIProvider.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "support/MainThreadProbe.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <time.h>

using namespace quorvane;
using quorvane::bench::Sandbox;
using namespace std::chrono_literals;

namespace {

double mainThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Every request waits for the bench to feed its writer.
class DrivenModel final : public AIProvider {
public:
    using AIProvider::complete;
    AIProviderKind kind() const override { return AIProviderKind::localopenai; }
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override { co_return QString(); }
    AITextStream completeStream(QString, AIConversation, CancellationToken token) override
    {
        auto [stream, writer] = AITextStream::create(token);
        writers.push_back(std::move(writer));
        return std::move(stream);
    }
    std::vector<AITextStreamWriter> writers;
};

PanelEnvironment environment(ActivityHistoryStore& activity, std::shared_ptr<DrivenModel> llm, const QString& folder)
{
    PanelEnvironment env = bench::permissivePanelEnvironment(activity, folder + QStringLiteral("/recent_cues.json"));
    env.isMailRunning = []() -> QCoro::Task<bool> { co_return false; };
    env.provider = [llm]() -> std::shared_ptr<AIProvider> { return llm; };
    env.promptServices = [] { return bench::inertPromptServices(); };
    return env;
}

void BM_StreamedChunksIntoTheAnswer(benchmark::State& state)
{
    static Sandbox sandbox;
    const int chunks = int(state.range(0));
    const QString chunk = QStringLiteral("word ");
    bool wrong = false;
    double perChunk = 0;
    for (auto _ : state) {
        ActivityHistoryStore activity(sandbox.dir.filePath(QStringLiteral("activity.json")));
        auto llm = std::make_shared<DrivenModel>();
        PanelViewModel model(environment(activity, llm, sandbox.dir.path()));
        model.setCurrentAction(PanelAction::freeform);
        model.setCurrentInputMayPersist(false);
        model.setInput(QStringLiteral("Write a long note"));
        model.run(PanelAction::freeform);
        test::runEventLoopUntil([&] { return !llm->writers.empty(); }, 5s);
        if (llm->writers.empty()) {
            state.SkipWithError("the model was never asked");
            return;
        }
        int published = 0;
        QObject::connect(&model, &PanelViewModel::streamingOutputChanged, [&] { ++published; });
        for (int i = 0; i < chunks; ++i)
            llm->writers.back().yield(chunk);
        llm->writers.back().finish();
        const double before = mainThreadSeconds();
        test::runEventLoopUntil([&] { return !model.isStreaming(); }, 60s);
        const double spent = mainThreadSeconds() - before;
        state.SetIterationTime(spent);
        perChunk = spent / chunks * 1e6;
        // Each chunk published its change, and the one post-processed answer its own.
        wrong = wrong || !model.isDone() || model.generatedOutput() != chunk.repeated(chunks)
                || published < chunks;
        QThreadPool::globalInstance()->waitForDone();
    }
    if (wrong)
        state.SkipWithError("the answer or its per-chunk changes are not what was streamed");
    state.counters["us_per_chunk"] = perChunk;
    state.SetLabel("main-thread CPU; target 20 us per chunk");
}
BENCHMARK(BM_StreamedChunksIntoTheAnswer)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
