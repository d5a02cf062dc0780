/*
 * Checks that the sent-date parser turns the accepted spellings into the right instant and refuses
 * the rest. Expected instants come from two helpers: one reads its fields in the machine's own
 * zone, for texts that name no zone, and the other reads them as UTC. Both sides are compared as
 * milliseconds since the epoch, so the zone a parsed value carries does not matter. A second test
 * checks the conversion to seconds.
 */
#include "style/SentDate.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace quorvane;

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toUTC();
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(SentDate, ReadsEveryFormTheHarvestMeets)
{
    struct Case {
        const char* name;
        QString text;
        // Empty means the text must be refused. Otherwise it is the exact moment, with any offset
        // already worked in: 10:00 at +0100 is 09:00 UTC, and 10:00 at -0500 is 15:00 UTC.
        std::optional<QDateTime> instant;
    };
    const Case cases[] = {
        {"mail host", u"Wednesday, 4 March 2026 at 10:00:00"_s, local(2026, 3, 4, 10, 0)},
        {"mail host on a Sunday", u"Sunday, 1 March 2026 at 23:59:59"_s, local(2026, 3, 1, 23, 59, 59)},
        {"mail host without seconds", u"Monday, 2 March 2026 at 08:05"_s, local(2026, 3, 2, 8, 5)},
        {"mail program", u"Wednesday, March 4, 2026 at 10:00:00 AM"_s, local(2026, 3, 4, 10, 0)},
        {"mail program afternoon", u"Tuesday, December 16, 2025 at 7:00:00 PM"_s, local(2025, 12, 16, 19, 0)},
        {"mail program with zone", u"Wednesday, March 4, 2026 at 10:00:00 AM GMT"_s, utc(2026, 3, 4, 10, 0)},
        {"internet date", u"Wed, 4 Mar 2026 10:00:00 +0100"_s, utc(2026, 3, 4, 9, 0)},
        {"internet date without weekday", u"4 Mar 2026 10:00:00 -0500"_s, utc(2026, 3, 4, 15, 0)},
        {"internet date with zone comment", u"Wed, 04 Mar 2026 10:00:00 +0000 (UTC)"_s, utc(2026, 3, 4, 10, 0)},
        {"ISO 8601 in UTC", u"2026-03-04T10:00:00Z"_s, utc(2026, 3, 4, 10, 0)},
        {"ISO 8601 with offset", u"2026-03-04T10:00:00+02:00"_s, utc(2026, 3, 4, 8, 0)},
        {"ISO 8601 with fraction", u"2026-03-04T10:00:00.250Z"_s, utc(2026, 3, 4, 10, 0).addMSecs(250)},
        {"surrounding white space", u"  Wednesday, 4 March 2026 at 10:00:00\n"_s, local(2026, 3, 4, 10, 0)},
        {"weekday only", u"Wed"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"trailing words", u"Wednesday, 4 March 2026 at 10:00:00 or so"_s, std::nullopt},
        {"no such day", u"Wednesday, 31 February 2026 at 10:00:00"_s, std::nullopt},
        {"number", u"1700000000"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDateTime> parsed = parseSentDate(c.text);
        // Stopping here on a mismatch keeps the next check from reading an empty expected value
        // when a text parsed although it should not.
        ASSERT_EQ(parsed.has_value(), c.instant.has_value()) << (parsed ? parsed->toString(Qt::ISODate).toStdString() : "");
        if (parsed)
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.instant->toMSecsSinceEpoch());
    }
}

TEST(SentDate, SecondsCountFromTwoThousandOne)
{
    // One minute past the start of 2001 in UTC gives 60.0.
    EXPECT_EQ(sentDateSeconds(u"2001-01-01T00:01:00Z"_s), std::optional<double>(60.0));
    EXPECT_FALSE(sentDateSeconds(u"Tue"_s).has_value());
}

} // namespace
