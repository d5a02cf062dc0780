// Personal-detail masking at the sizes a long mail thread reaches: a 100 KB prompt that
// names 100 people (greetings, running text, addresses), and an answer streamed in
// 10,000 small pieces through the stream restorer.
#include <benchmark/benchmark.h>

#include "providers/PersonalDetailMasker.h"

#include <QStringList>

using namespace quorvane;

namespace {

// Distinct, capitalised names that no tagger list holds: found through the greetings.
QString syntheticName(int i)
{
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // The first two varying letters count in base 26, so first names stay distinct for i below
    // 676; 30 gives "Kaeb Vockn".
    return QStringLiteral("Ka") + letters[i % 26] + letters[(i / 26) % 26] + QStringLiteral(" Vo")
        + letters[(i * 7) % 26] + letters[(i / 3) % 26] + QStringLiteral("n");
}

QString largePrompt(int names, qsizetype size)
{
    const QString filler = QStringLiteral(
        "The quarterly figures are attached; please look at the second table before Friday and "
        "tell me whether the totals match what we agreed on in the last meeting. ");
    QString text;
    int written = 0;
    // Only whole paragraphs are added, so the text can run past size. At about 537 characters
    // each, 100 KB takes some 190 paragraphs, enough to use all 100 names.
    while (text.size() < size) {
        const int i = written % names;
        const QString name = syntheticName(i);
        // One person appears in three forms: the full name, the first name alone and the
        // lower-cased first name in an address.
        text += QStringLiteral("Dear ") + name + QStringLiteral(",\n") + filler + name.section(u' ', 0, 0)
            + QStringLiteral(" wrote from ") + name.section(u' ', 0, 0).toLower()
            + QStringLiteral("@example.org yesterday. ") + filler + filler + QStringLiteral("\n\n");
        ++written;
    }
    return text;
}

void BM_MaskPromptWithHundredNames(benchmark::State& state)
{
    const QString prompt = largePrompt(100, 100 * 1024);
    const AIConversation conversation{{AIMessage::Role::user, prompt}};
    for (auto _ : state) {
        // A new masker per iteration keeps people found in one round from carrying over into the
        // next.
        PersonalDetailMasker masker;
        auto masked = masker.mask(QStringLiteral("You write replies to mail."), conversation);
        benchmark::DoNotOptimize(masked);
    }
    // QString holds UTF-16, hence two bytes per character.
    state.SetBytesProcessed(state.iterations() * prompt.size() * 2);
}
BENCHMARK(BM_MaskPromptWithHundredNames)->Unit(benchmark::kMillisecond);

void BM_RestoreTenThousandChunkStream(benchmark::State& state)
{
    auto masker = std::make_shared<PersonalDetailMasker>();
    QString prompt;
    for (int i = 0; i < 20; ++i)
        prompt += QStringLiteral("Hi ") + syntheticName(i) + QStringLiteral(",\n");
    // The result is dropped; the call is there to give the masker the names that restoring needs.
    masker->mask(QString(), {{AIMessage::Role::user, prompt}});

    QString answer;
    // Both numbers stay within 1 to 20, the count of greeted people: i = 7 gives 8 and 2.
    for (int i = 0; answer.size() < 80'000; ++i)
        answer += QStringLiteral("Thanks, [PERSON_%1] will send the figures to [PERSON_%2] today. ")
                      .arg(i % 20 + 1)
                      .arg((i * 3) % 20 + 1);
    QStringList pieces;
    // This comes to 8 characters, shorter than any placeholder, so each one is split across
    // pieces.
    const qsizetype pieceSize = answer.size() / 10'000;
    for (int i = 0; i < 10'000; ++i)
        pieces.append(answer.mid(i * pieceSize, i == 9'999 ? -1 : pieceSize));

    for (auto _ : state) {
        PersonalDetailMasker::StreamRestorer restorer(masker);
        qsizetype handedOn = 0;
        for (const QString& piece : std::as_const(pieces))
            handedOn += restorer.feed(piece).size();
        // Text still held back when the stream ends is restored here.
        handedOn += masker->restore(std::exchange(restorer.pending, QString())).size();
        benchmark::DoNotOptimize(handedOn);
    }
    state.SetItemsProcessed(state.iterations() * pieces.size());
}
BENCHMARK(BM_RestoreTenThousandChunkStream)->Unit(benchmark::kMillisecond);

} // namespace
