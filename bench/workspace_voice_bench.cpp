// The voice studio over a style indexer whose sample store holds 2,000 sent messages of about
// 2 KB each, and the real voice preferences store in a temporary folder. The account shown has
// 600 decided samples (100 examples, 500 excluded): the page's sample load reads them all plus
// its 12 newest on a worker, and one slider change writes the preferences file on the main
// thread and starts that load again.
#include <benchmark/benchmark.h>

#include "MainThreadStalls.h"

#include "style/SampleStore.h"
#include "style/StyleIndexer.h"
#include "style/VoicePreferences.h"
#include "workspace/VoiceStudioViewModel.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

using namespace quorvane;

namespace {

constexpr int sampleCount = 2000;
const QString account = QStringLiteral("work-account");

QString messageBody(QRandomGenerator& random)
{
    static const QStringList words = QStringLiteral(
        "thanks for the update I will look at the draft tomorrow morning and send my notes before the meeting "
        "could you share the figures from last quarter we should also invite the team from the other office "
        "let me know if Thursday works for you otherwise Friday afternoon is fine best regards and see you soon")
                                         .split(u' ');
    QString text;
    while (text.size() < 2000) {
        const int length = 6 + random.bounded(14);
        for (int i = 0; i < length; ++i)
            text += words[random.bounded(words.size())] + (i + 1 < length ? u' ' : u'.');
        text += random.bounded(5) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    return text;
}

// 2,000 samples: three quarters from the shown account, the rest from another; 600 of the
// shown account's decided.
struct VoiceData {
    QTemporaryDir dir;
    std::unique_ptr<VoicePreferencesStore> preferences;
    std::unique_ptr<StyleIndexer> indexer;
    QStringList decided;

    VoiceData()
    {
        const QString data = dir.filePath(QStringLiteral("Quorvane"));
        QStringList ids;
        {
            SampleStore store(data + QStringLiteral("/samples"));
            QRandomGenerator random(7);
            for (int i = 0; i < sampleCount; ++i) {
                const bool shown = i % 4 != 3;
                store.save(QStringLiteral("<msg-%1@mail.example>").arg(i), QStringLiteral("person%1@example.org").arg(i % 150),
                           QStringLiteral("topic %1").arg(i % 40), messageBody(random),
                           QStringLiteral("Tue, %1 Mar 2025 10:%2:00 +0000").arg(1 + i % 28).arg(i % 60, 2, 10, QChar(u'0')),
                           shown ? QStringLiteral("Work") : QStringLiteral("Home"), QStringLiteral("Subject %1").arg(i),
                           shown ? account : QStringLiteral("home-account"));
            }
            store.persist();
            for (const StoredSample& sample : store.allSamples()) {
                if (sample.sourceAccountID == account)
                    ids << sample.id;
            }
        }
        decided = ids.mid(0, 600);
        preferences = std::make_unique<VoicePreferencesStore>(dir.filePath(QStringLiteral("voice_preferences.json")));
        preferences->update(account, std::nullopt, [&](VoiceAccountPreferences& p) {
            p.exemplarSampleIDs = decided.mid(0, 100);
            p.excludedSampleIDs = decided.mid(100);
            p.neverUsePhrases = {QStringLiteral("Per my last email"), QStringLiteral("Circling back")};
        });
        indexer = std::make_unique<StyleIndexer>(*preferences, StyleIndexer::Options{.dataDirectory = data});
    }
};

VoiceData& voiceData()
{
    static VoiceData* data = new VoiceData();
    return *data;
}

// The page's default sample load: read on a worker at low priority, awaited here.
void BM_SampleLoadOf600DecidedOnAWorker(benchmark::State& state)
{
    VoiceData& data = voiceData();
    const auto collaborators = VoiceStudioViewModel::Collaborators::over(*data.indexer);
    LongestStalls stalls;
    for (auto _ : state) {
        test::MainThreadProbe probe;
        const QList<VoiceStudioViewModel::Sample> cards = QCoro::waitFor(collaborators.samples(account));
        stalls.add(probe);
        if (cards.size() < 600 || cards.first().id != data.decided.first() || cards.first().snippet.isEmpty())
            state.SkipWithError("the decided samples were not all read");
    }
    stalls.reportAgainstOneFrame(state);
}
BENCHMARK(BM_SampleLoadOf600DecidedOnAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// One slider change on the main thread: the store's write, the published value and the start
// of the reload (its reading runs on the worker, not timed here).
void BM_SliderChangeOnTheMainThread(benchmark::State& state)
{
    VoiceData& data = voiceData();
    // No learned generation here, so the account list is given; the cards come from the indexer.
    VoiceStudioViewModel::Collaborators collaborators = VoiceStudioViewModel::Collaborators::over(*data.indexer);
    collaborators.accounts = [] { return QList<VoiceStudioViewModel::AccountOption>{{account, QStringLiteral("Work"), 1500}}; };
    VoiceStudioViewModel model(*data.preferences, collaborators);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int value = 0;
    double longest = 0;
    bool stored = true;
    for (auto _ : state) {
        value = value == 2 ? -2 : value + 1;
        QElapsedTimer timer;
        timer.start();
        model.setBrevity(value);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        stored = stored && model.brevity() == value && data.preferences->preferences(account).brevity == value;
        // Lets the reload's answer arrive before the next change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
    }
    QElapsedTimer settling;
    settling.start();
    while (model.isLoadingSamples() && settling.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!stored || model.samples().size() < 600)
        state.SkipWithError("the change was not stored, or the cards did not come");
    state.counters["longest_change_ms"] = longest;
    state.SetLabel(longest <= frameBudgetMs ? "within one frame" : "LONGER THAN ONE FRAME");
}
BENCHMARK(BM_SliderChangeOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(60);

// The store's write alone, for its share of a change.
void BM_PreferencesWrite(benchmark::State& state)
{
    VoiceData& data = voiceData();
    int value = 0;
    for (auto _ : state) {
        value = value == 2 ? -2 : value + 1;
        const VoiceAccountPreferences stored =
            data.preferences->update(account, std::nullopt, [value](VoiceAccountPreferences& p) { p.warmth = value; });
        if (stored.warmth != value || stored.excludedSampleIDs.size() != 500)
            state.SkipWithError("the write lost a decision");
    }
}
BENCHMARK(BM_PreferencesWrite)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
