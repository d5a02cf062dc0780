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

CalendarStore::~CalendarStore() = default;

} // namespace quorvane
