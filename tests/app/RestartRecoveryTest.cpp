// The restart of a mail program that still holds an earlier build's compose plug-in, driven
// end to end against scripted mail processes on a virtual clock.
#include "AppFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Trace lines as the alert recorder writes them: the word alert and the key of the title.
const QString offer = QStringLiteral("alert mail_extension.restart_title");
const QString failed = QStringLiteral("alert mail_extension.restart_failed_title");
const QString reopenFailed = QStringLiteral("alert mail_extension.reopen_failed_title");
// Answers are positions in the alert's button list, where "Restart Mail Now" comes first and
// "Later" second.
constexpr int restartNow = 0;
constexpr int restartLater = 1;

// Each test sets up the mail process, launches, queues the answer to the alert and then moves the
// virtual clock. Alerts are answered from the queue at once, so the answer has to be there before
// the clock reaches the offer.
class RestartRecoveryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        makeApp(QStringLiteral("history.json"));
    }
    // Fresh recorders for an onboarded user whose accessibility trust holds.
    void makeApp(const QString& historyFile)
    {
        app = std::make_unique<FakeApp>(temp.file(historyFile));
        app->settings.setHasCompletedOnboarding(true);
        app->trust->trusted = true;
        app->scheduler->traceSchedules = false;
    }
    // A launch after an update from build 99 while mail process 500 runs.
    void launch(bool upgraded = true)
    {
        // Without an upgrade the key keeps what the defaults already hold, which makes a second
        // launch over the same app a plain relaunch.
        if (upgraded)
            app->defaults.setString(AppDelegate::lastSeenBuildKey, QStringLiteral("99"));
        // The new delegate is made before the assignment destroys the old one, so tests that
        // launch again reset the delegate first to keep the two from overlapping.
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->applicationDidFinishLaunching();
        app->take();
    }
    MailExtensionRestartRecoveryStore& store() { return delegate->mailExtensionRestartRecoveryStore(); }
    // Read in this order: the record is in the store, the delegate has recovery pending, an alert
    // is up, a restart is running. The stored flag outlives the delegate; the other three are the
    // delegate's own state.
    struct Flags {
        bool stored, pending, alert, operation;
        bool operator==(const Flags&) const = default;
    };
    Flags flags()
    {
        return {store().isRequired(), delegate->mailExtensionRestartRecoveryPending(),
                delegate->mailExtensionRestartAlertInFlight(), delegate->mailExtensionRestartOperationInFlight()};
    }
    // Takes the whole trace, keeps the mail and alert lines in their order and drops the rest, so
    // each call reports what happened since the one before.
    QStringList mailAndAlerts()
    {
        QStringList out;
        for (const QString& line : app->take())
            if (line.startsWith(QLatin1String("mail.")) || line.startsWith(QLatin1String("alert ")))
                out << line;
        return out;
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

// Steps to one millisecond before the offer is due and then onto it: 599 + 1 = 600 ms.
TEST_F(RestartRecoveryTest, OfferComesAfterSixTenthsOfASecondAndLaterDefers)
{
    app->mail->setRunning(500);
    launch();
    EXPECT_EQ(flags(), (Flags{true, true, false, false}));
    app->alerts->answers = {restartLater};
    bool alertFlagWhileUp = false;
    // The flag is true just while the alert is up, so it is sampled from inside the alert and
    // checked afterwards.
    app->alerts->whileUp = [&](const AlertSpec&) { alertFlagWhileUp = delegate->mailExtensionRestartAlertInFlight(); };

    app->scheduler->advance(599ms);
    EXPECT_TRUE(app->alerts->shown.isEmpty());
    app->scheduler->advance(1ms);
    ASSERT_EQ(app->alerts->shown.size(), 1);
    const AlertSpec& shown = app->alerts->shown.first();
    EXPECT_EQ(shown.style, AlertSpec::Style::informational);
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("build 100"))) << shown.informativeText.toStdString();
    EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("Restart Mail Now"), QStringLiteral("Later")}));
    EXPECT_TRUE(alertFlagWhileUp);

    // Required, idle: deferred at the time of the answer.
    EXPECT_EQ(flags(), (Flags{true, false, false, false}));
    // The virtual clock does not move by itself, so the stamp can be compared for equality.
    EXPECT_EQ(store().requirement()->deferredAt, app->clock.now());
    EXPECT_EQ(mailAndAlerts(), QStringList{offer});
}

// The old process is looked at every 250 ms and goes at the third look. It is therefore still
// there 500 ms after the answer and gone at 750 ms, when mail is opened again.
TEST_F(RestartRecoveryTest, RestartNowQuitsWaitsAndReopensFromWhereMailRan)
{
    app->mail->setRunning(500);
    app->mail->processes[0].quitsAfterLooks = 3;
    launch();
    app->alerts->answers = {restartNow};
    app->scheduler->advance(600ms);
    // Quitting: the requirement stays until the old process has gone.
    EXPECT_EQ(flags(), (Flags{true, true, false, true}));
    // Mail is brought to the front before it is asked to quit, and the order is part of the
    // expectation.
    EXPECT_EQ(mailAndAlerts(), (QStringList{offer, QStringLiteral("mail.activate 500"), QStringLiteral("mail.quit 500")}));

    app->scheduler->advance(500ms);
    EXPECT_EQ(flags(), (Flags{true, true, false, true}));
    app->scheduler->advance(250ms);
    EXPECT_EQ(mailAndAlerts(), QStringList{QStringLiteral("mail.open /opt/mail --sample")});
    EXPECT_EQ(flags(), (Flags{false, true, false, true})); // reopening: the completion hops to the main thread
    QCoreApplication::processEvents();
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
    EXPECT_TRUE(mailAndAlerts().isEmpty());
}

// Each case runs offer, answer and restart from the start with its own mail behaviour, then
// compares the trace, the flags and the failure stamp.
TEST_F(RestartRecoveryTest, StateTable)
{
    struct Case {
        const char* name;
        // The mail process: refuses to quit, or quits after this many looks (-1: never).
        bool refuses;
        int quitsAfterLooks;
        bool noLocation;
        // What happens while it is asked to quit.
        std::function<void(FakeMail&)> meanwhile;
        // Reported by the fake when mail is opened; nothing means the opening succeeds.
        std::optional<QString> openError;
        std::chrono::milliseconds runFor;
        QStringList trace;
        Flags end;
        // Tells the two ways to end without a restart apart: mail that would not quit leaves a
        // stamped record, while a failed reopening leaves no record, since the old process has
        // gone by then.
        bool failureStamped;
    };
    const QString quit = QStringLiteral("mail.quit 500");
    const QString activate = QStringLiteral("mail.activate 500");
    // At 250 ms a check, 120 checks take 30 s, so 31 s covers the last one. A process that goes at
    // check 120 still counts as having quit. Where process 777 turns up meanwhile, 500 goes at the
    // second check and no mail.open follows, because mail is running already.
    const Case cases[] = {
        {"refuses to quit", true, 0, false, {}, std::nullopt, 1s, {offer, activate, quit, failed}, {true, false, false, false}, true},
        {"still runs after 120 checks", false, -1, false, {}, std::nullopt, 31s,
         {offer, activate, quit, failed}, {true, false, false, false}, true},
        {"quits on the last check", false, 120, false, {}, std::nullopt, 31s,
         {offer, activate, quit, QStringLiteral("mail.open /opt/mail --sample")}, {false, false, false, false}, false},
        {"someone else started mail", false, 2,
         false, [](FakeMail& mail) { mail.processes.append(FakeMail::Process{777, std::nullopt}); }, std::nullopt, 2s,
         {offer, activate, quit}, {false, false, false, false}, false},
        {"reopen fails", false, 0, false, {}, QStringLiteral("could not start"), 1s,
         {offer, activate, quit, QStringLiteral("mail.open /opt/mail --sample"), reopenFailed}, {false, false, false, false}, false},
        {"no location: the installed mail program", false, 0, true, {}, std::nullopt, 1s,
         {offer, activate, quit, QStringLiteral("mail.open /usr/bin/quorvane-mailhost")}, {false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old delegate still works with the old app, which makeApp() is about to replace.
        delegate.reset();
        makeApp(QStringLiteral("history-%1.json").arg(c.name));
        app->mail->setRunning(500);
        // A reference into the process list, good until the list changes; the step that appends a
        // process comes later and does not use it.
        FakeMail::Process& process = app->mail->processes[0];
        process.refusesQuit = c.refuses;
        process.quitsAfterLooks = c.quitsAfterLooks;
        if (c.noLocation)
            process.location.reset();
        app->mail->openError = c.openError;
        launch();
        app->alerts->answers = {restartNow};
        app->scheduler->advance(600ms);
        // Runs after mail was asked to quit and before the clock moves to the first check.
        if (c.meanwhile)
            c.meanwhile(*app->mail);
        app->scheduler->advance(c.runFor);
        // The end of a reopening is delivered through the event loop, so the clock alone does not
        // bring the flags to rest.
        QCoreApplication::processEvents();
        EXPECT_EQ(mailAndAlerts(), c.trace);
        EXPECT_EQ(flags(), c.end);
        // The requirement is read only if there is one; a finished restart has none and counts as
        // not stamped.
        EXPECT_EQ(store().isRequired() && store().requirement()->lastFailureAt.has_value(), c.failureStamped);
    }
}

// Pins the limit from both sides: the restart is still running at 29,999 ms and has ended at
// 30,000 ms, counted from the answer and not from the launch.
TEST_F(RestartRecoveryTest, GivesMailThirtySecondsToQuit)
{
    app->mail->setRunning(500);
    // Minus one makes the process ignore the quit request for good, so the time limit alone can
    // end the restart.
    app->mail->processes[0].quitsAfterLooks = -1;
    launch();
    app->alerts->answers = {restartNow};
    app->scheduler->advance(600ms);
    const auto asked = app->scheduler->now;
    app->scheduler->advance(29999ms);
    EXPECT_TRUE(delegate->mailExtensionRestartOperationInFlight());
    app->scheduler->advance(1ms);
    EXPECT_FALSE(delegate->mailExtensionRestartOperationInFlight());
    EXPECT_EQ(app->scheduler->now - asked, 30s);
    EXPECT_EQ(store().requirement()->lastFailureAt, app->clock.now());
}

// Three scenes share one app, so the defaults carry over from launch to launch; the first scene
// depends on that, as it needs the record of the earlier launch.
TEST_F(RestartRecoveryTest, MailGoneBeforeOrDuringTheOffer)
{
    // Relaunch after the user quit mail: the stale record goes at launch; no offer.
    app->mail->setRunning(500);
    launch();
    app->alerts->answers = {restartLater};
    // One second takes the clock past the offer at 600 ms, and "Later" leaves the record in place
    // for the relaunch.
    app->scheduler->advance(1s);
    delegate.reset();
    app->mail->setRunning(std::nullopt);
    launch(/*upgraded=*/false);
    EXPECT_FALSE(store().isRequired());
    EXPECT_FALSE(delegate->mailExtensionRestartRecoveryPending());
    app->scheduler->advance(2s);
    // The first offer is not in this trace, because launch() emptied it.
    EXPECT_EQ(mailAndAlerts(), QStringList{});

    // Mail restarted by the user while the offer waits behind a modal window: the next
    // retry clears the pending flag without showing anything.
    delegate.reset();
    app->mail->setRunning(600);
    launch();
    app->application->modal = true;
    app->scheduler->advance(2s);
    // The offer was due after 600 ms; after 2 s behind the modal window it is still waiting and
    // has not been given up.
    EXPECT_TRUE(delegate->mailExtensionRestartRecoveryPending());
    app->mail->setRunning(601);
    app->application->modal = false;
    // Long enough for the next retry. That retry finds process 601 where the record names 600, so
    // the record goes as well.
    app->scheduler->advance(500ms);
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
    EXPECT_EQ(mailAndAlerts(), QStringList{});

    // Mail quit while the offer was up: restart now finds nothing to restart.
    delegate.reset();
    app->mail->setRunning(700);
    launch();
    app->alerts->answers = {restartNow};
    // Mail disappears before the answer is handled. The answer is still "restart now", but the
    // trace ends at the offer, with no activate and no quit.
    app->alerts->whileUp = [&](const AlertSpec&) { app->mail->setRunning(std::nullopt); };
    app->scheduler->advance(600ms);
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
    EXPECT_EQ(mailAndAlerts(), QStringList{offer});
}

// Calls the command in three states: while its alert is up, while a restart runs, and when mail
// has gone.
TEST_F(RestartRecoveryTest, RestartCommandOffersAgainOnceAtATime)
{
    app->mail->setRunning(500);
    launch();
    app->alerts->answers = {restartLater};
    app->scheduler->advance(1s);
    app->take();

    // Two quick calls: the second does nothing while the first's alert is up.
    app->alerts->answers = {restartLater};
    // Calls the command again from inside the first call's alert. A second offer would show up as
    // another line in the trace.
    app->alerts->whileUp = [&](const AlertSpec&) {
        EXPECT_TRUE(delegate->mailExtensionRestartRecoveryPending());
        delegate->restartMailForExtension();
    };
    delegate->restartMailForExtension();
    EXPECT_EQ(mailAndAlerts(), QStringList{offer});

    // ... and while the restart runs.
    app->alerts->whileUp = nullptr;
    app->alerts->answers = {restartNow};
    app->mail->processes[0].quitsAfterLooks = -1;
    // The clock does not move between these calls, so the second finds the first one's restart
    // under way and adds no line.
    delegate->restartMailForExtension();
    delegate->restartMailForExtension();
    EXPECT_EQ(mailAndAlerts(), (QStringList{offer, QStringLiteral("mail.activate 500"), QStringLiteral("mail.quit 500")}));

    // With no requirement left, the command does nothing.
    app->scheduler->advance(31s);
    app->take();
    app->mail->setRunning(std::nullopt);
    delegate->restartMailForExtension();
    EXPECT_TRUE(mailAndAlerts().isEmpty());
    EXPECT_FALSE(delegate->mailExtensionRestartRecoveryPending());
}

// The test changes the process list and then calls the observer itself, as a lifecycle notice
// would.
TEST_F(RestartRecoveryTest, MailLaunchAndTerminationReconcile)
{
    app->mail->setRunning(500);
    launch();
    // Offer scheduled; another mail process appears: the old one is gone.
    app->mail->setRunning(501);
    app->mail->observer(MailLifecycle::Change::launched);
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
    // Goes beyond the 600 ms of the offer already scheduled, which must find nothing left to
    // offer.
    app->scheduler->advance(1s);
    EXPECT_TRUE(mailAndAlerts().isEmpty());

    // During a restart the operation clears the flags itself.
    delegate.reset();
    app->mail->setRunning(500);
    app->mail->processes[0].quitsAfterLooks = -1;
    launch();
    app->alerts->answers = {restartNow};
    app->scheduler->advance(600ms);
    app->mail->setRunning(std::nullopt);
    app->mail->observer(MailLifecycle::Change::terminated);
    // The notice removes the record at once, but pending and operation stay set: the running
    // restart still owns them and lets go after its next check, 250 ms on.
    EXPECT_EQ(flags(), (Flags{false, true, false, true}));
    app->scheduler->advance(250ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(flags(), (Flags{false, false, false, false}));
}

} // namespace
} // namespace quorvane::test
