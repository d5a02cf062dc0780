// The key capture's hot paths: finding a key in 10 MB of copied text with the prefix present
// (prose with near-miss pieces, the key at the end), rejecting 1 MB without the prefix, and
// one clipboard poll when nothing changed.
#include <benchmark/benchmark.h>

#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/GroqKeyShape.h"

#include <QRandomGenerator>

#include <cstdlib>

using namespace quorvane;

namespace {

// Builds its inputs once before each timed loop and aborts the process on a wrong answer, so a
// fast but broken search or watcher can't yield a figure. The search cases share one text builder,
// and the key comes from a fixed seed, so runs are comparable. The poll case drives a real watcher
// through a fake clipboard and a scheduler that hands each next step back to the loop.
QString madeUpKey()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QRandomGenerator random(42);
    QString key = GroqKeyShape::prefix;
    for (int i = 0; i < 52; ++i)
        key.append(alphabet.at(int(random.bounded(quint32(alphabet.size())))));
    return key;
}

// Mail-like prose of about `bytes` characters; every 200th word a near miss ("gsk_short.").
QString prose(qsizetype bytes, bool withPrefix)
{
    static const QStringList words = {QStringLiteral("thanks"), QStringLiteral("for"), QStringLiteral("the"),
                                      QStringLiteral("revised"), QStringLiteral("schedule,"), QStringLiteral("we"),
                                      QStringLiteral("will"), QStringLiteral("confirm"), QStringLiteral("tomorrow.\n")};
    QString text;
    // A round adds at most 22 characters (11 for the near miss, 10 for the longest word, 1 space),
    // so the text ends at most 21 past `bytes` and the 64 spare ones prevent a reallocation.
    text.reserve(bytes + 64);
    int n = 0;
    while (text.size() < bytes) {
        if (withPrefix && ++n % 200 == 0)
            text.append(QStringLiteral("gsk_short. "));
        text.append(words.at(n % words.size()));
        text.append(QLatin1Char(' '));
    }
    return text;
}

void BM_FirstKeyIn10MBWithPrefix(benchmark::State& state)
{
    const QString key = madeUpKey();
    const QString text = prose(10 * 1000 * 1000, true) + QLatin1Char(' ') + key;
    for (auto _ : state) {
        const std::optional<QString> found = GroqKeyShape::firstGroqKey(text);
        // An empty optional is unequal to any string, so a missed key aborts as well as a wrong
        // one.
        if (found != key)
            std::abort();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FirstKeyIn10MBWithPrefix)->Unit(benchmark::kMillisecond);

void BM_NoPrefixIn1MB(benchmark::State& state)
{
    const QString text = prose(1000 * 1000, false);
    for (auto _ : state) {
        const std::optional<QString> found = GroqKeyShape::firstGroqKey(text);
        if (found)
            std::abort();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NoPrefixIn1MB)->Unit(benchmark::kMicrosecond);

class StillClipboard final : public ClipboardTextSource {
public:
    quint64 changeCount() const override { return 7; }
    std::optional<QString> plainText() const override
    {
        ++reads;
        return QStringLiteral("nothing");
    }
    // Mutable because plainText() is const. The count must be exactly 1 after start() and all the
    // ticks.
    mutable int reads = 0;
};

// Ticks that the benchmark fires itself.
class ManualScheduler final : public OnboardingScheduler {
public:
    void after(std::chrono::milliseconds, QObject*, std::function<void()> step) override { next = std::move(step); }
    std::function<void()> next;
};

void BM_PollWithoutChange(benchmark::State& state)
{
    auto clipboard = std::make_shared<StillClipboard>();
    auto scheduler = std::make_shared<ManualScheduler>();
    ClipboardKeyWatcher watcher(clipboard, scheduler);
    watcher.start();
    for (auto _ : state) {
        // Moved out before the call, because the tick stores its successor in the same `next` and
        // would otherwise overwrite the function that is running. Each round relies on the
        // previous tick having scheduled again.
        std::function<void()> tick = std::move(scheduler->next);
        tick();
    }
    if (clipboard->reads != 1)
        std::abort();
}
BENCHMARK(BM_PollWithoutChange)->Unit(benchmark::kNanosecond);

} // namespace
