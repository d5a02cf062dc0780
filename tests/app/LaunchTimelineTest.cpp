// The presentations after launch on a virtual clock: the restart offer first, then the
// updater, onboarding, what's new and the accessibility recovery as their blockers allow.
#include "AppFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

const QString offer = QStringLiteral("alert mail_extension.restart_title");
const QString axRecovery = QStringLiteral("alert ax.upgrade_recovery_title");
const QString axStep2 = QStringLiteral("alert ax.upgrade_recovery_step2_title");
const QString onboardingShown = QStringLiteral("window.onboarding makeKey");
const QString whatsNewShown = QStringLiteral("window.whatsNew makeKey");
const QString updater = QStringLiteral("updater.start");

class LaunchTimelineTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->scheduler->traceSchedules = false;
        app->defaults.setString(AppDelegate::lastSeenBuildKey, QStringLiteral("99"));
        app->trust->trusted = true;
        app->settings.setHasCompletedOnboarding(true);
        app->whatsNew->followBlockers = true;
    }
    // Back to just before a launch after the upgrade from build 99, at time zero.
    void startOver()
    {
        delegate.reset();
        app->scheduler->now = 0ms;
        app->defaults.setString(AppDelegate::lastSeenBuildKey, QStringLiteral("99"));
    }
    void launch()
    {
        delegate = std::make_unique<AppDelegate>(app->environment());
        delegate->applicationDidFinishLaunching();
    }
    // What was shown until `until` after launch, each with its time.
    QStringList runUntil(std::chrono::milliseconds until)
    {
        QStringList out;
        while (app->scheduler->now < until) {
            app->scheduler->advance(std::min<std::chrono::milliseconds>(50ms, until - app->scheduler->now));
            QCoreApplication::processEvents(); // completions that hop to the main thread
            for (const QString& line : shown(app->take()))
                out << QStringLiteral("%1 %2").arg(app->scheduler->now.count()).arg(line);
        }
        return out;
    }
    // The alert comes up with `answer`; meanwhile time moves on by `upFor`.
    void answerAfter(std::chrono::milliseconds upFor, int answer)
    {
        app->alerts->answers.append(answer);
        app->alerts->whileUp = [this, upFor](const AlertSpec&) {
            app->alerts->whileUp = nullptr;
            app->scheduler->advance(upFor);
        };
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(LaunchTimelineTest, RestartOfferGoesFirstAndOnboardingWaitsForTheRestart)
{
    app->settings.setHasCompletedOnboarding(false);
    app->mail->setRunning(500);
    app->mail->processes[0].quitsAfterLooks = 8; // about two seconds to quit
    app->alerts->answers = {0};                   // restart now
    launch();
    EXPECT_TRUE(shown(app->take()).isEmpty()); // the updater waits too

    // Mail has quit and is reopened at 600 + 8 x 250 ms; the next half-second checks of
    // onboarding (every 0.5 s from 0.4 s) and of the updater (from 0) find the way clear.
    EXPECT_EQ(runUntil(5s), (QStringList{QStringLiteral("600 ") + offer, QStringLiteral("2900 ") + onboardingShown,
                                         QStringLiteral("2900 ") + onboardingShown, QStringLiteral("3000 ") + updater}));
}

TEST_F(LaunchTimelineTest, OnboardingWaitsForTheOfferToBeAnswered)
{
    app->settings.setHasCompletedOnboarding(false);
    app->mail->setRunning(500);
    answerAfter(3s, 1); // "later", three seconds after it came up
    launch();
    // The offer is up from 0.6 s to 3.6 s (it is listed when it returns).
    EXPECT_EQ(runUntil(5s), (QStringList{QStringLiteral("3600 ") + offer, QStringLiteral("3900 ") + onboardingShown,
                                         QStringLiteral("3900 ") + onboardingShown, QStringLiteral("4000 ") + updater}));
}

TEST_F(LaunchTimelineTest, WhatsNewRetriesEverySecondWhileAnAlertIsUpAndGivesUpAfter120)
{
    app->whatsNew->decision = {WhatsNewDecision::Kind::ready, QStringLiteral("99")};
    app->application->modal = true; // an alert of another part is up
    launch();
    app->take();
    app->scheduler->advance(5500ms);
    EXPECT_EQ(app->take().filter(QStringLiteral("whatsNew.decision")).size(), 5); // 1 s, 2 s ... 5 s
    app->application->modal = false;
    const QStringList timeline = runUntil(7s);
    EXPECT_EQ(timeline, (QStringList{QStringLiteral("6000 ") + updater, QStringLiteral("6000 ") + whatsNewShown}));
    EXPECT_EQ(app->defaults.string(WhatsNewDelivery::lastPresentedBuildKey), QStringLiteral("100"));
    EXPECT_FALSE(app->defaults.contains(WhatsNewDelivery::pendingPreviousBuildKey));

    // Blocked for good: 1 + 120 checks, then silence.
    startOver();
    app->application->modal = true;
    launch();
    app->take();
    app->scheduler->advance(200s);
    EXPECT_EQ(app->take().filter(QStringLiteral("whatsNew.decision")).size(), 121);
    app->application->modal = false;
    app->scheduler->advance(10s);
    EXPECT_TRUE(shown(app->take()).filter(QStringLiteral("whatsNew")).isEmpty());
}

TEST_F(LaunchTimelineTest, LostTrustBlocksWhatsNewUntilTheRecoveryIsAnswered)
{
    app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, true);
    app->trust->trusted = false;
    app->whatsNew->decision = {WhatsNewDecision::Kind::ready, QStringLiteral("99")};
    answerAfter(2s, 1); // "later"
    launch();
    EXPECT_TRUE(delegate->accessibilityRecoveryPending());
    EXPECT_TRUE(app->take().contains(QStringLiteral("whatsNew.decision 100 onboarded=1 blockers=2")));
    const QStringList timeline = runUntil(6s);
    // The alert is up from 1.6 s to 3.6 s; what's new proceeds at its next check.
    EXPECT_EQ(timeline, (QStringList{QStringLiteral("3600 ") + axRecovery, QStringLiteral("4000 ") + whatsNewShown}));
    EXPECT_FALSE(delegate->accessibilityRecoveryPending());
}

TEST_F(LaunchTimelineTest, AccessibilityRecoveryWaitsForTheRestartOffer)
{
    app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, true);
    app->trust->trusted = false;
    app->mail->setRunning(500);
    answerAfter(2s, 1); // the offer: later, after two seconds
    app->alerts->answers.append(1);
    launch();
    // The recovery was due at 1.6 s; it retries every 0.5 s until the offer is answered.
    EXPECT_EQ(runUntil(4s), (QStringList{QStringLiteral("2600 ") + offer, QStringLiteral("3000 ") + updater,
                                         QStringLiteral("3100 ") + axRecovery}));
}

TEST_F(LaunchTimelineTest, RecheckAfterEightSecondsWhenTrustWasMissingBefore)
{
    for (const bool trustArrives : {true, false}) {
        SCOPED_TRACE(trustArrives);
        startOver();
        app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, false);
        app->trust->trusted = false;
        app->alerts->answers = {1};
        launch();
        EXPECT_TRUE(delegate->accessibilityRecoveryPending());
        app->take();
        app->scheduler->advance(7950ms);
        app->trust->trusted = trustArrives;
        EXPECT_TRUE(shown(app->take()).filter(QStringLiteral("alert")).isEmpty());
        const QStringList timeline = runUntil(9s);
        EXPECT_EQ(timeline, trustArrives ? QStringList{} : QStringList{QStringLiteral("8000 ") + axRecovery});
        EXPECT_FALSE(delegate->accessibilityRecoveryPending());
    }
}

TEST_F(LaunchTimelineTest, AccessibilityRecoveryGivesUpAfter120RetriesAndKeepsBlockingWhatsNew)
{
    app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, true);
    app->trust->trusted = false;
    app->whatsNew->decision = {WhatsNewDecision::Kind::ready, QStringLiteral("99")};
    app->application->modal = true;
    launch();
    app->scheduler->advance(1600ms + 120 * 500ms);
    app->application->modal = false;
    app->take();
    app->scheduler->advance(100s);
    const QStringList later = app->take();
    EXPECT_TRUE(shown(later).filter(QStringLiteral("alert")).isEmpty());
    EXPECT_TRUE(delegate->accessibilityRecoveryPending());
    EXPECT_TRUE(later.contains(QStringLiteral("whatsNew.decision 100 onboarded=1 blockers=2")));
    EXPECT_FALSE(later.contains(whatsNewShown));
}

TEST_F(LaunchTimelineTest, FixPathResetsOpensThePaneAndOffersTheRelaunch)
{
    app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, true);
    app->trust->trusted = false;
    for (const int secondAnswer : {1, 0}) {
        SCOPED_TRACE(secondAnswer);
        startOver();
        app->defaults.setBool(AppDelegate::lastSeenAccessibilityTrustedKey, true);
        app->alerts->answers = {0, secondAnswer};
        launch();
        app->take();
        app->scheduler->advance(1600ms);
        EXPECT_EQ(app->take(), (QStringList{axRecovery, QStringLiteral("permissions.resetAccessibility"),
                                            QStringLiteral("permissions.openPane Privacy_Accessibility Privacy_Accessibility")}));
        EXPECT_TRUE(delegate->accessibilityRecoveryPending()); // until the second step is answered
        EXPECT_FALSE(app->alerts->shown.last().activates);
        app->scheduler->advance(599ms);
        EXPECT_TRUE(app->take().filter(QStringLiteral("alert")).isEmpty());
        app->scheduler->advance(1ms);
        QStringList expected{axStep2};
        if (secondAnswer == 0)
            expected << QStringLiteral("permissions.relaunch");
        EXPECT_EQ(app->take().filter(QRegularExpression(QStringLiteral("^(alert|permissions)"))), expected);
        EXPECT_FALSE(delegate->accessibilityRecoveryPending());
    }
}

TEST_F(LaunchTimelineTest, WhatsNewWindowLatchAndBookkeeping)
{
    app->defaults.setString(WhatsNewDelivery::pendingPreviousBuildKey, QStringLiteral("98"));
    launch();
    app->scheduler->advance(1s);
    app->take();
    FakeWindow& window = (*app->controllers)[ControllerWindow::whatsNew];

    // From the menu: prepared for the pending build, brought forward once within 0.7 s.
    delegate->openWhatsNew();
    delegate->openWhatsNew();
    EXPECT_TRUE(delegate->whatsNewPresentationInFlight());
    app->scheduler->advance(600ms);
    QStringList trace = app->take();
    EXPECT_EQ(trace.filter(QStringLiteral("controllers.prepareWhatsNew")), QStringList{QStringLiteral("controllers.prepareWhatsNew 98")});
    EXPECT_EQ(trace.filter(QStringLiteral("makeKey")).size(), 1);
    EXPECT_EQ(app->defaults.string(WhatsNewDelivery::lastPresentedBuildKey), QStringLiteral("100")); // the release build
    EXPECT_FALSE(app->defaults.contains(WhatsNewDelivery::pendingPreviousBuildKey));
    app->scheduler->advance(100ms);
    EXPECT_FALSE(delegate->whatsNewPresentationInFlight());

    // Visible and key: only ordered front, no latch.
    delegate->openWhatsNew();
    EXPECT_FALSE(delegate->whatsNewPresentationInFlight());
    EXPECT_EQ(app->take().filter(QStringLiteral("window.")), QStringList{QStringLiteral("window.whatsNew orderFront")});

    // Visible but not key: brought forward again.
    window.key = false;
    delegate->openWhatsNew();
    EXPECT_TRUE(delegate->whatsNewPresentationInFlight());
    app->scheduler->advance(1s);
    EXPECT_EQ(app->take().filter(QStringLiteral("makeKey")).size(), 1);

    // A window that is not visible when the bookkeeping runs is not recorded.
    window.close();
    app->defaults.setString(WhatsNewDelivery::pendingPreviousBuildKey, QStringLiteral("99"));
    app->defaults.remove(WhatsNewDelivery::lastPresentedBuildKey);
    app->controllers->missing = {int(ControllerWindow::whatsNew)};
    delegate->openWhatsNew();
    app->scheduler->advance(1s);
    EXPECT_FALSE(app->defaults.contains(WhatsNewDelivery::lastPresentedBuildKey));
    EXPECT_EQ(app->defaults.string(WhatsNewDelivery::pendingPreviousBuildKey), QStringLiteral("99"));
}

TEST_F(LaunchTimelineTest, AutomaticWhatsNewRespectsTheBookkeepingAndTheLatch)
{
    app->whatsNew->decision = {WhatsNewDecision::Kind::ready, QStringLiteral("99")};
    app->whatsNew->shouldBegin = false; // already presented, or not the release build
    launch();
    app->take();
    EXPECT_TRUE(runUntil(3s).isEmpty());

    // The menu command under way: the automatic presentation does not bring it forward again.
    startOver();
    app->whatsNew->shouldBegin = true;
    launch();
    app->scheduler->advance(700ms);
    delegate->openWhatsNew();
    app->scheduler->advance(200ms); // the window is up but not yet key elsewhere
    (*app->controllers)[ControllerWindow::whatsNew].key = false;
    app->take();
    app->scheduler->advance(200ms); // the automatic check at 1 s
    EXPECT_TRUE(app->take().filter(QStringLiteral("makeKey")).isEmpty());
}

TEST_F(LaunchTimelineTest, DelayedPresentationsDoNothingOnceTheDelegateIsGone)
{
    app->settings.setHasCompletedOnboarding(false);
    app->mail->setRunning(500);
    app->application->modal = true;
    launch();
    app->take();
    delegate.reset();
    app->scheduler->advance(10s);
    EXPECT_TRUE(app->take().isEmpty());
}

TEST_F(LaunchTimelineTest, ABackgroundLaunchPresentsNoWindow)
{
    // Started by the compose plug-in to take a request: the user keeps working where they are.
    for (const bool background : {false, true}) {
        startOver();
        app->settings.setHasCompletedOnboarding(false);
        AppEnvironment environment = app->environment();
        environment.launchedInBackground = background;
        delegate = std::make_unique<AppDelegate>(environment);
        delegate->applicationDidFinishLaunching();
        const QStringList seen = runUntil(10s);
        EXPECT_EQ(seen.filter(QStringLiteral("window.")).isEmpty(), background) << seen.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace quorvane::test
