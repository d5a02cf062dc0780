// The text services at the sizes mail brings: a 2 KB body divided into words and sentences
// with its language recognised, a subject line divided into words, and the two hostile
// inputs known for patterns that run on received mail, which must end at their time limit.
#include <benchmark/benchmark.h>

#include "platform/text/TextAnalysis.h"

#include <cstdlib>

using namespace quorvane;

namespace {

QString mailBody()
{
    const QString paragraph = QStringLiteral(
        "Hi Anna,\n\nthanks for the notes from Tuesday's meeting. I went through the budget and the "
        "figures for the second quarter look right to me, apart from the travel costs, which seem "
        "about 10% higher than what we agreed on. Could you check them with Lars before Friday? "
        "If everything is fine, I'll send the summary to the whole team on Monday morning.\n\n"
        "Best regards,\nOla\n\n");
    QString body;
    while (body.size() < 2048)
        body += paragraph;
    return body.left(2048);
}

void BM_MailBodyWordsSentencesLanguage(benchmark::State& state)
{
    // CLD2 takes about 160 KB of scratch memory per call. A fresh heap gives it back to the
    // kernel after every call (glibc's trim threshold starts at 128 KB), which costs more than
    // the recognition; a running program has freed large buffers long before, and glibc has
    // raised its thresholds. Freeing one such buffer puts the benchmark in that state.
    void* volatile large = std::malloc(4 << 20);
    std::free(large);

    const QString body = mailBody();
    const QString subject = QStringLiteral("Re: Budget meeting notes and the travel costs for Q2 2025");
    qsizetype words = 0;
    for (auto _ : state) {
        const auto bodyWords = TextAnalysis::words(body);
        const auto sentences = TextAnalysis::sentences(body);
        const auto language = LanguageRecognizer::best(body);
        const auto subjectWords = TextAnalysis::words(subject);
        if (bodyWords.size() < 300 || sentences.size() < 10 || !language || language->code != u"en"_qs
            || subjectWords.size() != 11) {
            state.SkipWithError("unexpected division or language");
            break;
        }
        words = bodyWords.size();
        benchmark::DoNotOptimize(subjectWords);
    }
    state.counters["words"] = double(words);
    state.SetBytesProcessed(state.iterations() * body.size() * 2);
}
BENCHMARK(BM_MailBodyWordsSentencesLanguage)->Unit(benchmark::kMicrosecond);

void hostileSearch(benchmark::State& state, const QString& pattern, const QString& text)
{
    const IcuRegex regex(pattern);
    for (auto _ : state) {
        if (regex.search(text) != IcuRegex::Search::timedOut) {
            state.SkipWithError("the hostile input did not time out");
            break;
        }
    }
}

void BM_AttributionPatternOnQuoteMarkers(benchmark::State& state)
{
    hostileSearch(state, QStringLiteral("^(\\s*>\\s*)*[Oo]n .+?, (.+?) (?:<([^>]+)>)?\\s*wrote:\\s*$"),
                  u'\t' + QStringLiteral("> ").repeated(24));
}
BENCHMARK(BM_AttributionPatternOnQuoteMarkers)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddressPatternOnLetterRun(benchmark::State& state)
{
    hostileSearch(state, QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"), QString(40000, u'a'));
}
BENCHMARK(BM_AddressPatternOnLetterRun)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
