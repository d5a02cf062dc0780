/*
 * Tests the daily and monthly soft spending caps: how they are stored, when they count as exceeded
 * and how often a notice is sent. Spending goes into a CostTracker running on a fake clock,
 * checkAfterRecord() then compares the totals with the caps, and a recording notifier keeps what
 * was delivered. A notice therefore needs a record first and a check after it. A restart is played
 * by building a second CostCaps on the same DefaultsStore.
 */
#include "records/CostCaps.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "records/CostTracker.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::TempDir;

class CostCapsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the fake time is installed before the tracker
    // exists and is removed only after the tracker is gone.
    CostCapsTest()
        : sleeper(clock)
        , time(clock, sleeper)
        , tracker(dir.file("usage.json"), dir.file("legacy.json"))
    {
        // Titles are compared with translated texts; one test also checks that the bare key is not
        // what gets delivered.
        installTranslations();
    }

    // Spends a little more than `usd` on claude (25 $ per million output tokens, so 40,000
    // tokens or 160,000 characters a dollar, plus one input token).
    void spend(double usd)
    {
        // For 0.5 this makes 80,000 characters, so 20,000 output tokens or 0.50 $. The empty
        // prompt still counts as one input token, 0.000005 $, which puts two such calls just over
        // a cap of 1.0.
        tracker.record(AIProviderKind::claude, QStringLiteral("m"), QString(), QString(qsizetype(usd * 160'000), u'a'));
    }
    QStringList titles() const
    {
        QStringList out;
        for (const auto& n : notifier.delivered())
            out << n.title;
        return out;
    }

    TempDir dir;
    // Local noon on the last day of May: twelve more hours cross both a day and a month boundary.
    FakeClock clock{QDateTime(QDate(2024, 5, 31), QTime(12, 0), Qt::LocalTime).toUTC()};
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    DefaultsStore defaults;
    RecordingNotifier notifier;
    CostTracker tracker;
};

TEST_F(CostCapsTest, StoredCapsReadBackAsStoredAndOnlyMissingOnesTakeTheDefault)
{
    const struct {
        const char* name;
        std::optional<QVariant> stored;
        double daily;
        double monthly;
    } cases[] = {
        {"missing", std::nullopt, 5.0, 25.0},
        {"stored 12.5", QVariant(12.5), 12.5, 12.5},
        {"stored 0 stays off after a restart", QVariant(0.0), 0.0, 0.0},
        {"stored integer 3", QVariant(qint64(3)), 3.0, 3.0},
        {"stored negative", QVariant(-1.0), -1.0, -1.0},
        {"stored text is not a number", QVariant(QStringLiteral("7")), 5.0, 25.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore store;
        // With nothing stored, both keys stay unset and the two defaults, 5 and 25, must appear.
        // Zero and negative numbers are kept as they are, not replaced by a default.
        if (c.stored) {
            store.set(CostCaps::dailyKey, *c.stored);
            store.set(CostCaps::monthlyKey, *c.stored);
        }
        const CostCaps caps(store, tracker, &notifier);
        EXPECT_EQ(caps.dailySoftCapUSD(), c.daily);
        EXPECT_EQ(caps.monthlySoftCapUSD(), c.monthly);
    }
}

TEST_F(CostCapsTest, AssignmentsAreStoredAndSurviveARestart)
{
    CostCaps caps(defaults, tracker, &notifier);
    QSignalSpy changed(&caps, &CostCaps::dailySoftCapUSDChanged);
    caps.setDailySoftCapUSD(0);
    caps.setMonthlySoftCapUSD(40);
    // One signal for two assignments: setting the monthly cap must not announce a daily change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(defaults.number(CostCaps::dailyKey), 0.0);

    const CostCaps restarted(defaults, tracker, &notifier);
    EXPECT_EQ(restarted.dailySoftCapUSD(), 0.0);
    EXPECT_EQ(restarted.monthlySoftCapUSD(), 40.0);
}

TEST_F(CostCapsTest, DailyCapIsReachedAtExactlyTheCap)
{
    TempDir other;
    // 0.25 and 0.75 have exact binary forms, so their sum is exactly 1.0 and the test can tell "at
    // the cap" from "just over it".
    other.write("usage.json", encodeJson(QList<UsageRecord>{{clock.now(), QStringLiteral("claude"), QStringLiteral("m"), 1, 1, 0.25},
                                                            {clock.now(), QStringLiteral("claude"), QStringLiteral("m"), 1, 1, 0.75}}));
    // Hides the fixture's tracker, because this one has to load the file written above.
    CostTracker tracker(other.file("usage.json"), other.file("legacy.json"));
    CostCaps caps(defaults, tracker, &notifier);
    caps.setDailySoftCapUSD(1.0);
    ASSERT_EQ(tracker.todayTotals().cost, 1.0);
    EXPECT_TRUE(caps.isOverDaily());
    caps.checkAfterRecord();
    EXPECT_EQ(titles(), QStringList{quorvane::tr("cost.cap_daily_title")});
    EXPECT_NE(titles().first(), QStringLiteral("cost.cap_daily_title"));
    EXPECT_TRUE(notifier.delivered().first().body.contains(QLocale().toString(1.0, 'f', 2)))
        << notifier.delivered().first().body.toStdString();

    caps.setDailySoftCapUSD(1.01);
    EXPECT_FALSE(caps.isOverDaily());
    caps.setDailySoftCapUSD(0); // off while running, whatever the spending
    EXPECT_FALSE(caps.isOverDaily());
    caps.checkAfterRecord();
    EXPECT_EQ(notifier.delivered().size(), 1);
}

TEST_F(CostCapsTest, NoticesComeOncePerDayAndOncePerMonth)
{
    CostCaps caps(defaults, tracker, &notifier);
    caps.setDailySoftCapUSD(1.0);
    caps.setMonthlySoftCapUSD(2.0);
    const QString daily = quorvane::tr("cost.cap_daily_title");
    const QString monthly = quorvane::tr("cost.cap_monthly_title");

    const struct {
        const char* step;
        std::chrono::hours advance;
        double spend;
        QStringList newNotices;
    } steps[] = {
        {"under both caps", std::chrono::hours(0), 0.5, {}},
        {"daily reached", std::chrono::hours(0), 0.5, {daily}},
        {"same day, still over", std::chrono::hours(1), 0.1, {}},
        {"monthly reached too, daily already told", std::chrono::hours(1), 1.0, {monthly}},
        {"next day (a new month) over neither yet", std::chrono::hours(12), 0.2, {}},
        {"new day and month over both: daily first", std::chrono::hours(1), 2.0, {daily, monthly}},
        {"same day and month again", std::chrono::hours(1), 1.0, {}},
        {"the day after, same month", std::chrono::hours(24), 1.0, {daily}},
    };
    // Counts the notices already checked, so each step compares only those it added, in order of
    // delivery.
    qsizetype seen = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        clock.advance(s.advance);
        // Traced: May 31 adds up to 0.5, 1.0, 1.1 and 2.1, passing 1.0 at the second step and 2.0
        // at the fourth. June 1 starts again at 0.2 and reaches 2.2, passing both at once. June 2
        // starts its day with 1.0, and the month has been told already.
        spend(s.spend);
        caps.checkAfterRecord();
        const QStringList all = titles();
        EXPECT_EQ(all.mid(seen), s.newNotices);
        seen = all.size();
    }
    EXPECT_EQ(caps.lastDailyWarnDay(), QStringLiteral("2024-06-02"));
    EXPECT_EQ(caps.lastMonthlyWarnMonth(), QStringLiteral("2024-06"));
}

TEST_F(CostCapsTest, ARestartNotifiesAgainForACapStillExceeded)
{
    {
        CostCaps caps(defaults, tracker, &notifier);
        caps.setDailySoftCapUSD(0.5);
        spend(1);
        caps.checkAfterRecord();
        caps.checkAfterRecord();
    }
    // The cap of 0.5 comes back from the store, but the memory of having warned does not. The two
    // checks above give one notice and this object gives the second.
    CostCaps restarted(defaults, tracker, &notifier);
    restarted.checkAfterRecord();
    EXPECT_EQ(titles(), (QStringList{quorvane::tr("cost.cap_daily_title"), quorvane::tr("cost.cap_daily_title")}));
}

TEST_F(CostCapsTest, NotificationsGoToTheProcessNotifierWhenNoneIsGiven)
{
    RecordingNotifier installed;
    Notifier* previous = setDefaultNotifier(&installed);
    CostCaps caps(defaults, tracker);
    caps.notify(QStringLiteral("t"), QStringLiteral("b"));
    // Put back before `installed` goes out of scope, or the process would keep a pointer to a
    // destroyed notifier.
    setDefaultNotifier(previous);
    EXPECT_EQ(installed.delivered(), (QList<RecordingNotifier::Delivered>{{QStringLiteral("t"), QStringLiteral("b")}}));
}

} // namespace
} // namespace quorvane
