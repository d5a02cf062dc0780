// The help window's model work with the real inline Markdown renderer over the English
// texts: switching to another topic whose paragraphs are kept (target ≤ 2 ms), and rendering
// every topic from nothing against rendering them again from what was kept (the kept pass
// ≤ 5 % of the first, reported as "cached_share").
#include "foundation/Localization.h"
#include "onboarding/HelpContent.h"
#include "onboarding/HelpViewModel.h"
#include "shell/PermissionWatcher.h"
#include "ui/InlineMarkdown.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

namespace quorvane {
namespace {

std::unique_ptr<PermissionWatcher> quietWatcher()
{
    auto yes = []() -> QCoro::Task<bool> { co_return true; };
    return std::make_unique<PermissionWatcher>(yes, yes);
}

HelpViewModel::Environment environment()
{
    HelpViewModel::Environment env = HelpViewModel::Environment::system();
    env.openSettingsPane = {};
    env.openUrl = {};
    return env;
}

// Reads every topic's paragraphs once; returns how many it read.
qsizetype renderAll(HelpViewModel& model, const QStringList& ids)
{
    qsizetype paragraphs = 0;
    for (const QString& id : ids) {
        model.setSelectedID(id);
        paragraphs += model.paragraphList().size();
    }
    return paragraphs;
}

QStringList topicIds()
{
    QStringList ids;
    for (const HelpTopic& topic : HelpContent::topics())
        ids.append(topic.id);
    return ids;
}

void BM_SelectKeptTopic(benchmark::State& state)
{
    installTranslations();
    auto watcher = quietWatcher();
    HelpViewModel model(*watcher, environment());
    const QStringList ids = topicIds();
    renderAll(model, ids);
    qsizetype i = 0;
    qsizetype paragraphs = 0;
    for (auto _ : state) {
        model.setSelectedID(ids.at(i++ % ids.size()));
        const QVariantList shown = model.paragraphList();
        paragraphs += shown.size();
        benchmark::DoNotOptimize(shown);
    }
    if (paragraphs == 0)
        state.SkipWithError("no paragraphs shown");
    state.counters["paragraphs_per_switch"] = double(paragraphs) / double(state.iterations());
}
BENCHMARK(BM_SelectKeptTopic)->Unit(benchmark::kMicrosecond);

void BM_RenderAllFreshThenKept(benchmark::State& state)
{
    installTranslations();
    auto watcher = quietWatcher();
    const QStringList ids = topicIds();
    double fresh = 0;
    double kept = 0;
    for (auto _ : state) {
        // Nothing kept anywhere: neither the model's paragraphs nor the renderer's own texts.
        InlineMarkdown::clearCache();
        HelpViewModel model(*watcher, environment());
        QElapsedTimer timer;
        timer.start();
        const qsizetype first = renderAll(model, ids);
        fresh += double(timer.nsecsElapsed());
        timer.restart();
        const qsizetype again = renderAll(model, ids);
        kept += double(timer.nsecsElapsed());
        if (first != again || first < 40)
            state.SkipWithError("the passes showed different paragraphs");
    }
    state.counters["fresh_ms"] = fresh / 1e6 / double(state.iterations());
    state.counters["kept_ms"] = kept / 1e6 / double(state.iterations());
    state.counters["cached_share"] = kept / fresh;
}
BENCHMARK(BM_RenderAllFreshThenKept)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvane
