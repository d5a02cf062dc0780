// Action items from an answer: the shown lines, the drafts and their fingerprints, which of
// them were exported per answer, and the exporter that never claims a save it did not make.

#include "followups/ActionItems.h"
#include "followups/CalendarExporter.h"
#include "foundation/Localization.h"
#include "platform/text/DatePhraseRecognizer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QTimeZone>

#include <functional>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Compares the whole returned list with the expected one, so a lost line, an extra blank line and
// a changed order fail alike.
TEST(ActionItemsTest, ShownLinesLoseTheirMarkersAndBlankLines)
{
    // One marker at most goes from a line: "--double" keeps its second dash. A hyphen needs no
    // space after it to count, but a number needs its dot, so "1 apple a day" and "2nd round" stay
    // whole while "12.  Ship" becomes "Ship". Digits of other scripts count too.
    const struct {
        QString text;
        // In source order. Empty text expects an empty list, not a list holding one empty string.
        QStringList lines;
    } cases[] = {
        {u"- Send the deck\n* Call Ann\n\u2022 Book the room\n1. Pay\n12.  Ship"_s, {u"Send the deck"_s, u"Call Ann"_s, u"Book the room"_s, u"Pay"_s, u"Ship"_s}},
        {u"1 apple a day\n2nd round"_s, {u"1 apple a day"_s, u"2nd round"_s}},
        {u"\n\n  \t \nonly this\n\n"_s, {u"only this"_s}},
        {u"\t- indented\t"_s, {u"indented"_s}},
        {u"a\r\nb\u2028c\u2029d\re\u0085f\x0bg\x0ch"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}},
        {u"--double"_s, {u"-double"_s}},
        {u"-\u00a0no-break space"_s, {u"no-break space"_s}},
        {u"\u0661\u0662. Arabic-Indic digits"_s, {u"Arabic-Indic digits"_s}},
        {u"<b>plain</b> & more"_s, {u"<b>plain</b> & more"_s}},
        {u""_s, {}},
    };
    // The input is streamed into the failure message because the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(ActionItemText::renderedLines(c.text), c.lines) << c.text.toStdString();
}

// The rows are lambdas that capture the set-up below by reference. They run inside this same test
// body, so the captured locals are still alive when each check is called.
TEST(ActionItemsTest, DraftsFingerprintsAndExportState)
{
    // One explicit zone goes into the reference time, the recognizer and the expected dates, so
    // the results don't depend on the machine's own zone.
    const QTimeZone zone("Europe/Berlin");
    const QDateTime reference(QDate(2026, 3, 2), QTime(10, 0), zone);
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    // Stops here when no recognizer could be made; the rows below dereference the optional without
    // a further check.
    ASSERT_TRUE(recognizer);
    // Reduces the drafts to their titles, which shows both which lines were merged as duplicates
    // and whose spelling survived: the first one's.
    const auto titles = [&](const QString& answer, const char* locale) {
        QStringList list;
        // Only the drafts' locale varies by call. The recognizer stays the en_US one, lent as a
        // raw pointer and still owned by the test.
        for (const ActionItemDraft& d : ActionItemReviewBuilder::makeDrafts(answer, reference, QLocale(QString::fromLatin1(locale)), &*recognizer))
            list.append(d.title);
        return list;
    };
    // A written-out digest rather than a second call to make: two calls would still agree with
    // each other after the hashing changed, while this constant would not.
    const QString abc = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s;
    // Two ids standing for two answers; the export state keeps its records apart by them.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    const struct {
        const char* name;
        // Returns void because the ASSERT macros need that. A failed ASSERT leaves only its own
        // row, and the loop goes on to the next one.
        std::function<void()> check;
    } rows[] = {
        {"no items", [&] { EXPECT_TRUE(titles(u"\n \t\n"_s, "en_US").isEmpty()); }},
        {"spacing and case", [&] { EXPECT_EQ(titles(u"- Call the bank\n- call  the  bank"_s, "en_US"), QStringList{u"Call the bank"_s}); }},
        {"accents", [&] { EXPECT_EQ(titles(u"Café order\nCafe order"_s, "en_US"), QStringList{u"Café order"_s}); }},
        {"Turkish dotted and dotless I",
         [&] {
             EXPECT_EQ(titles(u"Izmir trip\nizmir trip\nİzmir trip"_s, "en_US"), QStringList{u"Izmir trip"_s});
             EXPECT_EQ(titles(u"Izmir trip\nizmir trip\nİzmir trip"_s, "tr_TR"), (QStringList{u"Izmir trip"_s, u"izmir trip"_s}));
         }},
        {"fingerprint vector",
         [&] {
             EXPECT_EQ(ActionItemFingerprint::make(u"  ABC "_s), abc);
             EXPECT_EQ(ActionItemFingerprint::make(u"abc"_s), abc);
             // Both sides come down to "call zoe today": the run of spaces and the tab each count
             // as one space, and the accent and the capitals are dropped.
             EXPECT_EQ(ActionItemFingerprint::make(u"Call   Zoë\ttoday"_s), ActionItemFingerprint::make(u"call zoe today"_s));
         }},
        {"new-draft defaults",
         [&] {
             const QList<ActionItemDraft> drafts = ActionItemReviewBuilder::makeDrafts(
                 u"Action items:\n- Pay\n- Call Ann tomorrow at 3pm"_s, reference, QLocale(u"en_US"_s), &*recognizer);
             // The heading "Action items:" is a line like the others and becomes a draft, which
             // makes three. The size must hold before the indexing below.
             ASSERT_EQ(drafts.size(), 3);
             for (const ActionItemDraft& d : drafts) {
                 EXPECT_TRUE(d.isSelected);
                 EXPECT_TRUE(d.owner.isEmpty());
                 EXPECT_EQ(d.destination, ActionItemDestination::reminders);
                 EXPECT_EQ(d.sourceFingerprint, ActionItemFingerprint::make(d.title));
                 EXPECT_FALSE(d.id.isNull());
             }
             EXPECT_FALSE(drafts[0].dueDate);
             EXPECT_FALSE(drafts[1].dueDate);
             ASSERT_TRUE(drafts[2].dueDate);
             // "Tomorrow" counts from the reference, 2 March 2026, so the result is 3 March at
             // 15:00 in Berlin.
             EXPECT_EQ(*drafts[2].dueDate, QDateTime(QDate(2026, 3, 3), QTime(15, 0), zone));
             EXPECT_NE(drafts[0].id, drafts[1].id);
         }},
        {"an edited title keeps its fingerprint",
         [&] {
             // Without a recognizer the drafts are still made, so rows that don't concern dates
             // pass nullptr.
             QList<ActionItemDraft> drafts = ActionItemReviewBuilder::makeDrafts(u"- Pay"_s, reference, QLocale(u"en_US"_s), nullptr);
             drafts[0].title = u"Pay the rent"_s;
             ActionItemExportState state;
             state.markCommitted(drafts[0], first);
             // The new drafts come from another call, with another marker and other case, yet the
             // item counts as exported. The match rests on the fingerprint taken from "Pay";
             // matching by the edited title would offer the item for export again.
             EXPECT_TRUE(state.pendingItems(ActionItemReviewBuilder::makeDrafts(u"* pay"_s, reference, QLocale(u"en_US"_s), nullptr), first).isEmpty());
         }},
        {"begin twice, finish another",
         [&] {
             ActionItemExportState state;
             EXPECT_TRUE(state.canDismissReview());
             EXPECT_TRUE(state.beginExport(first));
             EXPECT_FALSE(state.beginExport(first));
             // One export at a time for the whole state, not one per answer: a different id is
             // refused as well while the first runs.
             EXPECT_FALSE(state.beginExport(second));
             // Finishing an id that isn't the running one changes nothing, so a stray finish can't
             // unlock the review during another export.
             state.finishExport(second);
             EXPECT_TRUE(state.isExporting());
             EXPECT_FALSE(state.canDismissReview());
             state.finishExport(first);
             EXPECT_FALSE(state.isExporting());
             EXPECT_TRUE(state.canDismissReview());
         }},
        {"pending per generation, selection aside",
         [&] {
             QList<ActionItemDraft> drafts = ActionItemReviewBuilder::makeDrafts(u"- A\n- B"_s, reference, QLocale(u"en_US"_s), nullptr);
             drafts[1].isSelected = false;
             ActionItemExportState state;
             state.markCommitted(drafts[0], first);
             // B is unselected and still pending. Pending means not yet committed for this answer;
             // leaving out unselected drafts is not done here.
             EXPECT_EQ(state.pendingItems(drafts, first), QList<ActionItemDraft>{drafts[1]});
             EXPECT_EQ(state.pendingItems(drafts, second), drafts);
             EXPECT_EQ(state.committedCount(first), 1);
             EXPECT_EQ(state.committedCount(second), 0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

// Both the recognizer and the drafts get an English locale, so the German, French and Spanish
// phrases must be read by the language of the answer itself.
TEST(ActionItemsTest, DatesInTheAnswersOwnLanguageUnderAnEnglishLocale)
{
    // 2 March 2026, a Monday, 10:00 in Berlin; the user's locale is English.
    const QTimeZone zone("Europe/Berlin");
    const QDateTime reference(QDate(2026, 3, 2), QTime(10, 0), zone);
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    ASSERT_TRUE(recognizer);
    // Wrapped in an optional so that it compares directly with dueDate: at(4, 10, 30) is 4 March
    // 2026, 10:30 in Berlin.
    const auto at = [&](int day, int hour, int minute = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(2026, 3, day), QTime(hour, minute), zone));
    };
    const struct {
        const char* name;
        QString answer;
        // One entry per line, the heading's nullopt included. Weekdays resolve forward from Monday
        // the 2nd, Thursday to the 5th and Friday to the 6th, and a day without a time gets 9:00.
        QList<std::optional<QDateTime>> dates;
    } cases[] = {
        {"German",
         u"Aufgaben aus der Nachricht:\n- Anna am 4. März um 10:00 anrufen\n- Die Rechnung bis Freitag, 6. März bezahlen\n"
         u"- Den Bericht am Donnerstag um 15 Uhr an das Team schicken"_s,
         {std::nullopt, at(4, 10), at(6, 9), at(5, 15)}},
        {"French",
         u"Actions à mener :\n- Appeler Marie le 4 mars à 10h30\n- Payer la facture avant vendredi\n"
         u"- Envoyer le rapport à l'équipe jeudi à 15h"_s,
         {std::nullopt, at(4, 10, 30), at(6, 9), at(5, 15)}},
        {"Spanish",
         u"Tareas pendientes del mensaje:\n- Llamar a Juan el 4 de marzo a las 10:00\n- Pagar la factura antes del viernes\n"
         u"- Enviar el informe al equipo el jueves a las 15:00"_s,
         {std::nullopt, at(4, 10), at(6, 9), at(5, 15)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ActionItemDraft> drafts =
            ActionItemReviewBuilder::makeDrafts(c.answer, reference, QLocale(u"en_US"_s), &*recognizer);
        ASSERT_EQ(drafts.size(), c.dates.size());
        for (qsizetype i = 0; i < drafts.size(); ++i)
            EXPECT_EQ(drafts[i].dueDate, c.dates[i]) << drafts[i].title.toStdString();
    }
}

// A phrase that is understood only in part must give no date, rather than a wrong one built from
// the part that was read.
TEST(ActionItemsTest, ALineWhoseDateCannotBeReadGetsNone)
{
    const QTimeZone zone("Europe/Berlin");
    const QDateTime reference(QDate(2026, 3, 2), QTime(10, 0), zone);
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    ASSERT_TRUE(recognizer);
    const struct {
        const char* name;
        QString line;
        // With the reference at 10:00, "at 9:00" gives nothing, neither a past date nor
        // tomorrow's, while "at 11:00" gives today.
        std::optional<QDateTime> date;
    } cases[] = {
        // Austrian German's January is no name the reader knows: not today at 11:00.
        {"unknown month name", u"- Call Anna on 4. Jänner at 11:00"_s, std::nullopt},
        {"a time that has passed today", u"- Call Anna at 9:00"_s, std::nullopt},
        {"a time still ahead today", u"- Call Anna at 11:00"_s, QDateTime(QDate(2026, 3, 2), QTime(11, 0), zone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ActionItemDraft> drafts =
            ActionItemReviewBuilder::makeDrafts(c.line, reference, QLocale(u"en_US"_s), &*recognizer);
        ASSERT_EQ(drafts.size(), 1);
        EXPECT_EQ(drafts[0].dueDate, c.date);
    }
}

TEST(ActionItemsTest, TheUnavailableExporterFailsEveryExport)
{
    // Must come before the exports, because the error's text is compared with its translation.
    installTranslations();
    UnavailableCalendarExporter exporter;
    // Awaits the export as a caller does; it must end in the error, never in a result.
    const auto expectNoCalendar = [](auto task) {
        // Stays false when the export returns a result, throws a CalendarError of another kind or
        // hasn't finished, so each of these fails the check.
        bool failedAsExpected = false;
        // The coroutine reaches the flag through this closure's captures, so the closure is a
        // named local that outlives the task.
        auto awaiting = [&](auto export_) -> QCoro::Task<> {
            try {
                (void)co_await std::move(export_);
            } catch (const CalendarError& error) {
                // The last comparison is needed because the one before it would also pass if both
                // sides fell back to the bare key.
                failedAsExpected = error.kind() == CalendarError::Case::noDefaultCalendar
                    && error.localizedDescription() == quorvane::tr("calendar.error.noDefaultCalendar")
                    && error.localizedDescription() != u"calendar.error.noDefaultCalendar"_s;
            }
        };
        QCoro::Task<> checking = awaiting(std::move(task));
        // Gives a continuation queued on the event loop its chance to run before the flag is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(failedAsExpected);
    };
    expectNoCalendar(exporter.exportTasks({u"Call Ann"_s}, std::nullopt));
    CalendarEvent event;
    event.title = u"Review"_s;
    expectNoCalendar(exporter.exportEvent(event));
    // Until another is installed, the process's exporter is this one.
    expectNoCalendar(CalendarExporter::shared()->exportTasks({u"Call Ann"_s}, std::nullopt));
}

} // namespace
