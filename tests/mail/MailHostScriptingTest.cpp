// The script runner against the real mail host on a private D-Bus session: requests go
// over the bus, the host's budget and the runner's deadline meet, and a stopped host is
// seen as not running and started again.
#include "mail/DeadlineTimer.h"
#include "mail/MailVersion.h"
#include "mail/ScriptRunner.h"

#include "MailHostTest.h"
#include "foundation/Localization.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The delay is given only in the JSON parameters and not in the script text, so a test that relies
// on it also relies on the parameters reaching the host.
MailScript echo(const QString& text, int delayMs = 0)
{
    return MailScript{QStringLiteral("return \"%1\"").arg(text), QStringLiteral("echo"),
                      {{"text", text.toStdString()}, {"delayMs", delayMs}}};
}

class MailHostScripting : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        host->start();
    }

    // Blocks the test until the task ends, with the event loop running meanwhile. A
    // MailBridgeError becomes part of the result, as it could not leave waitFor.
    RunResult runAsync(const MailScript& script, double budget)
    {
        return QCoro::waitFor(catching(runner->runScriptAsync(script, budget, true)));
    }

    QList<std::pair<QString, QString>> logs()
    {
        // Log files are written in the background. Reading the folder without this wait could miss
        // the latest entries.
        recorder->waitForPendingWrites();
        return flightLogs(recorder->directory());
    }
};

} // namespace

TEST_F(MailHostScripting, ARequestRoundTripsThroughTheHost)
{
    // Holds both separators and a character outside ASCII, so damage to either framing or encoding
    // on the bus would show.
    const QString framed = QStringLiteral("a<<<|FIELD|>>>b ✓<<<|RECORD|>>>");
    const RunResult sync = runCatching([&] { return runner->runScript(echo(framed), 5, QStringLiteral("probe"), true); });
    EXPECT_EQ(sync.answer, framed) << describe(sync);
    const RunResult async = runAsync(echo(QStringLiteral("again")), 5);
    EXPECT_EQ(async.answer, QStringLiteral("again")) << describe(async);

    // A request the host refuses as malformed never ran.
    const RunResult refused = runCatching([&] {
        return runner->runScript(MailScript{QStringLiteral("get 1"), QStringLiteral("no-such-family"), {}}, 5);
    });
    EXPECT_EQ(refused.error, MailBridgeError::scriptError(tr("error.applescript_compile"))) << describe(refused);

    const auto entries = logs();
    // One entry for each request, in order, including the refused one.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].first.endsWith(QStringLiteral("-000001-probe.log")));
    // The size counts UTF-8 bytes, not characters: the text has 31 characters, but the check mark
    // takes three bytes, which makes 33.
    EXPECT_EQ(outcomeOf(entries[0].second),
              QStringLiteral("ok (33 bytes)\n----- result -----\n") + framed);
    EXPECT_EQ(outcomeOf(entries[2].second), QStringLiteral("not run: did not compile"));
}

TEST_F(MailHostScripting, ARequestThatOverrunsItsBudgetTimesOutWhileTheHostFinishes)
{
    QElapsedTimer clock;
    clock.start();
    // Deadline at 1 + 2 s; the host takes 4 s and is allowed more.
    const RunResult overrun = runAsync(echo(QStringLiteral("slow"), 4000), 1);
    // The error names the budget of 1 s that the caller gave, not the 3 s after which the deadline
    // passed.
    EXPECT_EQ(overrun.error, MailBridgeError::mailTimeout(1)) << describe(overrun);
    EXPECT_GE(clock.elapsed(), 3000);

    // The next request waits until the host has finished the first one.
    const RunResult next = runAsync(echo(QStringLiteral("next")), 5);
    EXPECT_EQ(next.answer, QStringLiteral("next")) << describe(next);
    // This request has no delay of its own, so an answer before 4 s would mean that it ran beside
    // the first. The clock has been running since before that one was sent. There is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(clock.elapsed(), 4000);

    const auto entries = logs();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(outcomeOf(entries[0].second),
              QStringLiteral("client-side timeout after 1 s (Mail may still be executing)"));
    EXPECT_TRUE(outcomeOf(entries[1].second).startsWith(QStringLiteral("ok (4 bytes")));
}

TEST_F(MailHostScripting, AStoppedHostIsNotRunningUntilItIsLaunched)
{
    host->stop();
    EXPECT_FALSE(runner->isMailRunning());
    const RunResult refused = runAsync(echo(QStringLiteral("x")), 5);
    EXPECT_EQ(refused.error, MailBridgeError::mailNotRunning()) << describe(refused);
    EXPECT_FALSE(host->onBus()); // asking did not start it

    // True means that this call started the host. The same call two lines further down finds it
    // running and returns false.
    EXPECT_TRUE(runner->ensureMailRunning(20));
    EXPECT_TRUE(runner->isMailRunning());
    EXPECT_FALSE(runner->ensureMailRunning(20));
    const RunResult after = runAsync(echo(QStringLiteral("back")), 5);
    EXPECT_EQ(after.answer, QStringLiteral("back")) << describe(after);

    const auto entries = logs();
    // Only the two requests leave entries; asking whether the host runs and launching it do not.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(outcomeOf(entries[0].second), QStringLiteral("not run: Mail not running"));
}

TEST_F(MailHostScripting, ASynchronousRequestStartsAStoppedHost)
{
    host->stop();
    // Unlike the asynchronous form, which reports that the host is not running, this one launches
    // it and then gets its answer.
    const RunResult sync = runCatching([&] { return runner->runScript(echo(QStringLiteral("woke")), 10); });
    EXPECT_EQ(sync.answer, QStringLiteral("woke")) << describe(sync);
    EXPECT_TRUE(runner->isMailRunning());
}

TEST_F(MailHostScripting, TheVersionComesFromTheRunningOrTheInstalledHost)
{
    const QString version = QStringLiteral(QUORVANE_PROJECT_VERSION);
    Workspace& workspace = runner->workspace();
    EXPECT_EQ(QCoro::waitFor(workspace.runningVersion(QStringLiteral("com.apple.mail"))), version);
    // Both sources give the same number, so the value alone does not show which one was used.
    // Stopping the host below leaves only the installed one.
    EXPECT_EQ(QCoro::waitFor(MailVersion::read(workspace)), version);
    host->stop();
    // A stopped host has no running version, which is an empty answer and not an error.
    EXPECT_EQ(QCoro::waitFor(workspace.runningVersion(QStringLiteral("com.apple.mail"))), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(workspace.installedVersion(QStringLiteral("com.apple.mail"))), version);
    // Still answers with the host stopped, so the read does not depend on a running program.
    EXPECT_EQ(QCoro::waitFor(MailVersion::read(workspace)), version);
}
