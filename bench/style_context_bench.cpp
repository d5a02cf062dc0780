// The style block of a styled reply over a 2,000-sample store of one account: a recipient
// with 50 samples, a topic with 30, 40 exclusions and 3 pinned samples, 5 examples.
// Warm account-scope call (budget 5 ms), the first call after the exclusions changed, the
// call with every derived profile forgotten (the account-wide profile included, so above
// what a call cost when recipient and topic profiles were measured afresh every time), and
// the global-scope call.
#include <benchmark/benchmark.h>

#include "style/StyleIndexer.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using namespace quorvane;

// complete() spells this total out as n=2000, and the fixture indexes ids up to 1501, so a change
// here has to be carried through to both.
constexpr int messageCount = 2000;
const QString recipient = QStringLiteral("ann@example.org");
const QString subject = QStringLiteral("Re: Budget review");

// Sentences of 6 to 19 words are added until the text reaches a target of 300 to 1,799 characters.
// The length is checked only between sentences, so a body can overshoot by most of one.
QString messageBody(QRandomGenerator& random, int i)
{
    static const QStringList words = QStringLiteral(
        "thanks for the update I will look at the draft tomorrow morning and send my notes before the meeting "
        "could you share the figures from last quarter we should also invite the team from the other office "
        "let me know if Thursday works for you otherwise Friday afternoon is fine see you soon")
                                         .split(u' ');
    QString text = QStringLiteral("Hi Ann,\n\n");
    const int target = 300 + random.bounded(1500);
    while (text.size() < target) {
        const int length = 6 + random.bounded(14);
        for (int w = 0; w < length; ++w) {
            text += words[random.bounded(words.size())];
            text += w + 1 < length ? u' ' : (random.bounded(4) == 0 ? u'?' : u'.');
        }
        text += random.bounded(5) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    // The ticket number makes each body differ from the others, whatever the random words were.
    text += QStringLiteral("\n\nTicket %1 follows.\n\nBest regards,\nDana").arg(i);
    if (i % 3 == 0)
        text += QStringLiteral("\n\nOn Monday, Ann wrote:\n> an earlier message\n> quoted in full");
    return text;
}

// Members are initialised in this order: dir must exist before the two paths taken from it. They
// are destroyed in reverse, so the indexer goes before the preferences it was given, and the
// directory goes last.
struct Fixture {
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("Quorvane"));
    VoicePreferencesStore prefs{dir.filePath(QStringLiteral("voice_preferences.json"))};
    std::unique_ptr<StyleIndexer> indexer;
    QStringList ids;
    QString topic;

    Fixture()
    {
        // The topic key is derived from the subject by the indexer's own function, and contextFor
        // later gets that same subject, so the saved samples and the question can meet on one key.
        topic = StyleIndexer::subjectTopic(subject);
        StyleGenerationSnapshot learned;
        {
            // The writer lives only in this block. The indexer that gets measured is built
            // afterwards from the files left in the data directory.
            StyleIndexer writer(prefs, {.dataDirectory = data});
            QRandomGenerator random(5);
            for (int i = 0; i < messageCount; ++i) {
                // Every 40th message goes to the recipient: 0, 40, up to 1960, which makes 50.
                const QString to = i % 40 == 0 ? recipient : QStringLiteral("person%1@example.org").arg(i % 300);
                // Messages 1, 67, 133 and so on up to 1915 carry the topic, 30 in all. Without the
                // bound, 1981 would be the 31st.
                const QString key = i % 66 == 1 && i < 1980 ? topic : QStringLiteral("topic %1").arg(i % 500);
                const QString body = messageBody(random, i);
                // Months run from 01 to 12 and days from 01 to 28, so each date exists in its
                // month: message 35 gets 2025-12-08.
                writer.store().save(QStringLiteral("<m%1@x>").arg(i), to, key, body,
                                    QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')),
                                    QStringLiteral("Work"), std::nullopt, QStringLiteral("work"));
                // Preferences name samples by this hash, not by message id. ids[i] belongs to
                // message i, which the pinned and excluded picks below rely on.
                ids.append(SampleStore::hash(QStringLiteral("<m%1@x>").arg(i)));
                const StyleProfile one = StyleTokenizer::extract(body);
                learned.global.merge(one);
                learned.recipients[to].merge(one);
                learned.topics[key].merge(one);
                learned.accounts[QStringLiteral("work")].merge(one);
            }
            writer.store().persist();
            learned.indexedAt = QDateTime::currentDateTimeUtc();
            learned.accountScopeVersion = StyleIndexer::trustedAccountScopeVersion;
            writer.writeEmbeddedGeneration(learned, writer.store().root());
        }
        // The key has to equal the account id that the samples were saved with and that
        // accountContext() passes.
        prefs.update(QStringLiteral("work"), std::nullopt, [&](VoiceAccountPreferences& p) {
            p.brevity = 1;
            p.exemplarSampleIDs = {ids[7], ids[80], ids[1201]};
            // This picks 3, 40, 77 up to 1446 and misses the three pinned samples. It takes sample
            // 40 from the recipient and sample 595 from the topic, so exclusions also touch those
            // two narrower groups.
            for (int i = 0; i < 40; ++i)
                p.excludedSampleIDs.append(ids[i * 37 + 3]);
        });
        indexer = std::make_unique<StyleIndexer>(prefs, StyleIndexer::Options{.dataDirectory = data});
    }

    QString accountContext() const
    {
        return indexer->contextFor(recipient, subject, QStringLiteral("Work"), QStringLiteral("work"), true, 120, 5);
    }
};

// The fixture is built on the first call, which each benchmark makes before its timed loop. The
// benchmarks share it, so a change one of them makes to the preferences stays for those that run
// later.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The global text has to count all 2,000 samples despite the exclusions, while the account text
// leaves its count open. Finding example 5 but no example 6 pins the number of examples to exactly
// five.
bool complete(const QString& context, bool accountScope)
{
    return context.contains(accountScope ? QStringLiteral("(account Work, exclusions applied, n=")
                                         : QStringLiteral("(global, n=2000)"))
           && context.contains(QStringLiteral("(recipient ann@example.org, n=")) && context.contains(QStringLiteral("(topic "))
           && context.contains(QStringLiteral("--- style example 5 ")) && !context.contains(QStringLiteral("--- style example 6 "));
}

void BM_AccountContextWarm(benchmark::State& state)
{
    Fixture& f = fixture();
    // This untimed call does the first measuring, and its text is the reference that each timed
    // call must reproduce exactly.
    const QString first = f.accountContext();
    if (!complete(first, true))
        state.SkipWithError("the block lacks a piece");
    for (auto _ : state) {
        if (f.accountContext() != first)
            state.SkipWithError("a warm call answered differently");
    }
}
BENCHMARK(BM_AccountContextWarm)->Unit(benchmark::kMillisecond);

void BM_AccountContextAfterExclusionChange(benchmark::State& state)
{
    Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Samples 1500 and 1501 take turns, so each iteration excludes a different one than the
        // iteration before while the list keeps its length. Both lie above 1446, so the fixture's
        // own 40 exclusions are untouched by the removals.
        const QString toggled = f.ids[1500 + (round++ % 2)];
        f.prefs.update(QStringLiteral("work"), std::nullopt, [&](VoiceAccountPreferences& p) {
            p.excludedSampleIDs.removeAll(f.ids[1500]);
            p.excludedSampleIDs.removeAll(f.ids[1501]);
            p.excludedSampleIDs.append(toggled);
        });
        state.ResumeTiming();
        if (!complete(f.accountContext(), true))
            state.SkipWithError("the block lacks a piece");
    }
}
BENCHMARK(BM_AccountContextAfterExclusionChange)->Unit(benchmark::kMillisecond);

void BM_AccountContextNothingCached(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Clearing is part of the measured time and has to be repeated, because the call that
        // follows fills the caches again.
        f.indexer->clearDerivedProfileCaches();
        if (!complete(f.accountContext(), true))
            state.SkipWithError("the block lacks a piece");
    }
}
BENCHMARK(BM_AccountContextNothingCached)->Unit(benchmark::kMillisecond);

void BM_GlobalContext(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const QString context = f.indexer->contextFor(recipient, subject, std::nullopt, std::nullopt, false, 120, 5);
        if (!complete(context, false))
            state.SkipWithError("the block lacks a piece");
    }
}
BENCHMARK(BM_GlobalContext)->Unit(benchmark::kMillisecond);

} // namespace
