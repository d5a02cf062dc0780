// The body codec on a 20 KB mail body (plain text with a quoted reply, as sent mail is):
// one encode, with its built-in read-back check, and one decode at the store's first
// capacity (64 KiB). And the word-class tagger on the words of a 60-character subject.
#include <benchmark/benchmark.h>

#include "platform/compression/Compression.h"
#include "platform/text/WordClassTagger.h"

#include <cstdlib>

using namespace quorvane;

namespace {

QByteArray mailBody(qsizetype size)
{
    const QByteArray paragraphs[] = {
        "Hi Marta,\n\nthanks for the notes from Tuesday. I went through the budget table again and the "
        "travel line still looks too high to me; could you check whether the March invoices were counted "
        "twice?\n",
        "The meeting with the supplier moved to Thursday at 10:00, same room. Please bring the signed "
        "contract and the delivery schedule so we can settle the open points before the end of the month.\n",
        "> On Monday, Jonas Berg <jonas.berg@example.org> wrote:\n> Here are the figures you asked for. "
        "The second quarter closed 4.2% under plan, mostly because of the delayed shipment.\n",
        "Grüße aus Oslo, og takk for sist! Vi ses på møtet i neste uke.\n",
    };
    QByteArray body;
    for (int i = 0; body.size() < size; ++i) {
        body += paragraphs[i % 4];
        body += "Item " + QByteArray::number(i * 37 % 1009) + ": " + QByteArray::number(i * 7919 % 100003) + "\n";
    }
    body.truncate(size);
    return body;
}

void BM_EncodeDecodeTwentyKilobyteBody(benchmark::State& state)
{
    const QByteArray body = mailBody(20 * 1024);
    qsizetype stored = 0;
    for (auto _ : state) {
        const QByteArray stream = Compression::encode(body);
        const Compression::Decoded back = Compression::decode(stream, 64 * 1024);
        if (back.status != Compression::DecodeStatus::complete || back.data != body)
            std::abort();
        stored = stream.size();
    }
    state.counters["stored_bytes"] = double(stored);
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_EncodeDecodeTwentyKilobyteBody)->Unit(benchmark::kMicrosecond);

void BM_TagSubjectWords(benchmark::State& state)
{
    // "Re: Rescheduled budget meetings for the Oslo office in March" as a word division gives it.
    const QStringList words = QStringLiteral("Re Rescheduled budget meetings for the Oslo office in March").split(u' ');
    WordClassTagger::warmUp();
    for (auto _ : state) {
        const QList<WordClassTagger::Tag> tags = WordClassTagger::tagWords(words);
        if (tags.size() != words.size() || tags[2].lemma != QLatin1StringView("budget")
            || tags[3].lemma != QLatin1StringView("meeting"))
            std::abort();
        benchmark::DoNotOptimize(tags);
    }
}
BENCHMARK(BM_TagSubjectWords)->Unit(benchmark::kMicrosecond);

} // namespace
