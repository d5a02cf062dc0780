/*
 * Checks the real clock's basic promises, and that a scoped replacement makes default sleeps
 * advance a fake clock without waiting, then restores the real one.
 */
#include <gtest/gtest.h>

#include "support/FakeClock.h"

using namespace quorvane;
using namespace std::chrono_literals;

TEST(Clock, SystemClockIsUtcAndMonotonic)
{
    SystemClock clock;
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    const auto first = clock.elapsed();
    EXPECT_GE(clock.elapsed(), first);
}

TEST(Clock, FakeTimeReplacesTheDefaultsForOneScope)
{
    Clock* systemClock = &defaultClock();
    FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    FakeSleeper sleeper(clock);
    {
        ScopedDefaultTime fake(clock, sleeper);
        defaultSleeper().sleep(1500ms);
        defaultSleeper().sleep(2s);
        // The sleeps add up to 1.5 + 2 = 3.5 seconds, so noon becomes 12:00:03.500.
        EXPECT_EQ(defaultClock().now(), QDateTime(QDate(2024, 3, 1), QTime(12, 0, 3, 500), Qt::UTC));
        EXPECT_EQ(defaultClock().elapsed(), 3500ms);
        EXPECT_EQ(sleeper.requested(), (QList<std::chrono::milliseconds>{1500ms, 2s}));

        CancellationSource cancelled;
        cancelled.cancel();
        EXPECT_THROW(defaultSleeper().sleep(1s, cancelled.token()), CancelledError);
        // The cancelled sleep threw without moving the time.
        EXPECT_EQ(defaultClock().elapsed(), 3500ms);
    }
    EXPECT_EQ(&defaultClock(), systemClock);
}
