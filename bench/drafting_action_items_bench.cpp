// Opening the action-item review: the drafts of a 100-line answer, half of whose lines carry a
// date phrase (parse, dates, de-duplication keys and fingerprints, one recogniser per call as
// the panel does it), and the date recogniser on one 120-character line.
#include <benchmark/benchmark.h>

#include "followups/ActionItems.h"
#include "platform/text/DatePhraseRecognizer.h"

#include <QTimeZone>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a 100-item answer and times turning it into drafts, with a recogniser made anew in each
// iteration, then times one long line on a recogniser made once. The reference time, the zone and
// the locale are fixed, so relative phrases resolve alike on every run. Each iteration compares
// its result with a known answer and ends the run with an error when it differs.
const QStringList kPlain = {
    u"Send the revised delivery schedule to the warehouse team"_s,
    u"Confirm whether the pallet count includes the Oslo returns"_s,
    u"Ask legal to review the liability clause before signing"_s,
    u"Update the forecast sheet with the March volumes"_s,
};
const QStringList kDated = {
    u"Call the bank tomorrow at 3pm about the credit line"_s,
    u"Book the meeting room for next Friday at 10:30"_s,
    u"Pay the invoice by March 14"_s,
    u"Share the draft with Dee in 3 days, before noon"_s,
    u"Send the signed contract on 2026-04-02"_s,
};

QString answer()
{
    QString text = u"Here are the action items from the message:\n\n"_s;
    for (int i = 0; i < 100; ++i) {
        // Even indices take a dated line and odd ones a plain line, while i / 2 walks each list in
        // turn: i = 9 gives 4 % 4, the first plain line, and i = 10 gives 5 % 5, the first dated
        // one.
        const QString line = i % 2 == 0 ? kDated[i / 2 % kDated.size()] : kPlain[i / 2 % kPlain.size()];
        // The running number keeps repeated sentences apart: items 1 and 11 share theirs, and
        // de-duplication could otherwise merge them.
        text += u"- "_s + line + u" (item "_s + QString::number(i + 1) + u")\n"_s;
    }
    return text;
}

const QTimeZone kZone("Europe/Berlin");
// A Monday. It uses kZone, which must stay defined above it, since globals of one source file are
// initialised in the order they are written.
const QDateTime kReference(QDate(2026, 3, 2), QTime(10, 0), kZone);

void BM_MakeDraftsOfAHundredLines(benchmark::State& state)
{
    const QString text = answer();
    const QLocale locale(u"en_US"_s);
    for (auto _ : state) {
        const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(locale, kZone);
        const QList<ActionItemDraft> drafts =
            ActionItemReviewBuilder::makeDrafts(text, kReference, locale, recognizer ? &*recognizer : nullptr);
        const auto dated = std::count_if(drafts.cbegin(), drafts.cend(), [](const ActionItemDraft& d) { return d.dueDate.has_value(); });
        // The 100 items and one more draft make 101; the opening line is the only other text in
        // the answer. Half the items are dated, hence 50.
        if (drafts.size() != 101 || dated != 50) {
            state.SkipWithError("wrong drafts");
            break;
        }
        benchmark::DoNotOptimize(drafts);
    }
}
BENCHMARK(BM_MakeDraftsOfAHundredLines)->Unit(benchmark::kMillisecond);

void BM_RecogniseOneLine(benchmark::State& state)
{
    const QString line =
        u"Please call Ana Silva at the Oslo office tomorrow at 3pm and confirm the pallet count for the late March shipment to Bergen."_s;
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), kZone);
    if (line.size() < 110 || !recognizer) {
        state.SkipWithError("no line or recogniser");
        return;
    }
    for (auto _ : state) {
        const QList<DatePhraseRecognizer::Match> found = recognizer->matches(line, kReference);
        // Tomorrow at 3pm, seen from 2 March, is 3 March 15:00. The line also says "late March",
        // which must not come back as a second match.
        if (found.size() != 1 || found.first().instant != QDateTime(QDate(2026, 3, 3), QTime(15, 0), kZone)) {
            state.SkipWithError("wrong phrase");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_RecogniseOneLine)->Unit(benchmark::kMicrosecond);

} // namespace
