// The onboarding step machine over fakes and a virtual timeline: moving between steps, the
// connect step's hooks, the once-only automatic advance, the plug-in's presence, the
// permission and teach-voice actions, readiness on appearing, and the demo's fixed texts.
#include "onboarding/MailExtensionPresence.h"
#include "onboarding/OnboardingDemo.h"
#include "onboarding/OnboardingViewModel.h"

#include "OnboardingFixture.h"
#include "foundation/Localization.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;
using Step = OnboardingStep;

namespace {

// Each test takes a view model over the fixture's fakes, sets the world by hand through fields
// such as accessibilityTrusted or mailLaunchedAt, and moves time with scheduler->advance. A
// changed permission reaches the model only after watcher.refresh() and test::settleEvents(), in
// that order. The one-second tick runs between viewAppeared() and viewDisappeared(), so tests of
// counts and automatic advances call viewAppeared() first, while tests of a direct call or a plain
// state leave it out. The moves are checked through step(), the outside effects through the
// recorded actions, alerts, host calls and counters.
class OnboardingFlowTest : public ::testing::Test, protected test::OnboardingFixture {
protected:
    // Some tests compare finished English text, such as "10 of 40 messages read", so the catalogue
    // has to be installed before they run.
    OnboardingFlowTest() { installTranslations(); }

    // Every call gives a new model on the welcome step over the same fakes. What the model
    // remembers starts afresh, but counters, settings and permissions carry over, so a loop over
    // cases resets those itself.
    std::unique_ptr<OnboardingViewModel> makeModel()
    {
        return std::make_unique<OnboardingViewModel>(services());
    }
};

TEST_F(OnboardingFlowTest, StepsMoveForwardAndBackWithinTheirBounds)
{
    auto model = makeModel();
    EXPECT_EQ(model->step(), Step::welcome);
    // Going back from the first step does nothing; it does not wrap round to the last.
    model->goBack();
    EXPECT_EQ(model->step(), Step::welcome);
    model->goForward();
    model->goBack();
    EXPECT_EQ(model->step(), Step::welcome) << "before demo comes welcome";
    model->goToStep(Step::tryIt);
    model->goForward();
    EXPECT_EQ(model->step(), Step::tryIt) << "the last step stays";
    // Stopping at the end does not block the way back.
    model->goBack();
    EXPECT_EQ(model->step(), Step::teachVoice);
}

TEST_F(OnboardingFlowTest, LeavingConnectStopsTheCaptureAndOnlyAForwardMoveStartsTheDecision)
{
    // Each row is one way out of connect: forward to permissionMail or back to demo. Watching and
    // failed fall back to idle because the capture is over, while validated is a result and
    // outlives the step.
    const struct {
        Step target;
        OnboardingViewModel::GroqCatchState before;
        int decisions;
        OnboardingViewModel::GroqCatchState after;
    } cases[] = {
        {Step::permissionMail, OnboardingViewModel::GroqCatchState::watching, 1,
         OnboardingViewModel::GroqCatchState::idle},
        {Step::demo, OnboardingViewModel::GroqCatchState::watching, 0, OnboardingViewModel::GroqCatchState::idle},
        {Step::demo, OnboardingViewModel::GroqCatchState::failed, 0, OnboardingViewModel::GroqCatchState::idle},
        {Step::permissionMail, OnboardingViewModel::GroqCatchState::validated, 1,
         OnboardingViewModel::GroqCatchState::validated},
    };
    for (const auto& c : cases) {
        // The counters belong to the fixture, so without this the second row would start from the
        // first row's numbers.
        connectDecisions = 0;
        clipboardStops = 0;
        auto model = makeModel();
        model->goToStep(Step::connect);
        // The state is set directly after entering connect, so no capture has to run its course
        // first.
        model->setCatchState(c.before);
        model->goToStep(c.target);
        EXPECT_EQ(model->step(), c.target);
        EXPECT_EQ(connectDecisions, c.decisions) << int(c.target);
        // The stop comes once in every row, also when the capture had already failed or validated.
        EXPECT_EQ(clipboardStops, 1);
        EXPECT_EQ(model->catchState(), c.after);
    }
}

TEST_F(OnboardingFlowTest, TheSameStepChangesNothingAndTheCountKeepsGoing)
{
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::connect);
    // Three ticks are counted before the repeated move. Were it treated as a real one, the count
    // would be 0 instead of 3 and the hooks for leaving connect would have run.
    scheduler->advance(3s);
    model->goToStep(Step::connect);
    EXPECT_EQ(model->secondsOnStep(), 3);
    EXPECT_EQ(connectDecisions, 0);
    EXPECT_EQ(clipboardStops, 0);
    model->goToStep(Step::demo);
    EXPECT_EQ(model->secondsOnStep(), 0);
}

TEST_F(OnboardingFlowTest, AGrantedStepAdvancesOnceAboutASecondAfterTheTick)
{
    // The grant is known before the model exists, so the step is satisfied from the moment it is
    // entered and the first tick has to find that out.
    automationGranted = true;
    watcher.refresh();
    test::settleEvents();
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::permissionMail);
    // The tick at 1000 ms starts the delay. The step still shows at 2000 ms and has moved on by
    // 2100 ms, so the delay is longer than 1000 ms and at most 1100 ms.
    scheduler->advance(1000ms);
    EXPECT_EQ(model->step(), Step::permissionMail) << "found satisfied at the first tick";
    scheduler->advance(1000ms);
    EXPECT_EQ(model->step(), Step::permissionMail);
    scheduler->advance(100ms);
    EXPECT_EQ(model->step(), Step::permissionAccessibility);

    // The permission still holds on the return, and ten more ticks see it, but this step has used
    // up its automatic advance.
    model->goBack();
    scheduler->advance(10s);
    EXPECT_EQ(model->step(), Step::permissionMail) << "a step advances by itself only once";
}

TEST_F(OnboardingFlowTest, LeavingDuringTheDelayCancelsThatStepsAdvanceForGood)
{
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::permissionAccessibility);
    accessibilityTrusted = true;
    watcher.refresh();
    test::settleEvents();
    ASSERT_TRUE(model->accessibility());
    // Half a second is before the first tick, so it is the grant arriving on the open step that
    // has started the delay here.
    scheduler->advance(500ms);
    model->goBack();
    // Two seconds outlast the rest of the cancelled delay. The mail step stays because its own
    // permission is not granted in this test.
    scheduler->advance(2s);
    EXPECT_EQ(model->step(), Step::permissionMail);
    model->goForward();
    // Trust is still there, yet nothing moves: a step's advance is spent when its delay starts,
    // not when the delay ends.
    scheduler->advance(5s);
    EXPECT_EQ(model->step(), Step::permissionAccessibility);
}

TEST_F(OnboardingFlowTest, PresenceResolvesAroundTheLaunchAndNow)
{
    const QDateTime launch(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    const QDateTime now = launch.addSecs(600);
    // A report counts from five seconds before the launch to five seconds after now, both ends
    // included. With the launch at 08:00:00, a report at 07:59:55 gives enabled and one at
    // 07:59:54.9 gives unknown; with now at 08:10:00, 08:10:05 still counts and 08:10:06 does not.
    // Without a launch date the answer is mailNotRunning, however fresh the report.
    const struct {
        std::optional<QDateTime> lastSeen;
        std::optional<QDateTime> launchedAt;
        MailExtensionPresence expected;
    } cases[] = {
        {launch.addSecs(-5), launch, MailExtensionPresence::enabled},
        {launch.addMSecs(-5100), launch, MailExtensionPresence::unknown},
        {now.addSecs(5), launch, MailExtensionPresence::enabled},
        {now.addSecs(6), launch, MailExtensionPresence::unknown},
        {now.addSecs(-1), std::nullopt, MailExtensionPresence::mailNotRunning},
        {std::nullopt, launch, MailExtensionPresence::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailextensionpresence::resolve(c.lastSeen, c.launchedAt, now), c.expected)
            << (c.lastSeen ? c.lastSeen->toString(Qt::ISODateWithMs).toStdString() : "none");
}

TEST_F(OnboardingFlowTest, PresenceIsAssignedOnlyOnAChangeAndTheEnabledStepAdvances)
{
    auto model = makeModel();
    model->viewAppeared();
    // The spy is set before the step is entered, because entering already looks up the presence.
    // That makes the first of the three changes counted below: mailNotRunning, then unknown, then
    // enabled.
    QSignalSpy changes(model.get(), &OnboardingViewModel::extensionPresenceChanged);
    model->goToStep(Step::mailExtension);
    EXPECT_EQ(model->extensionPresence(), MailExtensionPresence::mailNotRunning);
    scheduler->advance(3s);
    EXPECT_EQ(changes.count(), 1) << "the same answer every second is no change";

    // The user starts the mail program; it loads the plug-in, which reports.
    model->openMailApp();
    EXPECT_EQ(actions, QStringList{QStringLiteral("openMail")});
    // A launch date without a report means the mail program runs but the plug-in has not been
    // heard from, hence unknown.
    mailLaunchedAt = clock.now();
    scheduler->advance(1s);

    EXPECT_EQ(model->extensionPresence(), MailExtensionPresence::unknown);
    extensionLastSeen = clock.now();
    scheduler->advance(1s);
    EXPECT_EQ(model->extensionPresence(), MailExtensionPresence::enabled);
    EXPECT_EQ(changes.count(), 3);
    // This covers the delay that began when the presence became enabled.
    scheduler->advance(1100ms);
    EXPECT_EQ(model->step(), Step::teachVoice);
    // The number is taken after the step has been left, so the three ticks that follow must add
    // nothing to it.
    const int lookups = launchLookups;
    scheduler->advance(3s);
    EXPECT_EQ(launchLookups, lookups) << "looked up only while the plug-in step shows";
}

TEST_F(OnboardingFlowTest, TeachVoiceAdvancesOnlyAfterARunStartedHereCommitsWithoutError)
{
    // A style learned three days ago shows the done block but must not move the step on, since no
    // run was started from this model.
    status.setLastIndexedAt(clock.now().addDays(-3));
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::teachVoice);
    EXPECT_EQ(model->voiceBlock(), OnboardingViewModel::VoiceBlock::done);
    scheduler->advance(5s);
    EXPECT_EQ(model->step(), Step::teachVoice) << "an earlier style does not count";

    // A run started elsewhere is under way: the press starts nothing new.
    status.setRunning(true);
    // The press is still passed to the host and sets voiceTeachStarted(). That flag is what lets
    // the error below show, as an error without a press here is ignored.
    model->startTeachVoice();
    EXPECT_TRUE(model->voiceTeachStarted());
    EXPECT_EQ(host->calls, QStringList{QStringLiteral("reindex")});
    EXPECT_EQ(model->voiceBlock(), OnboardingViewModel::VoiceBlock::running);

    // The error is set before the run ends. The other way round, the model would for a moment see
    // an ended run without an error.
    status.setLastError(QStringLiteral("The mail program did not answer."));
    status.setRunning(false);
    EXPECT_EQ(model->voiceBlock(), OnboardingViewModel::VoiceBlock::error);
    scheduler->advance(3s);
    EXPECT_EQ(model->step(), Step::teachVoice) << "a failed run is no goal";

    // The old error is still in the status at this point; a running state outranks it.
    model->startTeachVoice();
    EXPECT_EQ(model->voiceBlock(), OnboardingViewModel::VoiceBlock::running);
    status.setLastError(std::nullopt);
    // The new date is stored before running falls, so the end of the run already finds its result.
    status.setLastIndexedAt(clock.now());
    status.setRunning(false);
    // This leaves up to 1000 ms for a tick to notice the result and up to 1100 ms for the delay.
    scheduler->advance(2100ms);
    EXPECT_EQ(model->step(), Step::tryIt);
}

TEST_F(OnboardingFlowTest, VoiceBlocksFollowTheStatusInTheirOrder)
{
    // The rows give the ranking: running first, then an error if the run was started here, then
    // done if a date exists, else start. The same error "x" gives error in the second row but done
    // in the third, where nothing was started.
    const struct {
        bool started;
        bool running;
        std::optional<QString> error;
        bool indexedBefore;
        OnboardingViewModel::VoiceBlock expected;
    } cases[] = {
        {false, true, QStringLiteral("x"), true, OnboardingViewModel::VoiceBlock::running},
        {true, false, QStringLiteral("x"), true, OnboardingViewModel::VoiceBlock::error},
        {false, false, QStringLiteral("x"), true, OnboardingViewModel::VoiceBlock::done},
        {false, false, QStringLiteral("x"), false, OnboardingViewModel::VoiceBlock::start},
        {false, false, std::nullopt, false, OnboardingViewModel::VoiceBlock::start},
    };
    for (const auto& c : cases) {
        // The first row leaves the status running, so it is cleared before the next model is made.
        status.setRunning(false);
        auto model = makeModel();
        if (c.started)
            model->startTeachVoice();
        // The press itself sets the status running, so the row's values have to be written after
        // it.
        status.setRunning(c.running);
        status.setLastError(c.error);
        // An invalid QDateTime stands for a style that has never been learned.
        status.setLastIndexedAt(c.indexedBefore ? clock.now() : QDateTime());
        EXPECT_EQ(model->voiceBlock(), c.expected) << c.started << c.running << c.indexedBefore;
    }
}

TEST_F(OnboardingFlowTest, ProgressIsIndeterminateWithoutATotalAndAFractionWithOne)
{
    auto model = makeModel();
    status.setRunning(true);
    // With a total of 0 there is nothing to divide by, so the bar gets no fraction and the text
    // stays empty although the run is under way.
    status.setProgressTotal(0);
    EXPECT_FALSE(model->voiceProgressDeterminate());
    EXPECT_TRUE(model->voiceProgressText().isEmpty());
    status.setProgressTotal(40);
    status.setProgressCurrent(10);
    EXPECT_TRUE(model->voiceProgressDeterminate());
    // 10 of 40 gives 0.25.
    EXPECT_DOUBLE_EQ(model->voiceProgressFraction(), 0.25);
    // The first comparison fixes the key and the order of its arguments, the second the finished
    // text, so an id left untranslated could not pass both.
    EXPECT_EQ(model->voiceProgressText(), trFormat("panel.my_style_learning_progress", 10, 40));
    EXPECT_EQ(model->voiceProgressText(), QStringLiteral("10 of 40 messages read"));
}

TEST_F(OnboardingFlowTest, TheAutomationButtonAsksOffTheWindowAndNeverOpensThePane)
{
    // This is the answer the fake gives when the model asks for consent.
    consentAnswer = true;
    auto model = makeModel();
    model->goToStep(Step::permissionMail);
    model->requestMailAutomation();
    // The answer comes back through the event loop, not within the call.
    test::settleEvents();
    EXPECT_TRUE(model->mailAutomation());
    // The whole list is compared, so a pane opened in addition would fail here.
    EXPECT_EQ(actions, QStringList{QStringLiteral("askAutomation")});
    model->showAutomationPaneAgain();
    EXPECT_EQ(actions.last(), QStringLiteral("pane:Privacy_Automation"));
}

TEST_F(OnboardingFlowTest, TheRelaunchEscapeComesFromTheFirstFailedCheckAndGoesWithTrust)
{
    auto model = makeModel();
    model->goToStep(Step::permissionAccessibility);
    // The trust prompt has to come before the pane; the list below checks that order.
    model->requestAccessibility();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("promptTrust"), QStringLiteral("pane:Privacy_Accessibility")}));
    // The first press is at 0 s and the second at 3 s, so their checks fall at 6 s and 9 s. The
    // first shows the escape; the second finds it already shown and sends no further signal.
    scheduler->advance(3s);
    model->requestAccessibility();
    QSignalSpy escape(model.get(), &OnboardingViewModel::relaunchEscapeChanged);
    scheduler->advance(3s);
    EXPECT_TRUE(model->showsRelaunchEscape()) << "the first press's check";
    scheduler->advance(3s);
    EXPECT_TRUE(model->showsRelaunchEscape());
    EXPECT_EQ(escape.count(), 1) << "shown once for two checks";

    accessibilityTrusted = true;
    watcher.refresh();
    test::settleEvents();
    EXPECT_FALSE(model->showsRelaunchEscape()) << "gone as soon as trust comes";

    // Trusted within the six seconds: never shown.
    accessibilityTrusted = false;
    watcher.refresh();
    test::settleEvents();
    auto quick = makeModel();
    quick->requestAccessibility();
    // Trust comes 3 s after the press, so the check at 6 s finds it. No viewAppeared() is needed,
    // as this check does not depend on the tick.
    scheduler->advance(3s);
    accessibilityTrusted = true;
    watcher.refresh();
    test::settleEvents();
    scheduler->advance(3s);
    EXPECT_FALSE(quick->showsRelaunchEscape());
}

TEST_F(OnboardingFlowTest, ResetThenAlertRelaunchesOnlyOnTheFirstButton)
{
    // The answer is the index of the pressed button, 0 being the first.
    const struct {
        int answer;
        bool relaunched;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        // Both lists are compared whole, so what the previous case recorded has to go.
        actions.clear();
        alerts.clear();
        alertAnswer = c.answer;
        auto model = makeModel();
        model->resetAccessibilityAndRelaunch();
        test::settleEvents();
        EXPECT_EQ(actions, (QStringList{QStringLiteral("reset"), QStringLiteral("pane:Privacy_Accessibility")}));
        // The alert comes 600 ms after the reset: nothing at 599 ms, the alert with the next
        // millisecond.
        scheduler->advance(599ms);
        EXPECT_TRUE(alerts.isEmpty());
        scheduler->advance(1ms);
        EXPECT_EQ(alerts, QStringList{QStringLiteral("onb.access_reset_alert_title")});
        EXPECT_EQ(actions.contains(QStringLiteral("relaunch")), c.relaunched);
    }
}

TEST_F(OnboardingFlowTest, AppearingStartsPollingTheTickAndReadinessOnDeviceFirst)
{
    // An active provider other than the on-device one makes the order of the two checks visible
    // below.
    settings.setActiveProvider(aiprovider::AIProviderKind::groq);
    auto model = makeModel();
    EXPECT_TRUE(model->onDeviceModelAvailable()) << "never checked counts as ready";
    model->viewAppeared();
    test::settleEvents();
    // The on-device model is checked first although groq is the active provider.
    EXPECT_EQ(refreshed, (std::vector{aiprovider::AIProviderKind::apple, aiprovider::AIProviderKind::groq}));
    EXPECT_FALSE(model->onDeviceModelAvailable()) << "unavailable on this system once checked";
    // Exactly one timer start is recorded, with the interval for permissions still to be granted.
    EXPECT_EQ(pollIntervals, std::vector<std::chrono::milliseconds>{PermissionWatcher::missingInterval});
    scheduler->advance(2s);
    EXPECT_EQ(model->secondsOnStep(), 2);
    model->viewDisappeared();
    scheduler->advance(2s);
    // Hiding stops the tick but keeps the count; it does not fall back to 0.
    EXPECT_EQ(model->secondsOnStep(), 2) << "no tick while hidden";
}

TEST_F(OnboardingFlowTest, FallbackCountsFromSixtySecondsAndAStepChangeResetsIt)
{
    auto model = makeModel();
    model->viewAppeared();
    model->goToStep(Step::permissionMail);
    // The limit is inclusive: nothing at 59 ticks, the fallback at 60.
    scheduler->advance(59s);
    EXPECT_FALSE(model->showsFallback());
    scheduler->advance(1s);
    EXPECT_TRUE(model->showsFallback());
    // Connect is shown in between, so the mail step is entered anew and counts from 0 again.
    model->goBack();
    model->goForward();
    EXPECT_FALSE(model->showsFallback());
}

TEST_F(OnboardingFlowTest, DemoRepliesGreetThenOneParagraphAtTheirLengths)
{
    const auto& pairs = onboardingdemo::pairs();
    const QString keywords[] = {QStringLiteral("cant sorry busy that time"), QStringLiteral("lovely send proposal"),
                                QStringLiteral("gr8 but first lwr rvw")};
    // The lengths count UTF-16 units of the whole reply, greeting and both line breaks included.
    // Both arrays need an entry for each pair, in the same order.
    const int lengths[] = {197, 200, 168};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const QString& reply = pairs[i].reply;
        EXPECT_EQ(pairs[i].keywords, keywords[i]);
        EXPECT_EQ(reply.size(), lengths[i]) << i;
        const QStringList lines = reply.split(QLatin1Char('\n'));
        // The indexing below relies on exactly three parts, so the test stops here if a line break
        // is added or lost.
        ASSERT_EQ(lines.size(), 3) << "greeting, empty line, one paragraph";
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Hi ")) && lines[0].endsWith(QLatin1Char(','))) << i;
        EXPECT_TRUE(lines[1].isEmpty());
        // The paragraph must not end in a sign-off such as "Best" or "Regards".
        EXPECT_FALSE(lines[2].contains(QStringLiteral("Best")) || lines[2].contains(QStringLiteral("Regards")));
    }
}

TEST_F(OnboardingFlowTest, KeysPageCaptionIsTheCataloguePageWithoutItsScheme)
{
    EXPECT_EQ(makeModel()->groqKeysPageCaption(), QStringLiteral("console.groq.com/keys"));
}

} // namespace
