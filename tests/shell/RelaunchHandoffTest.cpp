// The relaunched instance's wait for the process it replaces, against real processes.
#include "shell/RelaunchHandoff.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// A child that runs this same program (a fork of the test) until it is told to end.
class ForkedCopy {
public:
    ForkedCopy()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~ForkedCopy()
    {
        end();
        reap();
    }
    qint64 pid() const { return m_pid; }
    // Ends it, leaving a zombie until reaped.
    void end()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(pid_t(m_pid), SIGKILL);
            // Wait until the kernel has turned it into a zombie, without reaping it.
            siginfo_t info{};
            ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT);
            m_ended = true;
        }
    }
    void reap()
    {
        if (m_pid > 0)
            ::waitpid(pid_t(m_pid), nullptr, 0);
        m_pid = 0;
    }

private:
    qint64 m_pid = 0;
    bool m_ended = false;
};

// Moves time and ends the copy at the n-th poll.
class EndingSleeper final : public Sleeper {
public:
    EndingSleeper(FakeClock& clock, ForkedCopy& copy, int endAt) : m_clock(clock), m_copy(copy), m_endAt(endAt) {}
    void sleep(std::chrono::milliseconds duration, const CancellationToken&) override
    {
        m_clock.advance(duration);
        if (++polls == m_endAt)
            m_copy.end();
    }
    int polls = 0;

private:
    FakeClock& m_clock;
    ForkedCopy& m_copy;
    int m_endAt;
};

TEST(RelaunchHandoff, CommandLineCarriesTheReplacedProcess)
{
    const QString program = QStringLiteral("/usr/bin/quorvane");
    EXPECT_EQ(RelaunchHandoff::replacedProcess(QStringList{program} + RelaunchHandoff::arguments(4242)), 4242);
    const QStringList none[] = {{program},
                                {program, QStringLiteral("--replacing-pid")},
                                {program, QStringLiteral("--replacing-pid"), QStringLiteral("abc")},
                                {program, QStringLiteral("--replacing-pid"), QStringLiteral("-5")},
                                // The program's own name is no argument.
                                {QStringLiteral("--replacing-pid"), QStringLiteral("7")}};
    for (const QStringList& commandLine : none)
        EXPECT_EQ(RelaunchHandoff::replacedProcess(commandLine), std::nullopt) << commandLine.join(u' ').toStdString();
}

TEST(RelaunchHandoff, WaitsUntilTheOldInstanceHasEnded)
{
    ForkedCopy old;
    ASSERT_TRUE(RelaunchHandoff::isRunningThisProgram(old.pid()));
    FakeClock clock;
    EndingSleeper sleeper(clock, old, 3);

    EXPECT_TRUE(RelaunchHandoff::waitForExit(old.pid(), 5s, clock, sleeper));
    // It ended at the third poll (a zombie counts as ended); the wait stopped there.
    EXPECT_EQ(sleeper.polls, 3);
}

TEST(RelaunchHandoff, GivesUpAfterTheLimitWhenTheOldInstanceStays)
{
    ForkedCopy old;
    FakeClock clock;
    FakeSleeper sleeper(clock);

    EXPECT_FALSE(RelaunchHandoff::waitForExit(old.pid(), 1s, clock, sleeper));
    EXPECT_GE(clock.elapsed(), 1s);
    EXPECT_LT(clock.elapsed(), 1s + RelaunchHandoff::pollInterval * 2);
}

TEST(RelaunchHandoff, DoesNotWaitForProcessesThatAreNotAnotherCopy)
{
    QProcess other; // an id that now belongs to another program
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const qint64 candidates[] = {other.processId(), QCoreApplication::applicationPid(), 0, -1, 0x7ffffff0};
    for (const qint64 pid : candidates) {
        FakeClock clock;
        FakeSleeper sleeper(clock);
        EXPECT_TRUE(RelaunchHandoff::waitForExit(pid, 5s, clock, sleeper)) << pid;
        EXPECT_TRUE(sleeper.requested().isEmpty()) << pid;
    }
    other.kill();
    other.waitForFinished(5000);
}

} // namespace
