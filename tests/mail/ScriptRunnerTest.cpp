// The serial script queue with its budgets and deadlines, run against a scripted mail
// program: what each caller receives and the one flight-log entry each run leaves.
#include "mail/MailBridge.h"
#include "mail/ScriptRunner.h"

#include "FakeClock.h"
#include "MailTestSupport.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

using namespace quorvane;
using namespace quorvane::test;
using namespace std::chrono_literals;
using Behaviour = FakeScriptHost::Behaviour;

namespace {

const QString kMail = QStringLiteral("com.apple.mail");

// A runner over fakes, logging into its own folder.
struct Rig {
    // Mail counts as running from the start, so runs that require it pass unless a test says
    // otherwise.
    explicit Rig(const QString& logFolder)
        : host(std::make_shared<FakeScriptHost>())
        , workspace(std::make_shared<FakeWorkspace>())
        , recorder(std::make_shared<ScriptFlightRecorder>(logFolder))
        , deadlines(std::make_shared<FakeDeadlineTimer>())
        , runner(std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{host, workspace, recorder, deadlines}))
    {
        workspace->setRunning(kMail, true);
    }
    // Lets the queue finish what it holds, then waits for the log files.
    QList<std::pair<QString, QString>> drainedLogs()
    {
        // The order matters. A program still hanging would hold up the queue, so it is released
        // first; then the rig gives up its share of the runner, and only then are the outstanding
        // log writes awaited. The rig can start no more runs afterwards, but its host and recorder
        // can still be read.
        host->release();
        runner.reset();
        recorder->waitForPendingWrites();
        return flightLogs(recorder->directory());
    }

    std::shared_ptr<FakeScriptHost> host;
    std::shared_ptr<FakeWorkspace> workspace;
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<FakeDeadlineTimer> deadlines;
    // Declared last because members are initialised in order of declaration, and the runner is
    // built from the four above.
    std::shared_ptr<ScriptRunner> runner;
};

MailScript script(const QString& family, const QString& source = QStringLiteral("get name"))
{
    return MailScript{source, family, {{"text", "x"}}};
}

class ScriptRunnerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
    }
    // Each rig gets a folder of its own, so that counting log files in one never picks up those of
    // another.
    QString folder(const QString& name) { return temp.file(QStringLiteral("logs/") + name); }

    // This fixed moment reappears in the log file names, as 2025-03-01T09:05:07Z.
    FakeClock clock{QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC)};
    FakeSleeper sleeper{clock};
    // Declared after the clock and the sleeper it refers to, and so destroyed before them.
    ScopedDefaultTime time{clock, sleeper};
};

// Runs the blocking call on another thread, which leaves the test free to release programs and
// fire deadlines meanwhile. The thread keeps its own share of the runner and copies of the other
// arguments.
std::future<RunResult> runInBackground(const std::shared_ptr<ScriptRunner>& runner, MailScript s, double budget,
                                       QString purpose = MailBridge::untagged, bool capture = false)
{
    return std::async(std::launch::async, [runner, s, budget, purpose, capture] {
        return runCatching([&] { return runner->runScript(s, budget, purpose, capture); });
    });
}

// QCoro::waitFor runs an event loop on this thread until the task ends. Tests depend on that: a
// zero timer set before this call fires while the run is being waited for.
RunResult runAsync(const std::shared_ptr<ScriptRunner>& runner, MailScript s, double budget, bool requiresMailRunning,
                   QString purpose = MailBridge::untagged, bool capture = false)
{
    return QCoro::waitFor(catching(runner->runScriptAsync(std::move(s), budget, requiresMailRunning, purpose, capture)));
}

} // namespace

TEST_F(ScriptRunnerTest, EachEndOfARunReachesTheCallerAndTheLogOnce)
{
    const QString compile = tr("error.applescript_compile");
    // One row for each way a run can end. Answer and error exclude each other, and an empty
    // optional means that the caller must not receive that one.
    const struct {
        const char* name;
        Behaviour behaviour;
        // Decides only whether the answer's text is written to the log. The caller receives it in
        // full either way.
        bool capture;
        std::optional<QString> answer;
        std::optional<MailBridgeError> error;
        // Sizes in the log are counted in UTF-8 bytes: "héllo" has five characters but takes 6
        // bytes, because é needs two.
        QString outcome;
        // Tells the two compile failures apart. A malformed request still shows up among the
        // host's executed scripts, a program that cannot be built does not, yet the caller's error
        // and the log line are the same.
        bool executes;
    } cases[] = {
        {"answer, captured", Behaviour::answer(QStringLiteral("héllo")).after(1234ms), true, QStringLiteral("héllo"), {},
         QStringLiteral("ok (6 bytes)\n----- result -----\nhéllo"), true},
        {"answer, withheld", Behaviour::answer(QStringLiteral("a<<<|FIELD|>>>b")), false,
         QStringLiteral("a<<<|FIELD|>>>b"), {},
         QStringLiteral("ok (15 bytes; result withheld — may carry message content)"), true},
        {"no string value", Behaviour::answer(std::nullopt), true, QString(), {},
         QStringLiteral("ok (0 bytes)\n----- result -----\n"), true},
        {"error with a message", Behaviour::fail(QStringLiteral("Mail got an error: no such mailbox")), false, {},
         MailBridgeError::scriptError(QStringLiteral("Mail got an error: no such mailbox")),
         QStringLiteral("script error: Mail got an error: no such mailbox"), true},
        {"error without a message", Behaviour::fail(std::nullopt), false, {},
         MailBridgeError::scriptError(QStringLiteral("unknown")), QStringLiteral("script error: unknown"), true},
        {"request refused as malformed", Behaviour::malformed(), false, {}, MailBridgeError::scriptError(compile),
         QStringLiteral("not run: did not compile"), true},
        {"cannot be built", Behaviour::uncompilable(), false, {}, MailBridgeError::scriptError(compile),
         QStringLiteral("not run: did not compile"), false},
    };
    for (const bool async : {false, true}) {
        for (const auto& c : cases) {
            const std::string label = std::string(c.name) + (async ? " (async)" : " (sync)");
            // The label includes the way of calling, so the 14 runs, seven cases called two ways,
            // log into separate folders. Each has a recorder of its own, hence the number 000001
            // in every expected name.
            Rig rig(folder(QString::fromStdString(label)));
            rig.host->setBehaviour(QStringLiteral("f"), c.behaviour);
            const QDateTime started = clock.now();
            const RunResult result =
                async ? runAsync(rig.runner, script(QStringLiteral("f")), 5, true, QStringLiteral("inbox-reset-apply"),
                                 c.capture)
                      : runInBackground(rig.runner, script(QStringLiteral("f")), 5, QStringLiteral("inbox-reset-apply"),
                                        c.capture)
                            .get();
            EXPECT_EQ(result.answer, c.answer) << label << ": " << describe(result);
            EXPECT_EQ(result.error, c.error) << label << ": " << describe(result);
            EXPECT_EQ(rig.host->executed().size(), c.executes ? 1 : 0) << label;

            const auto logs = rig.drainedLogs();
            ASSERT_EQ(logs.size(), 1) << label;
            EXPECT_EQ(logs[0].first, QStringLiteral("2025-03-01T09:05:07Z-000001-inbox-reset-apply.log")) << label;
            EXPECT_EQ(outcomeOf(logs[0].second), c.outcome) << label;
            // The caller's source, without the timeout block the runner put around it.
            EXPECT_TRUE(logs[0].second.endsWith(QStringLiteral("\n----- script -----\nget name"))) << label;
            // Puts the clock back to where this run began, because the next one expects the same
            // time in its file name.
            clock.setNow(started);
        }
    }
}

TEST_F(ScriptRunnerTest, SendsTheWrappedProgramWithItsRequest)
{
    Rig rig(folder(QStringLiteral("wrapped")));
    rig.host->setDefaultBehaviour(Behaviour::answer(QStringLiteral("ok")));
    // The source has a statement followed by a handler, so the wrapping is tried on a program that
    // is more than one plain command.
    const MailScript s{QStringLiteral("get 1\n\non helper(x)\nend helper"), QStringLiteral("echo"), {{"text", "t"}}};
    EXPECT_EQ(runInBackground(rig.runner, s, 2.5, QStringLiteral("probe")).get().answer, QStringLiteral("ok"));

    const QList<Script> sent = rig.host->executed();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].source, MailBridge::timedScriptSource(s.source, 2.5));
    // The budget of 2.5 seconds becomes 3 whole seconds in the script text, while the request
    // itself keeps the exact 2.5.
    EXPECT_TRUE(sent[0].source.startsWith(QStringLiteral("with timeout of 3 seconds\n")));
    EXPECT_EQ(sent[0].family, QStringLiteral("echo"));
    EXPECT_EQ(sent[0].params, s.params);
    EXPECT_EQ(sent[0].purpose, QStringLiteral("probe"));
    EXPECT_EQ(sent[0].budgetSeconds, 2.5);
    // The caller's deadline: the budget plus two seconds, from queueing.
    EXPECT_EQ(rig.deadlines->delays(), QList<std::chrono::nanoseconds>{4500ms});
}

TEST_F(ScriptRunnerTest, ACallerWhoseDeadlinePassesGetsATimeoutWhileTheProgramRunsOn)
{
    for (const bool async : {false, true}) {
        Rig rig(folder(async ? QStringLiteral("async") : QStringLiteral("sync")));
        // The program does not finish until it is released, so the deadline fired by hand is what
        // ends the call.
        rig.host->setBehaviour(QStringLiteral("slow"), Behaviour::answer(QStringLiteral("late")).hanging());
        RunResult result;
        if (async) {
            // This thread is about to be held by runAsync, so the deadline has to be fired from
            // within its event loop. A failed ASSERT in here leaves just the lambda, not the test.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(rig.host->waitUntilStarted(1));
                rig.deadlines->fire(0);
            });
            result = runAsync(rig.runner, script(QStringLiteral("slow")), 2.5, true);
        } else {
            auto caller = runInBackground(rig.runner, script(QStringLiteral("slow")), 2.5);
            ASSERT_TRUE(rig.host->waitUntilStarted(1));
            // Firing number 0 needs a deadline that is already registered. The program's start
            // does not prove that, as the caller's thread runs independently of this one.
            ASSERT_TRUE(rig.deadlines->waitUntilScheduled(1));
            rig.deadlines->fire(0);
            result = caller.get();
        }
        // The message drops the fraction, so 2.5 seconds is reported as 2, and the log's budget
        // line does the same. The script's own timeout was 3.
        EXPECT_EQ(result.error, MailBridgeError::mailTimeout(2)) << describe(result);

        // The program finishes after its caller left: its answer is dropped, the caller's
        // slots (shared, not on its stack) take it, and no second entry is written.
        const auto logs = rig.drainedLogs();
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(outcomeOf(logs[0].second), QStringLiteral("client-side timeout after 2 s (Mail may still be executing)"));
        EXPECT_TRUE(logs[0].second.contains(QStringLiteral("\nbudget:   2 s\n"))) << logs[0].second.toStdString();
    }
}

TEST_F(ScriptRunnerTest, AQueuedRunWhoseCallerGaveUpNeverRuns)
{
    for (const bool async : {false, true}) {
        Rig rig(folder(async ? QStringLiteral("async") : QStringLiteral("sync")));
        rig.host->setBehaviour(QStringLiteral("slow"), Behaviour::answer(QStringLiteral("first")).hanging());
        rig.host->setBehaviour(QStringLiteral("waiting"), Behaviour::answer(QStringLiteral("second")));

        auto first = runInBackground(rig.runner, script(QStringLiteral("slow")), 8, QStringLiteral("first"));
        ASSERT_TRUE(rig.host->waitUntilStarted(1));
        ASSERT_TRUE(rig.deadlines->waitUntilScheduled(1)); // so the second run's deadline is number 1
        RunResult second;
        if (async) {
            // Deadline 1 belongs to the second run. Number 0, that of the first, is never fired,
            // which lets the first caller wait for its real answer.
            QTimer::singleShot(0, [&] { rig.deadlines->fire(1); });
            second = runAsync(rig.runner, script(QStringLiteral("waiting")), 8, true, QStringLiteral("second"));
        } else {
            auto caller = runInBackground(rig.runner, script(QStringLiteral("waiting")), 8, QStringLiteral("second"));
            // Two registered deadlines mean that the second run has been queued, so firing now
            // reaches a caller that is waiting behind the first program.
            ASSERT_TRUE(rig.deadlines->waitUntilScheduled(2));
            rig.deadlines->fire(1);
            second = caller.get();
        }
        EXPECT_EQ(second.error, MailBridgeError::mailTimeout(8)) << describe(second);

        rig.host->release();
        EXPECT_EQ(first.get().answer, QStringLiteral("first"));
        const auto logs = rig.drainedLogs();
        // The second run was given up before its turn, so the queue passed over it when the first
        // program ended, although an answer was prepared for it.
        EXPECT_EQ(rig.host->executedFamilies(), QStringList{QStringLiteral("slow")});
        // Numbered as they were written: the timeout first, then the answer of the first.
        ASSERT_EQ(logs.size(), 2);
        EXPECT_TRUE(logs[0].first.endsWith(QStringLiteral("-000001-second.log")));
        EXPECT_EQ(outcomeOf(logs[0].second), QStringLiteral("client-side timeout after 8 s (Mail may still be executing)"));
        EXPECT_TRUE(logs[1].first.endsWith(QStringLiteral("-000002-first.log")));
        EXPECT_EQ(outcomeOf(logs[1].second), QStringLiteral("ok (5 bytes; result withheld — may carry message content)"));
    }
}

TEST_F(ScriptRunnerTest, AsynchronousRunsAskWhetherMailRunsWhenTheirTurnComes)
{
    Rig rig(folder(QStringLiteral("not-running")));
    rig.workspace->setRunning(kMail, false);
    // The requirement is the fourth argument. With it set and Mail closed, the run ends in an
    // error and the host sees nothing.
    const RunResult refused = runAsync(rig.runner, script(QStringLiteral("f")), 5, true);
    EXPECT_EQ(refused.error, MailBridgeError::mailNotRunning()) << describe(refused);
    EXPECT_TRUE(rig.host->executed().isEmpty());

    // Without the requirement the program is sent anyway (as a synchronous run always is).
    EXPECT_EQ(runAsync(rig.runner, script(QStringLiteral("f")), 5, false).answer, QString());
    EXPECT_EQ(runInBackground(rig.runner, script(QStringLiteral("f")), 5).get().answer, QString());
    EXPECT_EQ(rig.host->executed().size(), 2);

    // Checked at the turn, not at queueing: Mail quits while an earlier program runs.
    rig.workspace->setRunning(kMail, true);
    rig.host->setBehaviour(QStringLiteral("slow"), Behaviour::answer(QStringLiteral("done")).hanging());
    auto first = runInBackground(rig.runner, script(QStringLiteral("slow")), 5);
    // The count includes the two runs above, so the slow program is the third to start.
    ASSERT_TRUE(rig.host->waitUntilStarted(3));
    // Fires once the next run is being waited for. Mail is marked as closed before the slow
    // program is released, so the queued run finds it closed when its turn comes.
    QTimer::singleShot(0, [&] {
        rig.workspace->setRunning(kMail, false);
        rig.host->release();
    });
    const RunResult queued = runAsync(rig.runner, script(QStringLiteral("f")), 5, true);
    EXPECT_EQ(queued.error, MailBridgeError::mailNotRunning()) << describe(queued);
    EXPECT_EQ(first.get().answer, QStringLiteral("done"));

    QStringList outcomes;
    for (const auto& [name, text] : rig.drainedLogs())
        outcomes << outcomeOf(text);
    // Sorted so that the comparison does not depend on the order of writing. "not run" comes
    // before "ok", and "ok (0" before "ok (4", the size of "done".
    outcomes.sort();
    const QString notRun = QStringLiteral("not run: Mail not running");
    const QString empty = QStringLiteral("ok (0 bytes; result withheld — may carry message content)");
    EXPECT_EQ(outcomes, (QStringList{notRun, notRun, empty, empty,
                                     QStringLiteral("ok (4 bytes; result withheld — may carry message content)")}));
}

TEST_F(ScriptRunnerTest, RunsOneProgramAtATimeInQueueOrder)
{
    Rig rig(folder(QStringLiteral("order")));
    rig.host->setBehaviour(QStringLiteral("a"), Behaviour::answer(QStringLiteral("A")).hanging());
    auto a = runInBackground(rig.runner, script(QStringLiteral("a")), 5);
    ASSERT_TRUE(rig.host->waitUntilStarted(1));
    auto b = runInBackground(rig.runner, script(QStringLiteral("b")), 5);
    // A deadline is registered when a run is queued. Waiting for the second one before starting
    // the next thread fixes the order in the queue, which the threads would otherwise race for.
    ASSERT_TRUE(rig.deadlines->waitUntilScheduled(2));
    auto c = runInBackground(rig.runner, script(QStringLiteral("c")), 5);
    ASSERT_TRUE(rig.deadlines->waitUntilScheduled(3));
    EXPECT_EQ(rig.host->executed().size(), 1); // b and c wait behind a
    rig.host->release();
    a.get();
    b.get();
    c.get();
    EXPECT_EQ(rig.host->executedFamilies(), (QStringList{"a", "b", "c"}));
    // Called for its waiting, so that the log files are written before the rig goes away.
    rig.drainedLogs();
}

TEST_F(ScriptRunnerTest, LaunchesMailOnlyWhenItIsNotRunning)
{
    const ApplicationLocation host{QStringLiteral("/opt/quorvane/quorvane-mailhost"), {QStringLiteral("--sample")}};
    const struct {
        const char* name;
        bool running;
        bool installed;
        std::optional<QString> openError;
        // How many times the workspace is asked before Mail appears to be running; with -1 it
        // never does.
        int queriesUntilRunning;
        double timeout;
        // True when the call itself started Mail, false when Mail was already there, and empty
        // when the call threw.
        std::optional<bool> launched;
        std::optional<MailBridgeError> error;
        // The pauses expected between looks. Two looks in vain cost 100 ms each, and a further 500
        // ms follows once Mail has appeared. With a timeout of 1 second, ten pauses of 100 ms use
        // up the time and the longer one is not reached.
        QList<std::chrono::milliseconds> sleeps;
    } cases[] = {
        {"already running", true, true, {}, 0, 8, false, {}, {}},
        {"not installed", false, false, {}, 0, 8, {}, MailBridgeError::scriptError(tr("error.mail_not_installed")), {}},
        {"launch refused", false, true, QStringLiteral("permission denied"), 0, 8, {},
         MailBridgeError::scriptError(trFormat("error.mail_launch_failed", QStringLiteral("permission denied"))), {}},
        {"appears after two looks", false, true, {}, 2, 8, true, {}, {100ms, 100ms, 500ms}},
        {"never appears", false, true, {}, -1, 1, {}, MailBridgeError::scriptError(tr("error.mail_launch_timeout")),
         QList<std::chrono::milliseconds>(10, 100ms)},
    };
    for (const auto& c : cases) {
        Rig rig(folder(QString::fromLatin1(c.name)));
        // A new sleeper for each case, so that requested() lists the pauses of this case alone.
        FakeSleeper counted(clock);
        ScopedDefaultTime scoped(clock, counted);
        rig.workspace->setRunning(kMail, c.running);
        rig.workspace->setInstalled(kMail, c.installed ? std::optional(host) : std::nullopt);
        rig.workspace->setOpenOutcome(c.openError, c.queriesUntilRunning);

        std::optional<bool> launched;
        std::optional<MailBridgeError> error;
        try {
            launched = rig.runner->ensureMailRunning(c.timeout);
        } catch (const MailBridgeError& e) {
            error = e;
        }
        EXPECT_EQ(launched, c.launched) << c.name;
        EXPECT_EQ(error, c.error) << c.name << ": " << (error ? error->errorDescription().toStdString() : "");
        EXPECT_EQ(counted.requested(), c.sleeps) << c.name;
        // Mail is opened once in each case that gets as far as trying. A refused launch and one
        // that never shows up count too, so neither is tried a second time.
        EXPECT_EQ(rig.workspace->opened().size(), c.running || !c.installed ? 0 : 1) << c.name;
        if (!rig.workspace->opened().isEmpty()) {
            EXPECT_EQ(rig.workspace->opened().first(), host) << c.name;
        }
        EXPECT_TRUE(rig.drainedLogs().isEmpty()) << c.name; // launching runs no script
    }
}

TEST_F(ScriptRunnerTest, MailRunsOnlyUnderItsExactBundleIdentifier)
{
    Rig rig(folder(QStringLiteral("id")));
    rig.workspace->setRunning(kMail, false);
    // Two near misses, one differing in a capital letter and one with the right identifier as its
    // beginning. Neither may count as Mail.
    rig.workspace->setRunning(QStringLiteral("com.apple.Mail"), true);
    rig.workspace->setRunning(QStringLiteral("com.apple.mail.helper"), true);
    EXPECT_FALSE(rig.runner->isMailRunning());
    rig.workspace->setRunning(kMail, true);
    EXPECT_TRUE(rig.runner->isMailRunning());
}

TEST_F(ScriptRunnerTest, MailBridgeOperationsGoThroughTheInstalledRunner)
{
    Rig rig(folder(QStringLiteral("bridge")));
    rig.host->setDefaultBehaviour(Behaviour::answer(QStringLiteral("via bridge")));
    // The runner is shared by all MailBridge calls in the process, so the earlier one is kept here
    // and put back below.
    const auto previous = MailBridge::setRunner(rig.runner);
    EXPECT_TRUE(MailBridge::isMailRunning());
    // False means that nothing had to be launched, not that the call failed: the rig reports Mail
    // as running.
    EXPECT_FALSE(MailBridge::ensureMailRunning(1));
    const RunResult sync = std::async(std::launch::async, [] {
                               return runCatching([] { return MailBridge::runScript(script(QStringLiteral("x")), 5); });
                           }).get();
    EXPECT_EQ(sync.answer, QStringLiteral("via bridge"));
    const RunResult async = QCoro::waitFor(catching(MailBridge::runScriptAsync(script(QStringLiteral("x")), 5, true)));
    EXPECT_EQ(async.answer, QStringLiteral("via bridge"));
    // Has to happen before the logs are drained. As long as the bridge holds its share, resetting
    // the rig's pointer would not end the runner.
    MailBridge::setRunner(previous);

    const auto logs = rig.drainedLogs();
    ASSERT_EQ(logs.size(), 2);
    // Neither call gave a purpose, so the default tag is used in the file name.
    EXPECT_TRUE(logs[0].first.endsWith(QStringLiteral("-untagged.log")));
}
