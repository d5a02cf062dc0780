// Keyword expansion's text checks on a long thread: the anchors of a 200 KB quoted original
// with the validation of a 2 KB answer, and the quote split and span of a 200 KB body.
#include "mail/ComposeTextModel.h"
#include "mail/KeywordExpansionValidator.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace quorvane;

namespace {

// A realistic reply thread: quoted levels with dates, times, prices, links and addresses.
QString quotedThread(qsizetype size)
{
    QString out;
    for (int i = 0; out.size() < size; ++i) {
        out += QStringLiteral("On Mon, %1 Mar 2024 at 10:%2, Ana Weber <ana.weber%3@northwind.example> wrote:\n")
                   .arg(1 + i % 28).arg(10 + i % 50).arg(i % 7);
        out += QStringLiteral("> The quarterly budget review moved to room 4.%1; the catering quote is EUR 1,%2.50\n")
                   .arg(i % 9).arg(100 + i % 800);
        out += QStringLiteral("> and the slides are at https://files.northwind.example/q%1/review-deck.pdf for now.\n")
                   .arg(i % 4);
        out += QStringLiteral("> Please confirm whether Thursday still works for you and the team — thanks!\n>\n");
    }
    return out.left(size);
}

QString answer()
{
    QString out = QStringLiteral("Hi Ana,\n\n");
    while (out.size() < 2000)
        out += QStringLiteral("Thursday works for the whole team, and room 4.3 at 10:15 is fine with us. ");
    return out;
}

void ValidateAgainstLongThread(benchmark::State& state)
{
    // Facts only at the very end must still be found: no search may stop early on a long thread.
    const QString quote = quotedThread(200 * 1024)
                          + QStringLiteral("\n> zoe.final@northwind.example, https://northwind.example/final, 987654");
    const QStringList all = VeskCompose::originalMessageAnchors(std::nullopt, quote);
    for (const char* tail : {"zoe.final@northwind.example", "https://northwind.example/final", "987654"}) {
        if (!all.contains(QLatin1String(tail)))
            throw std::logic_error("an anchor at the end of the thread was missed");
    }
    const QString expansion = answer();
    const QString keywords = QStringLiteral("thu ok, whole team, room fine");
    for (auto _ : state) {
        const QStringList anchors = VeskCompose::originalMessageAnchors(std::nullopt, quote);
        const auto verdict = KeywordExpansionValidator::validate(keywords, expansion, anchors);
        if (!verdict.isAccepted() && verdict.reason() != KeywordExpansionValidator::Reason::excessiveLength)
            throw std::logic_error("the answer should pass the fact checks");
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(ValidateAgainstLongThread)->Unit(benchmark::kMillisecond);

void SplitLongBody(benchmark::State& state)
{
    const QString keywords = QStringLiteral("thu ok, whole team\n\n");
    // Keywords, then a long run of ordinary lines before the first quote boundary: the worst
    // case reads every line.
    QString body = keywords;
    while (body.size() < 100 * 1024)
        body += QStringLiteral("A line the user wrote above the quote, with 3 numbers: 4, 5.\n");
    body += quotedThread(100 * 1024);
    for (auto _ : state) {
        const auto span = VeskCompose::replaceableSpan(body, QStringLiteral("-- \nAna"));
        if (span.replaceable.size() + span.preserved.size() != body.size() || span.preserved.isEmpty())
            throw std::logic_error("the span must cover the body");
        benchmark::DoNotOptimize(span);
    }
}
BENCHMARK(SplitLongBody)->Unit(benchmark::kMillisecond);

} // namespace
