// The sample store at the size of a full re-index: 2,000 sent messages of about 2 KB each,
// spread over three accounts. Opening (recovery, validation that decodes every body, index
// decode), the per-account query that feeds prompts, the sender's account lookup, and the
// swap of a staged re-index into place.
#include <benchmark/benchmark.h>

#include "style/SampleStore.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

using quorvane::SampleStore;

namespace {

// The open and swap checks compare against this number, so fill must store exactly this many
// samples with distinct message ids.
constexpr int sampleCount = 2000;
// The first name is stored in mixed case and queried as "work-account", so the account query's
// check also relies on matching that ignores case.
const QStringList accounts{QStringLiteral("Work-Account"), QStringLiteral("home"), QStringLiteral("club")};
// Runs parallel to accounts: fill uses one index for both lists, so they must keep the same length
// and order.
const QStringList senders{QStringLiteral("Dana Ruiz <dana.ruiz@work.example>"), QStringLiteral("dana@home.example"),
                          QStringLiteral("\"Dana\" <secretary@club.example>")};

// Plain prose of about 2 KB, different for every message.
QString messageBody(QRandomGenerator& random)
{
    static const QStringList words = QStringLiteral(
        "thanks for the update I will look at the draft tomorrow morning and send my notes before the meeting "
        "could you share the figures from last quarter we should also invite the team from the other office "
        "let me know if Thursday works for you otherwise Friday afternoon is fine best regards and see you soon")
                                         .split(u' ');
    QString text;
    text.reserve(2200);
    // Stops at the first sentence end at or past 2,000 characters, which the account query's check
    // on body size relies on. A last sentence has at most 19 words of 9 letters with their
    // separators plus two line breaks, 192 characters, so 1,999 grows to 2,191 at most and stays
    // within the reserve.
    while (text.size() < 2000) {
        const int length = 6 + random.bounded(14);
        for (int i = 0; i < length; ++i) {
            QString word = words[random.bounded(words.size())];
            if (i == 0)
                word[0] = word[0].toUpper();
            text += word;
            text += i + 1 < length ? u' ' : u'.';
        }
        text += random.bounded(5) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    return text;
}

// The seed drives the text and is also part of the message ids, so two fills with different seeds
// share no id, while the same seed gives the same samples again.
void fill(SampleStore& store, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < sampleCount; ++i) {
        // Deals the accounts out in turn: of 2,000 samples the first two get 667 each and the
        // third 666.
        const int account = i % accounts.size();
        store.save(QStringLiteral("<msg-%1-%2@mail.example>").arg(seed).arg(i),
                   QStringLiteral("person%1@example.org").arg(i % 150), QStringLiteral("topic %1").arg(i % 40),
                   messageBody(random),
                   QStringLiteral("%1, %2 Mar 2025 10:%3:00 +0000")
                       .arg(QStringList{"Mon", "Tue", "Wed", "Thu", "Fri"}[i % 5])
                       .arg(1 + i % 28)
                       .arg(i % 60, 2, 10, QChar(u'0')),
                   QStringLiteral("Account %1").arg(account), QStringLiteral("Subject %1").arg(i),
                   accounts[account], senders[account], QStringLiteral("Sent"), i);
    }
}

// Member order matters: root is built from dir, and the store is destroyed before the temporary
// folder is removed.
struct FilledStore {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("samples"));
    std::unique_ptr<SampleStore> store;

    FilledStore()
    {
        store = std::make_unique<SampleStore>(root);
        fill(*store, 1);
        // BM_OpenStore opens a second store on this folder, so the samples must have been
        // persisted by then.
        store->persist();
    }
};

void BM_OpenStore(benchmark::State& state)
{
    FilledStore filled;
    for (auto _ : state) {
        SampleStore opened(filled.root);
        if (opened.allSamples().size() != sampleCount || opened.writesBlocked())
            state.SkipWithError("the store did not open with every sample");
    }
    // One open counts as 2,000 items, so the reported rate is samples per second.
    state.SetItemsProcessed(state.iterations() * sampleCount);
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);

void BM_SamplesForAccount(benchmark::State& state)
{
    FilledStore filled;
    for (auto _ : state) {
        const auto found = filled.store->samplesForAccount(QStringLiteral("work-account"), 9);
        // The size is tested first, so front() is not reached on an empty answer.
        if (found.size() != 9 || found.front().body.size() < 2000)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SamplesForAccount)->Unit(benchmark::kMicrosecond);

void BM_AccountIdentity(benchmark::State& state)
{
    FilledStore filled;
    for (auto _ : state) {
        // Differs from the stored sender in display name and letter case, yet must still lead to
        // the account "home".
        const auto identity = filled.store->accountIdentity(QStringLiteral("Dana <DANA@home.example>"));
        if (!identity || identity->id != QStringLiteral("home"))
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(identity);
    }
}
BENCHMARK(BM_AccountIdentity)->Unit(benchmark::kMicrosecond);

void BM_ReplaceContents(benchmark::State& state)
{
    FilledStore filled;
    // The filled store used seed 1, so starting at 2 and counting up gives each staged store ids
    // not seen before.
    quint32 seed = 2;
    for (auto _ : state) {
        state.PauseTiming();
        auto staging = filled.store->makeReplacementStore();
        fill(*staging, seed++);
        state.ResumeTiming();
        filled.store->replaceContents(*staging);
        state.PauseTiming();
        if (filled.store->allSamples().size() != sampleCount || filled.store->writesBlocked())
            state.SkipWithError("the swap did not take");
        state.ResumeTiming();
    }
}
// The count is fixed because the untimed fill costs far more than its share of the reported time
// shows, and the library would otherwise choose the count from timed work alone.
BENCHMARK(BM_ReplaceContents)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
