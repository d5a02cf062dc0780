// The learned style of 2,000 sent messages (all mail, 300 recipients, 500 topics, 3 accounts,
// phrase maps as the tokenizer leaves them, uncapped): writing the generation with its two
// read-backs, and constructing the indexer over a 2,000-sample store and that generation, as
// every launch does (budget 150 ms).
#include <benchmark/benchmark.h>

#include "style/StyleIndexer.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace quorvane;

constexpr int messageCount = 2000;

// Bodies grow sentence by sentence to at least 1,500 characters before the closing lines are
// added. The caller owns the generator, so each body depends on the ones drawn before it.
QString messageBody(QRandomGenerator& random, int i)
{
    static const QStringList words = QStringLiteral(
        "thanks for the update I will look at the draft tomorrow morning and send my notes before the meeting "
        "could you share the figures from last quarter we should also invite the team from the other office "
        "let me know if Thursday works for you otherwise Friday afternoon is fine see you soon")
                                         .split(u' ');
    QString text = QStringLiteral("Hi Sam,\n\n");
    while (text.size() < 1500) {
        const int length = 6 + random.bounded(14);
        for (int w = 0; w < length; ++w) {
            text += words[random.bounded(words.size())];
            text += w + 1 < length ? u' ' : (random.bounded(4) == 0 ? u'?' : u'.');
        }
        text += random.bounded(5) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    // A few words of its own, so the phrase maps grow as they do over real mail.
    text += QStringLiteral("\n\nProject code-%1 and ticket %2 follow.\n\nBest regards,\nDana").arg(i).arg(i * 7);
    return text;
}

// Each message is measured once and merged into four profiles. The remainders spread 2,000
// messages unevenly: persons 0 to 199 get seven and the other hundred get six, each topic gets
// four, and the accounts get 667, 667 and 666.
StyleGenerationSnapshot learnedSnapshot()
{
    QRandomGenerator random(7);
    StyleGenerationSnapshot s;
    for (int i = 0; i < messageCount; ++i) {
        const StyleProfile one = StyleTokenizer::extract(messageBody(random, i));
        s.global.merge(one);
        s.recipients[QStringLiteral("person%1@example.org").arg(i % 300)].merge(one);
        s.topics[QStringLiteral("topic %1").arg(i % 500)].merge(one);
        s.accounts[QStringLiteral("account-%1").arg(i % 3)].merge(one);
    }
    s.indexedAt = QDateTime::currentDateTimeUtc();
    s.learnedSignature = QStringLiteral("Best regards,\nDana");
    s.accountScopeVersion = 2;
    return s;
}

// The snapshot is learned while the fixture is being built, so its tokenising stays out of both
// benchmarks' timings. dir comes first because the two paths are taken from it.
struct Fixture {
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("Quorvane"));
    VoicePreferencesStore prefs{dir.filePath(QStringLiteral("voice_preferences.json"))};
    StyleGenerationSnapshot snapshot = learnedSnapshot();
};

// Both benchmarks work in the same data directory, so the second can find files that the first has
// left there.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Each iteration writes the same snapshot over the previous generation. The indexer is constructed
// once beforehand, so its loading is not counted.
void BM_WriteEmbeddedGeneration(benchmark::State& state)
{
    Fixture& f = fixture();
    StyleIndexer indexer(f.prefs, {.dataDirectory = f.data});
    qint64 bytes = 0;
    for (auto _ : state) {
        indexer.writeEmbeddedGeneration(f.snapshot, indexer.store().root());
        state.PauseTiming();
        const QString folder = indexer.store().root() + QStringLiteral("/style-generation");
        // This further read is only the benchmark's own check and runs with the clock stopped,
        // unlike the read-backs that belong to the write itself.
        if (indexer.readStyleGeneration(folder) != f.snapshot)
            state.SkipWithError("the generation did not read back equal");
        // Starting again from zero makes the counter the size of the last generation written, not
        // a sum over all iterations.
        bytes = 0;
        for (const QFileInfo& info : QDir(folder + QStringLiteral("/profiles")).entryInfoList(QDir::Files))
            bytes += info.size();
        state.ResumeTiming();
    }
    state.counters["profile_bytes"] = double(bytes);
}
BENCHMARK(BM_WriteEmbeddedGeneration)->Unit(benchmark::kMillisecond);

void BM_ConstructIndexer(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count. The
    // samples are then saved again under the same message ids, and the check below still expects
    // exactly 2,000.
    Fixture& f = fixture();
    {
        StyleIndexer writer(f.prefs, {.dataDirectory = f.data});
        QRandomGenerator random(11);
        for (int i = 0; i < messageCount; ++i)
            writer.store().save(QStringLiteral("<m%1@x>").arg(i), QStringLiteral("person%1@example.org").arg(i % 300),
                                QStringLiteral("topic %1").arg(i % 500), messageBody(random, i),
                                QStringLiteral("2025-03-%1").arg(1 + i % 28), QStringLiteral("Account %1").arg(i % 3));
        writer.store().persist();
        // Writing the generation here lets this benchmark run alone through a filter, without the
        // write benchmark before it.
        writer.writeEmbeddedGeneration(f.snapshot, writer.store().root());
    }
    for (auto _ : state) {
        auto indexer = std::make_unique<StyleIndexer>(f.prefs, StyleIndexer::Options{.dataDirectory = f.data});
        // Freeing is not loading (the shared indexer lives as long as the process).
        state.PauseTiming();
        // An indexer that skipped a damaged or missing file would look fast, so recipients,
        // samples and the read state all have to show a full load: 300 persons come from i % 300.
        if (indexer->perRecipient().size() != 300 || indexer->readState().voiceContextReadsBlocked
            || indexer->store().allSamples().size() != messageCount)
            state.SkipWithError("the indexer did not load everything");
        indexer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructIndexer)->Unit(benchmark::kMillisecond);

} // namespace
