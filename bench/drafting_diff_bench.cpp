// The word comparison the draft-comparison popover computes when it opens and after edits:
// 800 + 800 tokens that share nothing (the whole table, no common run), and two 800-token
// texts with one change at the end (the long common walk). Goal: at most 16 ms each.
#include <benchmark/benchmark.h>

#include "drafting/InlineDiff.h"

#include <QStringList>

using namespace quorvane;

namespace {

// `count` tokens: words with a space after each, about as long as mail's.
QString words(int count, const QString& stem)
{
    static const char* const lengths[] = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff"};
    QStringList list;
    for (int i = 0; i < count / 2; ++i)
        list.append(stem + QString::fromLatin1(lengths[i % 6]) + QString::number(i));
    return list.join(u' ') + u' ';
}

void check(benchmark::State& state, const QList<DiffSegment>& segments, qsizetype expected)
{
    if (segments.size() != expected)
        state.SkipWithError("unexpected comparison");
}

void AllDifferent(benchmark::State& state)
{
    const QString original = words(800, QStringLiteral("old"));
    QString revised = words(800, QStringLiteral("new"));
    revised.replace(u' ', u'\n'); // no common separator either
    for (auto _ : state) {
        const QList<DiffSegment> segments = InlineDiff::compute(original, revised);
        check(state, segments, 2);
        benchmark::DoNotOptimize(segments);
    }
    state.counters["tokens_per_side"] = double(InlineDiff::tokenize(original).size());
}
BENCHMARK(AllDifferent)->Unit(benchmark::kMillisecond);

void SingleChangeAtTheEnd(benchmark::State& state)
{
    const QString original = words(800, QStringLiteral("w"));
    QString revised = original;
    revised.insert(revised.size() - 1, QStringLiteral("x"));
    for (auto _ : state) {
        const QList<DiffSegment> segments = InlineDiff::compute(original, revised);
        check(state, segments, 4);
        benchmark::DoNotOptimize(segments);
    }
    state.counters["tokens_per_side"] = double(InlineDiff::tokenize(original).size());
}
BENCHMARK(SingleChangeAtTheEnd)->Unit(benchmark::kMillisecond);

} // namespace
