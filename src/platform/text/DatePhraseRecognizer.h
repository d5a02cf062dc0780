#pragma once

// Date and time phrases in one line of free text ("tomorrow at 3pm", "4. März", "3/4/2026",
// "next Friday", "in 3 days", "15:30"), each with the instant it names in the user's time
// zone. Relative phrases resolve against the reference instant the caller passes.
//
// What it reads:
// - English relative words: today, tonight, tomorrow, (the) day after tomorrow, this/next +
//   weekday, a bare weekday, "in N minutes/hours/days/weeks", noon, midnight, end of (the) day;
//   relative words of other languages are not read;
// - month and weekday names in English, in the locale, in the language the line is written in
//   (as LanguageRecognizer tells it) and in any language the caller adds, long and short,
//   from ICU's date symbols, case- and accent-insensitive;
// - numeric dates in the field order of the locale's short date pattern, and ISO 8601;
// - times: "3pm", "3:30 pm", "15:30", "at 3", "15h30", "15 Uhr";
// - a date and a time in either order.
//
// Decisions:
// - a date without a time means 09:00 local; "tonight" without a time means 20:00;
// - a time without a date means the reference day; "midnight" is the end of that day, "end of
//   day" is 17:00. A time on the reference day that has already passed is no phrase, nor is
//   a time alone on a line whose date is written in names this reader does not know
//   ("on 4. Jänner at 10:00"): such a line names no date rather than a wrong one;
// - a bare weekday (or "this <weekday>") is the first such day on or after the reference day,
//   "next <weekday>" the first one strictly after it;
// - a day and month without a year is the next occurrence on or after the reference day;
//   a numeric date needs its year (so "1.5" and "3/4" are not dates);
// - a month name needs a day, so "May I" is not a date; a weekday's short name counts only
//   after "this", "next" or "on" (short names such as "Do" or "So" are ordinary words too);
// - in a locale with a 12-hour clock, an hour from 1 to 7 written without am/pm is in the
//   afternoon ("at 3" is 15:00); with "tonight" every hour below 12 is;
// - a local time that a daylight-saving change skips becomes the first valid time after the
//   gap; a repeated local time is its first occurrence. Days are added on the calendar,
//   never as 86,400 seconds.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace quorvane {

// The instant that `date` at `time` names in `zone`: in a gap the first valid time after it,
// for a repeated time its first occurrence; none for an invalid date, time or zone.
std::optional<QDateTime> zonedDateTime(QDate date, QTime time, const QTimeZone& zone);

class DatePhraseRecognizer {
public:
    struct Match {
        // The phrase's UTF-16 range in the line.
        qsizetype start = 0;
        qsizetype length = 0;
        QDateTime instant;
    };

    struct Tables;

    // The recogniser for the names and date order of `locale`, resolving in `zone`. The name
    // tables are built once per locale and process and shared. None when ICU has no date
    // symbols to offer or the zone is invalid.
    static std::optional<DatePhraseRecognizer> create(const QLocale& locale = QLocale(),
                                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The phrases of `line`, left to right, without overlaps. `languages` (BCP 47 tags, such
    // as the language of the whole text the line comes from) adds their month and weekday
    // names to those read.
    QList<Match> matches(QStringView line, const QDateTime& reference, const QStringList& languages = {}) const;

    const QTimeZone& zone() const { return m_zone; }

private:
    DatePhraseRecognizer(std::shared_ptr<const Tables> tables, QString language, QTimeZone zone);

    std::shared_ptr<const Tables> m_tables;
    // The locale's language code, whose names the tables hold already.
    QString m_language;
    QTimeZone m_zone;
};

} // namespace quorvane
