// A process's start time from the kernel's texts: the name may hold spaces and parentheses,
// and anything unreadable gives nothing.
#include "platform/workspace/Workspace.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const QByteArray systemStat = "cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 42\n";

QByteArray statLine(const QByteArray& name, const QByteArray& startTicks)
{
    // pid (comm) state, then fields 4..21, then the start time (field 22) and more.
    return "4242 (" + name + ") S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + startTicks +
           " 123456 789 18446744073709551615\n";
}

TEST(ProcessStartTime, ReadsTheStartAfterBootAndRefusesWhatItCannotRead)
{
    const QDateTime boot = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct {
        QByteArray stat;
        QByteArray system;
        long ticks;
        std::optional<QDateTime> expected;
    } cases[] = {
        {statLine("quorvane-mailhost", "12345"), systemStat, 100, boot.addMSecs(123450)},
        {statLine("odd) name (x", "250"), systemStat, 100, boot.addMSecs(2500)},
        {statLine("mailhost", "abc"), systemStat, 100, std::nullopt},
        {"4242 (short) S 1 2", systemStat, 100, std::nullopt},
        {"no parenthesis at all", systemStat, 100, std::nullopt},
        {statLine("mailhost", "100"), "cpu 1 2 3\n", 100, std::nullopt},
        {statLine("mailhost", "100"), systemStat, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processStartTime(c.stat, c.system, c.ticks), c.expected) << c.stat.constData();
}

} // namespace
