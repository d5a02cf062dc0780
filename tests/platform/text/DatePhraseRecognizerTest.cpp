/*
 * Gives the date recogniser lines of text with a locale, a time zone and a fixed reference time,
 * and compares the instants it finds with expected wall-clock times. The large table goes through
 * a helper that builds a recogniser for each case and reports the last match as text, with an
 * empty string for no match. The other tests call the recogniser directly, to pass language hints
 * or to check where in the line a match lies. The last test covers the step from a date and time
 * in a zone to an instant, including daylight-saving changes. No case depends on the current date.
 */
#include "platform/text/DatePhraseRecognizer.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Local wall time of the last phrase in `line`, as "yyyy-MM-dd HH:mm", or "" when none.
QString lastPhrase(const char* zone, const char* locale, QDateTime referenceLocal, const QString& line)
{
    // The reference's date and time are read as wall time in this zone; whatever zone the
    // QDateTime itself carries is ignored.
    const QTimeZone tz(zone);
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(QString::fromLatin1(locale)), tz);
    // A visible marker, so that a missing recogniser also fails the cases that expect an empty
    // string.
    if (!recognizer)
        return u"(no recogniser)"_s;
    const QList<DatePhraseRecognizer::Match> found =
        recognizer->matches(line, QDateTime(referenceLocal.date(), referenceLocal.time(), tz));
    if (found.isEmpty())
        return {};
    // The instant is turned back into the case's zone before formatting, so the result does not
    // depend on the zone of the machine.
    return found.last().instant.toTimeZone(tz).toString(u"yyyy-MM-dd HH:mm"_s);
}

// The default of 10:00 matters to the bare times: "at 3" then means 15:00, since 03:00 has passed,
// while the case that starts at 01:00 expects 03:00.
QDateTime at(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

TEST(DatePhraseRecognizer, ReadsRelativeAndWrittenDatesInTheUsersZoneAndLocale)
{
    // 2 March 2026 is a Monday.
    const QDateTime monday = at(2026, 3, 2);
    // A date without a time means 09:00. "by Monday" said on a Monday is that same day, but "next
    // Monday" is the 9th; "next Fri" is still the 6th. "in 2 hours" counts from the reference
    // time, giving 12:00, whereas "in 3 days" falls back to 09:00.
    const struct {
        const char* zone;
        // Decides the order of numeric dates: 3/4/2026 is 4 March for en_US and 3 April for de_DE.
        // English phrases are read under the German locale too.
        const char* locale;
        QDateTime reference;
        QString line;
        // Wall time in the case's own zone; empty means that nothing in the line may be taken for
        // a date.
        QString expected;
    } cases[] = {
        {"Europe/Berlin", "en_US", monday, u"Send it today"_s, u"2026-03-02 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"Call the bank tomorrow at 3pm"_s, u"2026-03-03 15:00"_s},
        {"Europe/Berlin", "en_US", monday, u"3pm tomorrow"_s, u"2026-03-03 15:00"_s},
        {"Europe/Berlin", "en_US", monday, u"the day after tomorrow"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"tonight at 8"_s, u"2026-03-02 20:00"_s},
        {"Europe/Berlin", "en_US", monday, u"by Monday"_s, u"2026-03-02 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"by FRIDAY"_s, u"2026-03-06 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"next Monday"_s, u"2026-03-09 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"next Fri at noon"_s, u"2026-03-06 12:00"_s},
        {"Europe/Berlin", "en_US", monday, u"in 3 days"_s, u"2026-03-05 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"in 2 hours"_s, u"2026-03-02 12:00"_s},
        {"Europe/Berlin", "en_US", monday, u"March 4"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"4 March"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"2026-03-04"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"on 4th of March at 15:30"_s, u"2026-03-04 15:30"_s},
        {"Europe/Berlin", "en_US", monday, u"Mar. 1st"_s, u"2027-03-01 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"3/4/2026"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "en_US", monday, u"2026-04-01 at 7:15 am"_s, u"2026-04-01 07:15"_s},
        {"Europe/Berlin", "en_US", monday, u"due 2026-04-01T16:45"_s, u"2026-04-01 16:45"_s},
        {"Europe/Berlin", "en_US", monday, u"3pm"_s, u"2026-03-02 15:00"_s},
        {"Europe/Berlin", "en_US", monday, u"at 3"_s, u"2026-03-02 15:00"_s},
        {"Europe/Berlin", "en_US", monday, u"3:30 p.m."_s, u"2026-03-02 15:30"_s},
        {"Europe/Berlin", "en_US", monday, u"15:30"_s, u"2026-03-02 15:30"_s},
        {"Europe/Berlin", "en_US", monday, u"noon"_s, u"2026-03-02 12:00"_s},
        {"Europe/Berlin", "en_US", monday, u"before midnight"_s, u"2026-03-03 00:00"_s},
        {"Europe/Berlin", "en_US", monday, u"by end of day Friday"_s, u"2026-03-06 17:00"_s},
        {"Europe/Berlin", "de_DE", monday, u"4. März"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "de_DE", monday, u"am 4.3.2026 um 15 Uhr"_s, u"2026-03-04 15:00"_s},
        {"Europe/Berlin", "de_DE", monday, u"3/4/2026"_s, u"2026-04-03 09:00"_s},
        {"Europe/Berlin", "de_DE", at(2026, 3, 2, 1), u"um 3"_s, u"2026-03-02 03:00"_s},
        {"Europe/Berlin", "de_DE", monday, u"Freitag"_s, u"2026-03-06 09:00"_s},
        {"Europe/Berlin", "de_DE", monday, u"Do it tomorrow"_s, u"2026-03-03 09:00"_s},
        {"Europe/Berlin", "fr_FR", monday, u"le 4 mars à 15h30"_s, u"2026-03-04 15:30"_s},
        {"Europe/Berlin", "fr_FR", monday, u"MARDI"_s, u"2026-03-03 09:00"_s},
        {"Europe/Berlin", "fr_FR", monday, u"1er avril"_s, u"2026-04-01 09:00"_s},
        {"Europe/Berlin", "fr_FR", monday, u"4/3/2026"_s, u"2026-03-04 09:00"_s},
        {"Europe/Berlin", "fr_FR", monday, u"févr. 3"_s, u"2027-02-03 09:00"_s},
        {"America/New_York", "en_US", monday, u"tomorrow"_s, u"2026-03-03 09:00"_s},
        {"America/New_York", "en_US", monday, u"next Monday at 9:30"_s, u"2026-03-09 09:30"_s},
        {"America/New_York", "de_DE", monday, u"Montag"_s, u"2026-03-02 09:00"_s},
        // Across a daylight-saving change: still 09:00 on the wall clock.
        {"America/New_York", "en_US", at(2026, 3, 7), u"tomorrow"_s, u"2026-03-08 09:00"_s},
        {"America/New_York", "en_US", at(2026, 3, 6, 20), u"in 3 days"_s, u"2026-03-09 09:00"_s},
        {"Europe/Berlin", "en_US", at(2026, 3, 28), u"tomorrow"_s, u"2026-03-29 09:00"_s},
        {"Europe/Berlin", "en_US", at(2026, 10, 24), u"Sunday at 6pm"_s, u"2026-10-25 18:00"_s},
        // A skipped time becomes the first one after the gap.
        {"Europe/Berlin", "en_US", at(2026, 3, 28), u"tomorrow at 2:30 am"_s, u"2026-03-29 03:00"_s},
        // A day and month without a year that has passed this year: next year.
        {"Europe/Berlin", "en_US", at(2026, 12, 30), u"Jan 2"_s, u"2027-01-02 09:00"_s},
        // Two phrases: both found, the last one returned here.
        {"Europe/Berlin", "en_US", monday, u"tomorrow, or Friday at noon"_s, u"2026-03-06 12:00"_s},
        // Not dates.
        {"Europe/Berlin", "en_US", monday, u"May I ask"_s, u""_s},
        {"Europe/Berlin", "en_US", monday, u"1.5 hours of work"_s, u""_s},
        {"Europe/Berlin", "de_DE", monday, u"1.5 hours of work"_s, u""_s},
        {"Europe/Berlin", "en_US", monday, u"a 3 step plan, 3/4 done"_s, u""_s},
        {"Europe/Berlin", "en_US", monday, u"32 March, 25:00, 2026-02-30"_s, u""_s},
        {"Europe/Berlin", "en_US", monday, u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastPhrase(c.zone, c.locale, c.reference, c.line), c.expected)
            << c.zone << " " << c.locale << " " << c.line.toStdString();
}

// Here the locale stays English while the lines are in German, French and Spanish. Full sentences
// are expected to be understood without a hint; short ones depend on the languages passed in.
TEST(DatePhraseRecognizer, ReadsNamesInTheLinesOwnLanguageAndTheOnesGiven)
{
    // An English locale; 2 March 2026 (a Monday) at 09:00 in Berlin.
    const QTimeZone zone("Europe/Berlin");
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    ASSERT_TRUE(recognizer);
    // At 09:00, "at 9:30" is still ahead and means today, while "at 8:30" has passed and yields
    // nothing; it is not moved to 20:30 or to the next day.
    const QDateTime reference(QDate(2026, 3, 2), QTime(9, 0), zone);
    const struct {
        QString line;
        // Hints about the surrounding text, empty when nothing is known. Without "de", "on 4. März
        // at 10:00" must give no match at all: its 10:00 is still ahead of the reference, so
        // reading the time alone would wrongly give 2 March.
        QStringList languages;
        QString expected;
    } cases[] = {
        {u"Bitte ruf Anna am 4. März um 10:00 wegen der Rechnung an"_s, {}, u"2026-03-04 10:00"_s},
        {u"Schick mir den Bericht bis Donnerstag um 15 Uhr"_s, {}, u"2026-03-05 15:00"_s},
        {u"Appeler Marie le 4 mars à 10h30 pour confirmer la réunion"_s, {}, u"2026-03-04 10:30"_s},
        {u"Envoyer le rapport complet à toute l'équipe avant jeudi"_s, {}, u"2026-03-05 09:00"_s},
        {u"Llamar a Juan el 4 de marzo a las 10:00 para confirmar la reunión"_s, {}, u"2026-03-04 10:00"_s},
        {u"Enviar el informe completo a todo el equipo el jueves a las 15:00"_s, {}, u"2026-03-05 15:00"_s},
        // Too short to tell its language: the language of the text around it is given.
        {u"on 4. März at 10:00"_s, {u"de"_s}, u"2026-03-04 10:00"_s},
        // Nobody says the line is German: its date cannot be read, and its time alone must
        // not stand for today.
        {u"on 4. März at 10:00"_s, {}, u""_s},
        {u"on the 4th of Jänner at 10:00"_s, {}, u""_s},
        // A time that has passed on the reference day names no date.
        {u"at 8:30"_s, {}, u""_s},
        {u"at 9:30"_s, {}, u"2026-03-02 09:30"_s},
    };
    for (const auto& c : cases) {
        const QList<DatePhraseRecognizer::Match> found = recognizer->matches(c.line, reference, c.languages);
        const QString got = found.isEmpty() ? QString() : found.last().instant.toTimeZone(zone).toString(u"yyyy-MM-dd HH:mm"_s);
        EXPECT_EQ(got, c.expected) << c.line.toStdString() << " " << c.languages.join(u',').toStdString();
    }
}

// The range takes in the joined time and a leading "on", but not the punctuation after it.
// "tomorrow at 3pm" starts at 9 with length 15, and "on March 4" starts at 39 with length 10,
// leaving out the full stop.
TEST(DatePhraseRecognizer, MatchesCarryTheirRangeInTheLine)
{
    const QTimeZone zone("Europe/Berlin");
    const std::optional<DatePhraseRecognizer> recognizer = DatePhraseRecognizer::create(QLocale(u"en_US"_s), zone);
    ASSERT_TRUE(recognizer);
    const QString line = u"Call Ann tomorrow at 3pm, then send it on March 4."_s;
    const QList<DatePhraseRecognizer::Match> found = recognizer->matches(line, QDateTime(QDate(2026, 3, 2), QTime(10, 0), zone));
    // Stops the test here on a wrong count, since both entries are indexed below.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(line.mid(found[0].start, found[0].length), u"tomorrow at 3pm"_s);
    EXPECT_EQ(line.mid(found[1].start, found[1].length), u"on March 4"_s);
}

// Expectations are in UTC because the local text could not tell the two 02:30s of 25 October
// apart: the first, in summer time, is 00:30 UTC and the second 01:30.
TEST(DatePhraseRecognizer, ZonedTimesSkipGapsAndTakeTheFirstOfRepeatedTimes)
{
    const QTimeZone berlin("Europe/Berlin");
    const struct {
        QDate date;
        QTime time;
        QString expectedUtc;
    } cases[] = {
        {QDate(2026, 3, 2), QTime(9, 0), u"2026-03-02 08:00"_s},
        {QDate(2026, 3, 29), QTime(2, 30), u"2026-03-29 01:00"_s}, // gap: 03:00 CEST
        {QDate(2026, 10, 25), QTime(2, 30), u"2026-10-25 00:30"_s}, // repeated: the CEST one
        {QDate(2026, 10, 25), QTime(9, 0), u"2026-10-25 08:00"_s},
    };
    for (const auto& c : cases) {
        // In the March gap 02:30 becomes 03:00 summer time, which is 01:00 UTC, the first moment
        // after the change; keeping the half hour would give 01:30 instead.
        const std::optional<QDateTime> instant = zonedDateTime(c.date, c.time, berlin);
        ASSERT_TRUE(instant) << c.date.toString().toStdString();
        EXPECT_EQ(instant->toUTC().toString(u"yyyy-MM-dd HH:mm"_s), c.expectedUtc);
    }
    // 30 February makes an invalid QDate, and the answer is an empty optional, not a date rolled
    // over into March.
    EXPECT_FALSE(zonedDateTime(QDate(2026, 2, 30), QTime(9, 0), berlin));
}
