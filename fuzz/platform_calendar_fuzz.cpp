// Feeds arbitrary bytes to the calendar item reader. Whatever it accepts holds one event or
// reminder with a UID, and writing that item again reads back as the same item (its dates
// too, where a calendar file can hold them).
#include "platform/calendar/VdirCalendarStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<CalendarItem> item = VdirCalendarStore::parse(bytes);
    if (!item)
        return 0;
    if (item->identifier.isEmpty())
        std::abort();
    // Only texts the writer keeps unchanged can be compared after a second round.
    const auto plain = [](const std::optional<QString>& text) { return !text || calendarPlainText(*text) == *text; };
    if (!plain(item->identifier) || !plain(item->title) || !plain(item->notes) || !plain(item->location))
        return 0;
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const std::optional<CalendarItem> again = VdirCalendarStore::parse(VdirCalendarStore::serialize(*item, stamp));
    if (!again || again->identifier != item->identifier || again->kind != item->kind || again->title != item->title)
        std::abort();
    // Dates the file can hold come back as they were.
    if (calendarDatesFit(*item)) {
        const bool same = item->kind == CalendarEntityKind::events
                              ? again->start == item->start && again->end == item->end
                              : again->due == item->due && again->alarm == item->alarm;
        if (!same)
            std::abort();
    }
    return 0;
}
