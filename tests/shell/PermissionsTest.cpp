// Permissions against scripted consent records, a recording pane opener and scripted
// relaunch steps.
#include "shell/Permissions.h"

#include "platform/consent/AutomationConsent.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "shell/RelaunchHandoff.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace quorvane;
using Service = AutomationConsent::Service;

namespace {

// Pins down how mail automation is decided, in which order settings links are tried, what the
// resets touch and how the program relaunches itself. The fixture installs a scripted consent, a
// recording opener and a mail probe as process-wide hooks and removes them in teardown; the
// table-driven suites build on it and set their answers per case. The relaunch tests do without
// it: one passes in recording steps, the other starts a real shell and reads its output through a
// pipe.
class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutomationConsent::setShared(consent);
        SettingsOpener::setShared(opener);
        Permissions::setMailProbe([this](std::chrono::seconds budget) {
            // Keeps each time budget, so the list's size also tells how often the probe ran.
            probeBudgets.push_back(budget);
            return probeSucceeds.load();
        });
    }
    void TearDown() override
    {
        Permissions::setMailProbe({});
        AutomationConsent::setShared(nullptr);
        SettingsOpener::setShared(nullptr);
    }

    std::shared_ptr<ScriptedAutomationConsent> consent = std::make_shared<ScriptedAutomationConsent>();
    std::shared_ptr<RecordingSettingsOpener> opener = std::make_shared<RecordingSettingsOpener>();
    std::vector<std::chrono::seconds> probeBudgets;
    // Read when the probe runs, so a test can still change it after SetUp.
    std::atomic<bool> probeSucceeds = true;
};

struct ConsentCase {
    const char* name;
    int status;
    bool prompt;
    // True in several cases where the probe must not run, so that a probe run by mistake would
    // turn the expected no into a yes.
    bool probeSucceeds;
    bool probeRuns;
    bool expected;
};

class EnsureMailAutomation : public PermissionsTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(EnsureMailAutomation, FollowsTheRecordsAndProbesOnlyWhenTheyCannotSay)
{
    const ConsentCase& c = GetParam();
    // Both kinds of question get the same status, so the outcome does not hinge on which of the
    // two is asked.
    consent->setAnswer(c.status);
    consent->setAnswerWhenAsking(c.status);
    probeSucceeds = c.probeSucceeds;

    EXPECT_EQ(Permissions::ensureMailAutomation(c.prompt), c.expected);
    // Exactly one question is expected, carrying the caller's prompt flag.
    EXPECT_EQ(consent->questions(), QList<bool>{c.prompt}); // the user is asked only with prompt
    EXPECT_EQ(probeBudgets.size(), c.probeRuns ? 1u : 0u);
    if (c.probeRuns) {
        EXPECT_EQ(probeBudgets.front(), std::chrono::seconds(5));
    }
}

// The probe runs when prompting is allowed and the status is neither granted nor denied. With
// targetNotRunning, no prompt gives no without a probe, while a prompt gives whatever the probe
// returns.
INSTANTIATE_TEST_SUITE_P(
    Codes, EnsureMailAutomation,
    ::testing::Values(
        ConsentCase{"grantedQuietly", AutomationConsent::granted, false, false, false, true},
        ConsentCase{"grantedWhenAsked", AutomationConsent::granted, true, false, false, true},
        ConsentCase{"undecidedWithoutPrompt", AutomationConsent::wouldRequireUserConsent, false, true, false, false},
        ConsentCase{"deniedWithoutPrompt", AutomationConsent::denied, false, true, false, false},
        // A refusal is final even when prompting: no probe.
        ConsentCase{"deniedWithPrompt", AutomationConsent::denied, true, true, false, false},
        ConsentCase{"notRunningWithoutPrompt", AutomationConsent::targetNotRunning, false, true, false, false},
        // Mail not running: the probe starts it and its outcome decides.
        ConsentCase{"notRunningProbeSucceeds", AutomationConsent::targetNotRunning, true, true, true, true},
        ConsentCase{"notRunningProbeFails", AutomationConsent::targetNotRunning, true, false, true, false},
        ConsentCase{"noAnswerProbeSucceeds", AutomationConsent::noAnswer, true, true, true, true},
        ConsentCase{"undecidedProbeFails", AutomationConsent::wouldRequireUserConsent, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PermissionsTest, WithoutAnInstalledProbeRecordsThatCannotSayMeanNo)
{
    // Takes out the probe that SetUp installed, leaving the prompting path with nothing to fall
    // back on.
    Permissions::setMailProbe({});
    // Scripting the asking answer is enough, as the call below prompts.
    consent->setAnswerWhenAsking(AutomationConsent::targetNotRunning);
    EXPECT_FALSE(Permissions::ensureMailAutomation(true));
}

const QString modernLink = Permissions::modernPanePrefix + Permissions::automationAnchor;
const QString legacyLink = Permissions::legacyPanePrefix + Permissions::automationAnchor;

struct PaneCase {
    const char* name;
    // Can differ per case, while the legacy anchor stays the same throughout.
    QString modernAnchor;
    bool modernOpens;
    bool legacyOpens;
    QStringList expectedAttempts;
    QStringList expectedToolTexts;
};

class OpenSettingsPane : public PermissionsTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(OpenSettingsPane, TriesModernThenLegacyThenTheOpenTool)
{
    const PaneCase& c = GetParam();
    // Only the exact legacy link is judged by legacyOpens; any other URL counts as the modern one.
    opener->setAccept([&](const QUrl& url) {
        return url.toString() == legacyLink ? c.legacyOpens : c.modernOpens;
    });

    Permissions::openSettingsPane(c.modernAnchor, Permissions::automationAnchor);

    // Refused links are in this list too, so it shows the order of the attempts and where they
    // stopped.
    QStringList attempts;
    for (const QUrl& url : opener->opened())
        attempts.append(url.toString());
    EXPECT_EQ(attempts, c.expectedAttempts);
    EXPECT_EQ(opener->toolTexts(), c.expectedToolTexts);
}

// In neitherOpens both links are refused and the tool then receives the modern text. In
// invalidModern the modernOpens flag is true but has no effect, because the legacy link is the
// only one tried; it is refused, so the tool gets its turn.
INSTANTIATE_TEST_SUITE_P(
    Order, OpenSettingsPane,
    ::testing::Values(PaneCase{"modernOpens", Permissions::automationAnchor, true, true, {modernLink}, {}},
                      PaneCase{"legacyOpens", Permissions::automationAnchor, false, true, {modernLink, legacyLink}, {}},
                      PaneCase{"neitherOpens", Permissions::automationAnchor, false, false, {modernLink, legacyLink},
                               {modernLink}},
                      // A modern link that is no valid URL is not tried; the tool still gets its text.
                      PaneCase{"invalidModern", QStringLiteral("Privacy Automation"), true, false, {legacyLink},
                               {Permissions::modernPanePrefix + QStringLiteral("Privacy Automation")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PermissionsTest, ResetsForgetTheirOwnRecordsOnly)
{
    Permissions::resetAccessibilityTCC();
    Permissions::resetAutomationTCC();
    // One record per call, in call order: neither reset touches the other service.
    EXPECT_EQ(consent->resets(), (QList<Service>{Service::accessibility, Service::automation}));
}

struct RelaunchRecord {
    QString program;
    QStringList arguments;
    // Grows together with the scheduled steps, so equal positions belong to the same request.
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> scheduled;
    int terminations = 0;
};

// The steps hold the record by reference, so it must outlive them and the step they schedule.
Permissions::RelaunchSteps recordingSteps(RelaunchRecord& record, bool starts)
{
    Permissions::RelaunchSteps steps;
    steps.startDetached = [&record, starts](const QString& program, const QStringList& arguments) {
        record.program = program;
        record.arguments = arguments;
        return starts;
    };
    // The step is stored and not run, which lets the test look at the state before and after the
    // delay.
    steps.schedule = [&record](std::chrono::milliseconds delay, std::function<void()> step) {
        record.delays.push_back(delay);
        record.scheduled.push_back(std::move(step));
    };
    steps.terminate = [&record] { ++record.terminations; };
    return steps;
}

TEST(PermissionsRelaunch, StartsTheNewInstanceWithThisProcessIdAndQuitsOnlyWhenItStarted)
{
    for (const bool starts : {true, false}) {
        RelaunchRecord record;
        EXPECT_EQ(Permissions::relaunch(recordingSteps(record, starts)), starts);

        EXPECT_EQ(record.program, QCoreApplication::applicationFilePath());
        // A round trip: the program path is put in front to form a full command line, from which
        // the process id must be read back.
        EXPECT_EQ(RelaunchHandoff::replacedProcess(QStringList{record.program} + record.arguments),
                  QCoreApplication::applicationPid());
        // Only the hand-over: never the one-time options this process may have been given.
        EXPECT_EQ(record.arguments, RelaunchHandoff::arguments(QCoreApplication::applicationPid()));
        // Holds for both outcomes: even after a successful start nothing quits inside relaunch()
        // itself.
        EXPECT_EQ(record.terminations, 0);
        if (!starts) {
            // Nothing new runs: this instance stays.
            EXPECT_TRUE(record.scheduled.empty());
            continue;
        }
        // Not at once: 0.4 seconds later.
        ASSERT_EQ(record.delays, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(400)});
        // Runs the stored step as if the delay had passed.
        record.scheduled.front()();
        EXPECT_EQ(record.terminations, 1);
    }
}

// The new instance keeps the terminal: what it writes reaches this process's standard output
// and error, and it stays in this session and process group (where Ctrl+C reaches it). No
// other descriptor of this process is handed on.
TEST(PermissionsRelaunch, TheNewInstanceKeepsTheTerminal)
{
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0); // without close-on-exec on purpose
    int capture[2];
    // The child gets this pipe only as its standard output and error, because dup2 clears
    // close-on-exec on the copies. No further copy can then hold the pipe open after the child
    // ends.
    ASSERT_EQ(::pipe2(capture, O_CLOEXEC), 0);
    // Empties the stdio buffers first, so that text already waiting does not end up in the pipe.
    std::fflush(nullptr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(capture[1], STDOUT_FILENO);
    ::dup2(capture[1], STDERR_FILENO);
    // The child inherits output and error as they are at this moment, so the redirection surrounds
    // just this call. With sh -c the first extra argument becomes $0, here the number of the
    // leaked descriptor, and its entry under /proc exists only if it was handed on. Fields 5 and 6
    // of the stat line are the process group and the session.
    const bool started = Permissions::startInThisSession(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("if [ -e /proc/$$/fd/$0 ]; then echo handed-on; else echo kept-here; fi; "
                        "echo \"group $(cut -d' ' -f5,6 /proc/$$/stat)\"; echo to-error >&2"),
         QString::number(leaked[0])});
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ::close(capture[1]);
    ::close(leaked[1]);
    // Checked only after the real output is back, so a failure is not reported into the pipe.
    ASSERT_TRUE(started);

    // Read until the child's end closes its copies of the pipe.
    QByteArray said;
    // Limits the whole wait, since a child that hangs would otherwise keep the loop going.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd ready{capture[0], POLLIN, 0};
        // Waits at most a second per round, so the 20-second limit is looked at even when nothing
        // arrives.
        if (::poll(&ready, 1, 1000) <= 0) {
            if (waited.elapsed() > 20000)
                break;
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(capture[0], buffer, sizeof buffer);
        // Zero means that all writing ends are closed, including this process's own, which was
        // closed above; a negative value is an error.
        if (n <= 0)
            break;
        said.append(buffer, n);
    }
    ::close(capture[0]);
    ::close(leaked[0]);

    const QString text = QString::fromLocal8Bit(said);
    // For process group 1200 in session 1100 the expected text is "group 1200 1100"; a child moved
    // to a group or session of its own would print other numbers.
    EXPECT_TRUE(text.contains(QStringLiteral("group %1 %2").arg(::getpgrp()).arg(::getsid(0)))) << said.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("to-error"))) << said.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("kept-here"))) << said.toStdString();
}

} // namespace
