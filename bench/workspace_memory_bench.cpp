// The relationship memory over a full sample store: 2,000 (and 10,000) sent messages of
// 0.5–5 KB in English, German, French, Spanish, Japanese, Chinese and Korean, written with
// the real body codec. The reload (read, decode and tokenize every body) on a worker, the
// main thread's longest stall while it runs (1 ms heartbeat), the memory the index holds,
// and a top-12 search.
#include <benchmark/benchmark.h>

#include "MainThreadStalls.h"
#include "PageFaults.h"
#include "foundation/PoolTask.h"
#include "style/SampleStore.h"
#include "workspace/ConversationMemory.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

using quorvane::ConversationMemory;
using quorvane::SampleStore;

namespace {

// Sentences per language; a body strings them together up to its size.
const QList<QStringList>& languages()
{
    // Built on the first call and kept, so the returned reference and the sentence lists taken
    // from it stay valid for the whole run.
    static const QList<QStringList> all = {
        {QStringLiteral("Thanks for the update, I will look at the draft tomorrow morning."),
         QStringLiteral("Could you share the figures from last quarter before the board meeting?"),
         QStringLiteral("We should invite the design team to the offsite in Lisbon."),
         QStringLiteral("The invoice for the conference venue is attached; please approve it by Friday."),
         QStringLiteral("Let me know if Thursday works for the quarterly review, otherwise Monday afternoon.")},
        {QStringLiteral("Vielen Dank für die schnelle Rückmeldung zum Angebot."),
         QStringLiteral("Können wir die Besprechung auf Donnerstag verschieben?"),
         QStringLiteral("Die Rechnung für die Schulung liegt im Anhang.")},
        {QStringLiteral("Merci pour votre réponse rapide concernant le contrat."),
         QStringLiteral("Pouvons-nous décaler la réunion à jeudi après-midi ?"),
         QStringLiteral("Le budget du séminaire a été validé par la direction.")},
        {QStringLiteral("Gracias por el informe trimestral, lo reviso esta tarde."),
         QStringLiteral("¿Podemos mover la reunión con el cliente al viernes?")},
        {QStringLiteral("来週の会議の資料を送ります。ご確認ください。"),
         QStringLiteral("請求書の件、承知しました。金曜日までに対応します。")},
        {QStringLiteral("谢谢你的邮件，我们下周二开会讨论预算。"), QStringLiteral("合同已经签好了，请查收附件。")},
        {QStringLiteral("회의 일정을 목요일로 변경해도 될까요?"), QStringLiteral("예산 보고서를 첨부했습니다. 검토 부탁드립니다.")},
    };
    return all;
}

QString body(QRandomGenerator& random, int index)
{
    // The index picks the language in rotation, so a store holds the seven in nearly equal shares;
    // index 9 gives 9 % 7 = 2, French.
    const QStringList& sentences = languages()[index % languages().size()];
    // The target is 500 to 4,999 bytes, and the last sentence may carry the text past it.
    const qsizetype bytes = 500 + random.bounded(4500);
    QString text = QStringLiteral("Hi,\n\n");
    // Measures UTF-8 bytes, not characters: a Japanese or Korean character takes three bytes, so
    // those bodies have far fewer characters than an English one of the same size. Encoding the
    // whole text again on each pass is slow, but it happens while a store is filled, outside the
    // timed loops.
    while (text.toUtf8().size() < bytes) {
        text += sentences[random.bounded(sentences.size())];
        text += random.bounded(4) == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
        // About one sentence in nine is followed by a random number, which adds words that the few
        // fixed sentences would not give the index.
        if (random.bounded(9) == 0)
            text += QStringLiteral("Ref %1 ").arg(random.bounded(100000));
    }
    return text;
}

struct FilledStore {
    // Declared before the store so that the folder outlives it on destruction.
    QTemporaryDir dir;
    std::unique_ptr<SampleStore> store;

    explicit FilledStore(int count)
    {
        store = std::make_unique<SampleStore>(dir.filePath(QStringLiteral("samples")));
        // The fixed seed makes runs comparable, and the first 2,000 samples of the large store are
        // the same as those of the small one.
        QRandomGenerator random(7);
        // The day stays within 1 to 28, so the date exists in any month. For example, i = 13 gives
        // "2026-02-14 09:13".
        for (int i = 0; i < count; ++i)
            store->save(QStringLiteral("<sent-%1@mail.example>").arg(i), QStringLiteral("person%1@example.org").arg(i % 300),
                        QStringLiteral("topic %1").arg(i % 60), body(random, i),
                        QStringLiteral("2026-%1-%2 09:%3").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0'))
                            .arg(i % 60, 2, 10, QChar(u'0')),
                        QStringLiteral("Work"), QStringLiteral("Subject %1").arg(i),
                        QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B"), QStringLiteral("me@work.example"),
                        QStringLiteral("Sent Messages"), i);
        store->persist();
    }
};

// One store per size, kept across the benchmarks.
FilledStore& storeOf(int count)
{
    // Filling 10,000 samples is slow, so each size is built on first request and then shared. The
    // benchmarks must therefore leave the store's contents unchanged.
    static std::map<int, std::unique_ptr<FilledStore>> stores;
    // Indexing inserts a null pointer for a new size, which the test below takes as the sign to
    // build the store.
    auto& slot = stores[count];
    if (!slot)
        slot = std::make_unique<FilledStore>(count);
    return *slot;
}

// Returns 0 where the proc file cannot be opened or the field is absent, so on other systems the
// counter reads zero and the benchmark still runs.
qint64 statusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The field is given with its colon. A line "VmHWM:   51200 kB" is cut to "51200 kB", and
        // the part before the space gives 51200.
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

void BM_Reload(benchmark::State& state)
{
    const int count = int(state.range(0));
    FilledStore& filled = storeOf(count);
    // Lives outside the loop because each index is gone by the time the count is checked.
    qint64 documents = 0;
    for (auto _ : state) {
        // Each pass loads into a fresh index. Creating it, and freeing it after the reload, are
        // kept out of the measured time.
        state.PauseTiming();
        auto memory = std::make_unique<ConversationMemory>();
        state.ResumeTiming();
        memory->reload(*filled.store);
        state.PauseTiming();
        documents = memory->documentCount();
        memory.reset();
        state.ResumeTiming();
    }
    if (documents != count)
        state.SkipWithError("not every sample was indexed");
    state.counters["documents"] = double(documents);
    // This is the peak of the whole process, which never falls: it includes the sample stores and
    // whatever ran earlier, so run one size by itself to compare its memory.
    state.counters["peak_rss_mb"] = double(statusKb("VmHWM:")) / 1024.0;
    state.counters["page_fault_us"] = pageFaultMicros();
}
BENCHMARK(BM_Reload)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

QCoro::Task<> reloadOnPool(ConversationMemory* memory, SampleStore* store, bool* done)
{
    // The coroutine holds plain pointers, so the index, the store and the flag must outlive it.
    // The flag is set after the pool's work has finished, which makes it the signal that the index
    // can be read.
    co_await quorvane::runInPool([memory, store] { memory->reload(*store); });
    *done = true;
}

// The reload as the page starts it: on the pool, while the main thread serves a 1 ms timer.
void BM_ReloadHeartbeat(benchmark::State& state)
{
    FilledStore& filled = storeOf(int(state.range(0)));
    LongestStalls stalls;
    for (auto _ : state) {
        // Declared before the task, so it is destroyed after it.
        ConversationMemory memory;
        // Starts before the reload is handed over, so a stall caused by starting the work counts
        // too.
        quorvane::test::MainThreadProbe probe(std::chrono::milliseconds(1));
        bool done = false;
        QCoro::Task<> task = reloadOnPool(&memory, filled.store.get(), &done);
        // Running the event loop here lets the probe's timer tick while the worker reads; a plain
        // blocking wait would itself be the longest stall.
        quorvane::test::runEventLoopUntil([&] { return done; }, std::chrono::seconds(60));
        stalls.add(probe);
        if (memory.documentCount() != state.range(0))
            state.SkipWithError("not every sample was indexed");
    }
    stalls.reportAgainstOneFrame(state);
}
// Real time is reported because the work happens on a pool thread, and the main thread's processor
// time would leave it out.
BENCHMARK(BM_ReloadHeartbeat)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Search(benchmark::State& state)
{
    FilledStore& filled = storeOf(int(state.range(0)));
    ConversationMemory memory;
    // The index is loaded once before the loop, so the timing covers searches alone.
    memory.reload(*filled.store);
    const QStringList queries = {QStringLiteral("offsite design team"), QStringLiteral("invoice venue Friday"),
                                 QStringLiteral("Rechnung Schulung"), QStringLiteral("会議 資料"),
                                 QStringLiteral("quarterly review budget")};
    qsizetype i = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        // The queries take turns, so the result is an average over English, German and Japanese
        // searches.
        const ConversationMemory::Answer answer = memory.searchMatches(queries[i++ % queries.size()], 12);
        found += answer.matches.size();
        benchmark::DoNotOptimize(answer);
    }
    // Fails only if no search found anything; a single query without matches just lowers the
    // average below.
    if (found == 0)
        state.SkipWithError("nothing found");
    state.counters["matches_per_search"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Search)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Where a reload's time goes: reading and decoding every body, and tokenizing them.
void BM_ReadBodies(benchmark::State& state)
{
    FilledStore& filled = storeOf(int(state.range(0)));
    // The list is fetched before timing, so the loop measures reading and decoding the bodies.
    const QList<quorvane::StoredSample> samples = filled.store->allSamples();
    for (auto _ : state) {
        qsizetype chars = 0;
        // A body that cannot be read counts as empty and adds nothing to the sum.
        for (const quorvane::StoredSample& s : samples)
            chars += filled.store->body(s).value_or(QString()).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ReadBodies)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Tokenize(benchmark::State& state)
{
    FilledStore& filled = storeOf(int(state.range(0)));
    // The bodies are decoded up front, which leaves tokenizing as the work in the loop; set beside
    // BM_ReadBodies it shows which half of a reload dominates.
    QStringList bodies;
    for (const quorvane::StoredSample& s : filled.store->allSamples())
        bodies << filled.store->body(s).value_or(QString());
    for (auto _ : state) {
        qsizetype tokens = 0;
        for (const QString& b : bodies)
            tokens += ConversationMemory::tokenize(b).size();
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_Tokenize)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
