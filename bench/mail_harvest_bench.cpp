// Parsing a harvest of 2,000 sent messages with 50 KB bodies (a quarter of them carrying
// escaped framing), and unescaping one such body, as the style learner's largest read.
#include "mail/SentMailHarvest.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quorvane::MailBridge;

// With framed set, each line also carries the separator, the record end and the escape marker, so
// escapeSentRecordField has something to escape; plain bodies hold only the sentence.
QString body(int n, bool framed)
{
    QString text;
    text.reserve(50 * 1024);
    // Appending stops at 51,000 characters (51,200 less 200), which leaves part of the reserve for
    // the line that crosses the limit.
    while (text.size() < 50 * 1024 - 200) {
        text += QStringLiteral("Hello team, here is the weekly summary number %1. Thanks, Ann.\n").arg(n);
        if (framed)
            text += separator + u' ' + recordSep + u' ' + sentEscapeMarker;
    }
    return text;
}

QString harvest(int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        const QStringList fields = {QStringLiteral("<msg-%1@example.com>").arg(i), QStringLiteral("Summary %1").arg(i),
                                    QStringLiteral("a@example.com,b@example.com,"),
                                    QStringLiteral("Monday, 2 March 2026 at 10:00:00"), QStringLiteral("ACC-1"),
                                    QStringLiteral("Work"), QStringLiteral("Sent"), QString::number(1000 + i)};
        // Each field is escaped before the join, so the framing that splits records and fields
        // stays distinct from the same characters inside a body.
        QStringList escaped;
        for (const QString& f : fields)
            escaped << escapeSentRecordField(f);
        // The layout marker goes in unescaped after the eight metadata fields; sender and body
        // follow it. Bodies 0, 4, 8 and so on are framed, 500 of 2,000.
        escaped << sentLayoutEscaped << escapeSentRecordField(QStringLiteral("Ann <ann@example.com>"))
                << escapeSentRecordField(body(i, i % 4 == 0));
        out += escaped.join(separator) + recordSep;
    }
    return out;
}

void parseHarvest(benchmark::State& state)
{
    const QString answer = harvest(int(state.range(0)));
    for (auto _ : state) {
        auto messages = parseSentRecords(answer);
        benchmark::DoNotOptimize(messages);
    }
    // Counts the answer's size in memory, two bytes per UTF-16 unit.
    state.SetBytesProcessed(state.iterations() * answer.size() * qint64(sizeof(QChar)));
}
BENCHMARK(parseHarvest)->Arg(2000)->Unit(benchmark::kMillisecond);

void unescapeBody(benchmark::State& state)
{
    // Argument 0 gives a plain body, 1 a framed one.
    const QString escaped = escapeSentRecordField(body(1, state.range(0) != 0));
    for (auto _ : state) {
        auto text = unescapeSentRecordField(escaped);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * escaped.size() * qint64(sizeof(QChar)));
}
BENCHMARK(unescapeBody)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

