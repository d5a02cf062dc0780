/*
 * Holds the rules that calendar items share whatever store keeps them: how text is cleaned and
 * which dates are accepted.
 */
#include "platform/calendar/CalendarStore.h"

namespace quorvane {

CalendarStoreError::CalendarStoreError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

CalendarDueComponents CalendarDueComponents::fromLocal(const QDateTime& instant)
{
    const QDateTime local = instant.toLocalTime();
    return {local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
            local.time().minute()};
}

QString calendarPlainText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A carriage return becomes a line feed and swallows a line feed right after it, so
    // "a\r\nb\rc" gives "a\nb\nc" and no doubled breaks.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' || !(c.unicode() < 0x20 || c.unicode() == 0x7f)) {
            out.append(c);
        }
    }
    return out;
}

namespace {

bool yearFits(int year) { return year >= calendarFirstYear && year <= calendarLastYear; }

// The year is judged in UTC, as the file stores it: 00:30 on 1 January 3001 at UTC+1 is still in
// 3000 and fits.
bool instantFits(const QDateTime& instant)
{
    return instant.isValid() && yearFits(instant.toUTC().date().year());
}

} // namespace

bool calendarDatesFit(const CalendarItem& item)
{
    if (item.kind == CalendarEntityKind::events)
        return instantFits(item.start) && instantFits(item.end);
    if (item.due) {
        const CalendarDueComponents& due = *item.due;
        // QDate rejects days such as 30 February. A reminder with neither due nor alarm passes.
        if (!yearFits(due.year) || !QDate::isValid(due.year, due.month, due.day)
            || !QTime::isValid(due.hour, due.minute, 0))
            return false;
    }
    return !item.alarm || instantFits(*item.alarm);
}

CalendarStore::~CalendarStore() = default;

} // namespace quorvane
