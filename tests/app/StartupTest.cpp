/*
 * These tests launch an AppDelegate on fakes that write each call into one trace, and check which
 * steps start-up takes, in what order and with what delays. A test first prepares the stored
 * defaults, settings and fakes, then calls launch() and reads the trace with take(), which also
 * empties it. Delayed steps wait in the fake scheduler until runAll(), so a test can change the
 * conditions between the launch and the moment they run. Beyond the launch, the tests cover second
 * instances, upgrades, hotkeys that follow settings and templates, and termination.
 */
#include "AppFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenuBar>

namespace quorvane::test {
namespace {

const char* const letterA = "{0a0a0a0a-0000-4000-8000-00000000000a}";
const char* const letterB = "{0b0b0b0b-0000-4000-8000-00000000000b}";

// Making the app and launching it are separate steps, because start-up reads the defaults and
// settings at once: whatever a test wants it to see must be set before launch().
class StartupTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
    }
    void TearDown() override
    {
        // The delegate must go while the fakes behind its environment still exist.
        delegate.reset();
        app.reset();
        TempDirTest::TearDown();
    }
    AppDelegate& launch()
    {
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(StartupTest, FirstLaunchRunsEveryStepInOrder)
{
    temp.write(QStringLiteral("XDG_DATA_HOME/Brindlecove/samples.json"), "[]");
    // A running mail program alone does not call for a restart: with no earlier build recorded,
    // this launch leaves no restart requirement behind, as checked further down.
    app->mail->setRunning(777);
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("Thank you!"), 3)};

    AppDelegate& launched = launch();

    EXPECT_EQ(AppDelegate::shared(), &launched);
    // The whole trace is compared, so an added, missing or moved step fails the test. The order
    // carries meaning: the trust check comes before the What's New decision, whose line reports
    // the blockers. The template with hotkey 3 appears as [3], and the closing 400 ms are the
    // delay of the onboarding window.
    const QStringList expected = {
        QStringLiteral("instances.query menu=1 moved=1"),
        QStringLiteral("statusItem.create lastRunBuild=100"),
        QStringLiteral("statusItem.show"),
        QStringLiteral("services.servicesProvider"),
        QStringLiteral("services.crashReporter"),
        QStringLiteral("services.composeActionRouter"),
        QStringLiteral("services.followUps"),
        QStringLiteral("services.syncToExtension"),
        QStringLiteral("mail.observe"),
        QStringLiteral("whatsNew.registerLaunch <none> 100"),
        QStringLiteral("updater.start"),
        QStringLiteral("trust.check"),
        QStringLiteral("whatsNew.decision 100 onboarded=0 blockers=0"),
        QStringLiteral("services.remoteConfig lastSeenBuild=100"),
        QStringLiteral("services.startTelemetry"),
        QStringLiteral("telemetry app.launched"),
        QStringLiteral("hotkeys.unregister 1"),
        QStringLiteral("hotkeys.register 1 key=4d mods=6000000"),
        QStringLiteral("hotkeys.myActions [3]"),
        QStringLiteral("schedule 400ms"),
    };
    EXPECT_EQ(app->take(), expected);

    // The status item carries the branded image and answers clicks.
    ASSERT_NE(app->statusItem, nullptr);
    EXPECT_FALSE(app->statusItem->icon().isNull());
    EXPECT_EQ(app->statusItem->accessibleName(), QStringLiteral("Quorvane"));

    // Onboarding comes 0.4 seconds later; nothing else was created meanwhile.
    app->scheduler->runAll();
    EXPECT_EQ(shown(app->take()), QStringList{QStringLiteral("window.onboarding makeKey")});
    EXPECT_EQ(app->panel, nullptr);
    EXPECT_FALSE(app->defaults.contains(MailExtensionRestartRecoveryStore::requirementKey)); // a first launch

    // The launch keys.
    EXPECT_EQ(app->defaults.string(QStringLiteral("lastSeenBuild")), QStringLiteral("100"));
    EXPECT_EQ(app->defaults.storedBoolean(QStringLiteral("lastSeenAccessibilityTrusted")), false);
    // The pid stored here is that of this process, not the 777 of the mail program.
    EXPECT_EQ(app->defaults.integerNumber(QStringLiteral("mailExtension.hostReadyPID")),
              QCoreApplication::applicationPid());
    EXPECT_EQ(app->defaults.string(QStringLiteral("mailExtension.hostReadyBuild")), QStringLiteral("100"));
}

TEST_F(StartupTest, SecondInstanceActivatesTheFirstLogsAndExitsWithoutStatusItem)
{
    temp.write(QStringLiteral("XDG_DATA_HOME/Brindlecove/samples.json"), "[]");
    // Of the two other instances, the first, 4242, is the one brought forward.
    app->instances->others = {4242, 5151};

    // The message goes to stderr, so the capture has to surround the launch.
    testing::internal::CaptureStderr();
    launch();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("instances.query menu=1 moved=1"),
                                        QStringLiteral("instances.activate 4242"),
                                        QStringLiteral("application.terminate")}));
    EXPECT_NE(log.find("[Quorvane] another instance is running (pid=4242) \u2014 exiting."), std::string::npos) << log;
    EXPECT_EQ(delegate->statusItem(), nullptr);
    // The launch ends before any build is recorded, so the next real launch still compares itself
    // with the state from before.
    EXPECT_FALSE(app->defaults.contains(QStringLiteral("lastSeenBuild")));
    EXPECT_FALSE(app->defaults.contains(QStringLiteral("lastRunBuild")));
}

TEST_F(StartupTest, ABackgroundLaunchLeavesTheRunningInstanceAlone)
{
    app->instances->others = {4242};
    AppEnvironment environment = app->environment();
    // A background launch gives way to the running instance just the same, but does not bring it
    // forward.
    environment.launchedInBackground = true;
    delegate = std::make_unique<AppDelegate>(environment);
    testing::internal::CaptureStderr();
    delegate->applicationDidFinishLaunching();
    (void)testing::internal::GetCapturedStderr();
    const QStringList trace = app->take();
    EXPECT_TRUE(trace.filter(QStringLiteral("instances.activate")).isEmpty()) << trace.join(u' ').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("application.terminate")));
    EXPECT_EQ(delegate->statusItem(), nullptr);
}

// One row of the upgrade table: the state left by the last run, the state found now, and what
// start-up must make of the two. The running build is 100, so "99" stands for an upgrade and "100"
// for a plain restart.
struct UpgradeCase {
    const char* name;
    // Without a value the key is not written at all, which is how a first launch looks.
    std::optional<QString> lastSeenBuild;
    bool trustedBefore;
    bool trustedNow;
    bool onboarded;
    // The trust at the time the delayed steps run, which may differ from trustedNow if the user
    // grants it meanwhile.
    bool trustedAtRecheck;
    // What start-up schedules and what the scheduled steps then do.
    int blockers;
    QStringList scheduled;
    QStringList later;
    bool pendingAfter;
    // Depends on the build change alone: 99 to 100 reports an update whatever the trust or
    // onboarding, a first launch or the same build does not.
    bool updateEvent;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const UpgradeCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpgradeTest : public StartupTest, public testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, AccessibilityCheckAfterAnUpgrade)
{
    const UpgradeCase& c = GetParam();
    if (c.lastSeenBuild)
        app->defaults.setString(QStringLiteral("lastSeenBuild"), *c.lastSeenBuild);
    // Start-up compares this with the current trust and then overwrites it, as the check after the
    // launch shows.
    app->defaults.setBool(QStringLiteral("lastSeenAccessibilityTrusted"), c.trustedBefore);
    app->settings.setHasCompletedOnboarding(c.onboarded);
    app->trust->trusted = c.trustedNow;

    launch();
    const QStringList trace = app->take();
    EXPECT_TRUE(trace.contains(QStringLiteral("whatsNew.decision 100 onboarded=%1 blockers=%2").arg(c.onboarded).arg(c.blockers)))
        << trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(trace.filter(QStringLiteral("schedule ")), c.scheduled);
    EXPECT_EQ(trace.contains(QStringLiteral("telemetry update.installed fromBuild=99,toBuild=100")), c.updateEvent);
    EXPECT_EQ(app->defaults.storedBoolean(QStringLiteral("lastSeenAccessibilityTrusted")), c.trustedNow);

    // Set between the launch and runAll(), so only the delayed steps see it. In
    // UpgradeNeverTrustedTrustArrives trust is missing at launch, a step is set for 8000 ms, and
    // trust is there when it runs: no alert appears and nothing stays pending.
    app->trust->trusted = c.trustedAtRecheck;
    app->scheduler->runAll();
    EXPECT_EQ(shown(app->take()), c.later);
    EXPECT_EQ(delegate->accessibilityRecoveryPending(), c.pendingAfter);
}

const QString onboarding = QStringLiteral("window.onboarding makeKey");
const QString recovery = QStringLiteral("alert ax.upgrade_recovery_title");

// Trust that was there before an upgrade and is now gone is looked at again after 1600 ms; trust
// that was never there gets 8000 ms. If onboarding is not done, its window comes after 400 ms
// instead and the recovery does not start. A revoked trust without a build change schedules
// nothing. The lambda turns each name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeTest,
    testing::Values(
        UpgradeCase{"FirstLaunch", std::nullopt, false, false, true, false, 0, {}, {}, false, false},
        UpgradeCase{"SameBuildTrustRevoked", QStringLiteral("100"), true, false, true, false, 0, {}, {}, false, false},
        UpgradeCase{"UpgradeLostTrust", QStringLiteral("99"), true, false, true, false, 2,
                    {QStringLiteral("schedule 1600ms")}, {recovery}, true, true},
        UpgradeCase{"UpgradeNeverTrustedTrustArrives", QStringLiteral("99"), false, false, true, true, 2,
                    {QStringLiteral("schedule 8000ms")}, {}, false, true},
        UpgradeCase{"UpgradeNeverTrustedStillMissing", QStringLiteral("99"), false, false, true, false, 2,
                    {QStringLiteral("schedule 8000ms")}, {recovery}, true, true},
        UpgradeCase{"UpgradeNeverTrustedBeforeOnboarding", QStringLiteral("99"), false, false, false, false, 0,
                    {QStringLiteral("schedule 400ms")}, {onboarding}, false, true},
        UpgradeCase{"UpgradeStillTrusted", QStringLiteral("99"), true, true, true, true, 0, {}, {}, false, true}),
    [](const testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, PendingRestartAndModalWindowHoldBackWhatsNew)
{
    // Each row combines the two things that can hold back What's New with the decision the fake
    // gives, and lists the delayed steps in the order they must be scheduled.
    struct Case {
        bool restartPending;
        bool modal;
        WhatsNewDecision::Kind decision;
        int blockers;
        QStringList scheduled;
    };
    const QString offer = QStringLiteral("schedule 600ms");
    const QString updaterRetry = QStringLiteral("schedule 500ms");
    const QString whatsNew = QStringLiteral("schedule 1000ms");
    // The blockers add up as bits: an open modal window is 1, a pending restart 2, both together
    // 3. With any blocker the updater is tried again after 500 ms. What's New is scheduled for a
    // blocked as well as a ready decision, but not for "nothing", so the third row lacks the 1000
    // ms step.
    const Case cases[] = {
        {true, false, WhatsNewDecision::Kind::blocked, 2, {offer, updaterRetry, whatsNew}},
        {false, true, WhatsNewDecision::Kind::blocked, 1, {updaterRetry, whatsNew}},
        {true, true, WhatsNewDecision::Kind::nothing, 3, {offer, updaterRetry}},
        {false, false, WhatsNewDecision::Kind::ready, 0, {whatsNew}},
    };
    for (const Case& c : cases) {
        // The blockers value differs in each row, so it can name the row in a failure and its
        // history file below.
        SCOPED_TRACE(c.blockers);
        // The delegate of the previous row goes first, since the next line destroys the fakes it
        // was launched on.
        delegate.reset();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history-%1.json").arg(c.blockers)));
        app->settings.setHasCompletedOnboarding(true);
        app->defaults.setString(QStringLiteral("lastSeenBuild"), QStringLiteral("99"));
        // Trust is present, so that no accessibility recovery adds its own blocker and delay to
        // the row.
        app->trust->trusted = true;
        if (c.restartPending)
            app->mail->setRunning(500); // the build rose while the mail program ran
        app->application->modal = c.modal;
        app->whatsNew->decision = {c.decision, QStringLiteral("99")};

        launch();
        const QStringList trace = app->take();
        EXPECT_TRUE(trace.contains(QStringLiteral("whatsNew.decision 100 onboarded=1 blockers=%1").arg(c.blockers)));
        EXPECT_EQ(trace.filter(QStringLiteral("schedule ")), c.scheduled);
        // The updater starts during the launch only if nothing blocks; otherwise it is left to the
        // retry.
        EXPECT_EQ(trace.contains(QStringLiteral("updater.start")), !c.restartPending && !c.modal);
        EXPECT_EQ(delegate->mailExtensionRestartRecoveryPending(), c.restartPending);
    }
}

TEST_F(StartupTest, DelayedStepsDoNothingOnceTheDelegateIsGone)
{
    launch();
    // Without a waiting step the test would prove nothing.
    ASSERT_FALSE(app->scheduler->pending.empty());
    app->take();
    // The scheduler belongs to the app and still holds the callbacks, which must notice that their
    // delegate no longer exists.
    delegate.reset();
    app->scheduler->runAll();
    EXPECT_TRUE(app->take().isEmpty());
}

TEST_F(StartupTest, PanelHotkeyFollowsTheSettingAfterLaunch)
{
    app->settings.setGlobalHotkeyEnabled(false);
    launch();
    EXPECT_TRUE(app->take().filter(QStringLiteral("hotkeys.register 1")).isEmpty());
    // Gives a change notice that may be queued the chance to arrive before the trace is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->take().isEmpty()); // the value at launch is not a change

    app->settings.setGlobalHotkeyEnabled(true);
    QCoreApplication::processEvents();
    // Turning the hotkey on first removes id 1 and then registers it, so a registration left from
    // before cannot remain beside the new one.
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("hotkeys.unregister 1"),
                                        QStringLiteral("hotkeys.register 1 key=4d mods=6000000")}));

    // The hotkey toggles the panel.
    app->hotkeys->actions.at(1)();
    EXPECT_TRUE(app->panel && app->panel->visible);
    app->take();

    app->settings.setGlobalHotkeyEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("hotkeys.unregister 1")});
}

TEST_F(StartupTest, TemplateEditsRegisterHotkeysAgainOnlyWhenTheirSignatureChanges)
{
    // The last argument is the hotkey digit that shows up in the trace: 3 for this template, 5 for
    // the next.
    const MyActionTemplate a = makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("Thank you!"), 3);
    const MyActionTemplate b = makeTemplate(letterB, QStringLiteral("Later"), QStringLiteral("I'll reply soon."), 5);
    app->templates->list = {a, b};
    launch();
    app->take();

    // Changes arrive through the event loop, so it must run before the trace is read; the result
    // then holds what this one edit caused.
    auto edit = [&](QList<MyActionTemplate> templates) {
        app->templates->setTemplates(std::move(templates));
        QCoreApplication::processEvents();
        return app->take();
    };

    // Another name and another text leave the set of hotkeys as it was, so nothing is registered.
    MyActionTemplate renamed = a;
    renamed.name = QStringLiteral("Many thanks");
    renamed.body = QStringLiteral("Thank you so much!");
    EXPECT_TRUE(edit({renamed, b}).isEmpty());

    // A body of nothing but white space takes the template out of the hotkeys: [3,5] becomes [3].
    MyActionTemplate blank = b;
    blank.body = QStringLiteral(" \n\t ");
    EXPECT_EQ(edit({renamed, blank}), QStringList{QStringLiteral("hotkeys.myActions [3]")});

    // With its text back, 5 returns. The templates now come in the order 5, 3, yet the list reads
    // [3,5].
    EXPECT_EQ(edit({b, renamed}), QStringList{QStringLiteral("hotkeys.myActions [3,5]")});
}

TEST_F(StartupTest, BecomingActiveRegistersMyActionHotkeysAgain)
{
    app->templates->list = {makeTemplate(letterA, QStringLiteral("Thanks"), QStringLiteral("Thank you!"), 2)};
    launch();
    app->take();
    // Unlike an edit, becoming active registers again even though no template has changed.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("hotkeys.myActions [2]")});
}

TEST_F(StartupTest, TerminationFlushesPendingTemplateSaveThenUnregistersAllHotkeys)
{
    launch();
    app->take();

    // Stands for an edit that is not yet written; quitting must save it before the hotkeys go.
    app->templates->pendingSave = true;
    delegate->applicationWillTerminate();
    EXPECT_EQ(app->take(), (QStringList{QStringLiteral("templates.save"), QStringLiteral("hotkeys.unregisterAll")}));

    // The first call used up the pending save, so a second one writes nothing and merely
    // unregisters again.
    delegate->applicationWillTerminate();
    EXPECT_EQ(app->take(), QStringList{QStringLiteral("hotkeys.unregisterAll")});
}

TEST_F(StartupTest, StatusItemWithoutTrayStillExistsAndSaysSoPlainly)
{
    app->statusItemHasButton = false;
    testing::internal::CaptureStderr();
    launch();
    const std::string log = testing::internal::GetCapturedStderr();
    // The item must exist even without a tray, so code that uses statusItem() after a launch does
    // not meet a null pointer for this reason.
    EXPECT_NE(delegate->statusItem(), nullptr);
    EXPECT_NE(log.find("no system tray is available"), std::string::npos) << log;
}

} // namespace
} // namespace quorvane::test
