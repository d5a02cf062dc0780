// The banners: the remote switch-off, repeated failures with the one alternative offered,
// the missing permissions with their buttons, and the suggestion to try Claude.

#include "StatusFixture.h"
#include "settings/SettingsTab.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using State = ProviderReadinessState;
using Issue = ProviderReadinessIssue;

TEST(PanelBannersTest, TheKillSwitchShowsTheRuleOfTheActiveProviderAndLeadsToTheProviders)
{
    StatusUnderTest t;
    EXPECT_FALSE(t.banners().killSwitchShown());
    t.rule = BrokenProviderRule{QStringLiteral("claude"), std::nullopt, QStringLiteral("Outage upstream"), {}};
    // Assigning the rule notifies nobody, so a settings change has to trigger the redraw. Claude
    // is already active and setting it again would change nothing, hence the detour through groq.
    // It must end on claude, the provider the rule names.
    t.settings->setActiveProvider(AIProviderKind::groq); // any change redraws
    t.settings->setActiveProvider(AIProviderKind::claude);
    EXPECT_TRUE(t.banners().killSwitchShown());
    EXPECT_EQ(t.banners().killSwitchReason(), QStringLiteral("Outage upstream"));
    t.banners().openProvidersSettings();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("settings:providers")});
    // Opening the settings only leads there; the switched-off provider stays active until the user
    // picks another.
    EXPECT_EQ(t.settings->activeProvider(), AIProviderKind::claude);
}

// A failure counts while it is less than 300 seconds old, and three are needed. With failures at
// 0, 100 and 300 the first is exactly 300 seconds old at the last one, which leaves two and no
// banner. A fourth failure raises the count shown to 4.
TEST(PanelBannersTest, ThreeFailuresWithinFiveMinutesShowTheBannerWithTheirCount)
{
    struct Case {
        const char* name;
        QList<int> secondsApart; // when each failure of the active provider happens
        int shownCount;          // 0: no banner
    };
    const Case cases[] = {
        {"two", {0, 10}, 0},
        {"three", {0, 10, 20}, 3},
        {"four", {0, 10, 20, 30}, 4},
        {"spread over more than the window", {0, 200, 400}, 0},
        {"the first exactly 300 s old", {0, 100, 300}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusUnderTest t;
        const QDateTime start = t.world.now;
        for (const int at : c.secondsApart) {
            // Each time is an offset from the start, not from the previous failure, and the clock
            // must be moved before the event is recorded.
            t.world.now = start.addSecs(at);
            t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
        }
        EXPECT_EQ(t.banners().failureShown(), c.shownCount > 0);
        if (c.shownCount > 0) {
            EXPECT_EQ(t.banners().recentFailures(), c.shownCount);
            EXPECT_EQ(t.banners().failureTitle(),
                      trFormat("panel.switch_provider_title", QStringLiteral("Claude"), QString::number(c.shownCount)));
        }
    }
}

TEST(PanelBannersTest, TheBannerLeavesOnTimeAndIgnoresOtherProviders)
{
    StatusUnderTest t;
    // Claude is active here, so three failures of groq are enough in number but belong to the
    // wrong provider.
    for (int i = 0; i < 3; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::groq));
    EXPECT_FALSE(t.banners().failureShown());

    for (int i = 0; i < 3; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
    ASSERT_TRUE(t.banners().failureShown());
    // Nothing else happens; the failures age out.
    t.world.now = t.world.now.addSecs(300);
    // Both clocks must move: the world's time makes the failures old, and the scheduler fires the
    // pending timer that lets the banner notice without any other event.
    t.scheduler.advance(std::chrono::seconds(300));
    EXPECT_FALSE(t.banners().failureShown());

    // Failures recorded before a provider change do not follow it.
    for (int i = 0; i < 3; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::groq));
    // The three groq failures just recorded are fresh and would fill the window, yet they came
    // while claude was active, so groq starts with none.
    t.settings->setActiveProvider(AIProviderKind::groq);
    EXPECT_FALSE(t.banners().failureShown());
}

// Local servers come before cloud providers. One that was never probed counts as able to answer,
// while one that is unavailable or needs setup is passed over. A cloud provider needs a key that
// is more than whitespace, so groq with " \n " loses to gemini with "g-key". The failing provider
// is never its own alternative, even with a key.
TEST(PanelBannersTest, OneAlternativeIsOfferedThatCanAnswerOnThisSystem)
{
    const State refused = State::unavailable(Issue::Kind::ollamaLoopbackOnly);
    const State setup = State::setupNeeded(Issue::Kind::localServerUnreachable);
    struct Case {
        const char* name;
        AIProviderKind failing;
        std::optional<State> ollama; // none: never probed
        std::optional<State> localServer;
        QMap<AIProviderKind, QString> keys;
        std::optional<AIProviderKind> offered;
    };
    const Case cases[] = {
        {"never the on-device model; a local server not known to fail", AIProviderKind::claude, {}, {}, {},
         AIProviderKind::ollama},
        {"the on-device model failing", AIProviderKind::apple, {}, {}, {}, AIProviderKind::ollama},
        {"a refused local server is skipped", AIProviderKind::claude, refused, State::ready(), {},
         AIProviderKind::localopenai},
        {"a cloud provider with a key", AIProviderKind::claude, refused, setup,
         {{AIProviderKind::groq, QStringLiteral(" \n ")}, {AIProviderKind::gemini, QStringLiteral("g-key")}},
         AIProviderKind::gemini},
        {"nothing can answer", AIProviderKind::claude, setup, refused, {{AIProviderKind::claude, QStringLiteral("k")}},
         std::nullopt},
        {"a failing local server offers the other", AIProviderKind::localopenai, State::ready(), {}, {},
         AIProviderKind::ollama},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing provider is made the active one, since failures of others would not raise
        // the banner.
        StatusUnderTest t(c.failing);
        // An empty optional must not be settled at all, because that is what keeps the provider in
        // the never-probed state.
        if (c.ollama)
            t.settle(AIProviderKind::ollama, *c.ollama);
        if (c.localServer)
            t.settle(AIProviderKind::localopenai, *c.localServer);
        t.storeKeys(c.keys);
        for (int i = 0; i < 3; ++i)
            t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(c.failing));
        ASSERT_TRUE(t.banners().failureShown());
        EXPECT_EQ(t.banners().alternative(), c.offered);
        // The banner still shows when nothing can answer, but without an action text.
        EXPECT_EQ(t.banners().failureAction(),
                  c.offered ? trFormat("panel.switch_provider_action", displayName(*c.offered)) : QString());
    }
}

// No provider was probed and no key stored, so the alternative is ollama. Switching also clears
// the failures kept for claude, so a later return to it starts from zero.
TEST(PanelBannersTest, SwitchingToTheAlternativeEmptiesTheRecordAndOpensNothing)
{
    StatusUnderTest t;
    for (int i = 0; i < 3; ++i)
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
    t.banners().switchToAlternative();
    EXPECT_EQ(t.settings->activeProvider(), AIProviderKind::ollama);
    EXPECT_TRUE(t.view->providerFailures().value(QStringLiteral("claude")).isEmpty());
    EXPECT_FALSE(t.banners().failureShown());
    EXPECT_TRUE(t.delegate->calls.isEmpty());
}

// Missing mail automation wins over everything, even a pending restart. With automation granted,
// trust gives none although a restart is still awaited. Only without trust does the awaiting flag
// decide between restartPending and accessibility.
TEST(PanelBannersTest, AtMostOnePermissionStateShowsByPrecedence)
{
    using P = PanelBanners::PermissionState;
    struct Case {
        bool automation;
        bool trusted;
        bool awaiting;
        P state;
    };
    const Case cases[] = {
        {false, false, true, P::mailAutomation}, {false, true, false, P::mailAutomation},
        {true, true, true, P::none},             {true, false, true, P::restartPending},
        {true, false, false, P::accessibility},
    };
    for (const Case& c : cases) {
        StatusUnderTest t;
        t.automation = c.automation;
        t.trusted = c.trusted;
        // The two flags are plain fields of the fixture, so the view learns of them only through
        // this recheck.
        t.recheckPermissions();
        t.view->setAwaitingAccessRestart(c.awaiting);
        EXPECT_EQ(t.banners().permissionState(), c.state)
            << c.automation << c.trusted << c.awaiting;
    }
}

TEST(PanelBannersTest, GrantingAutomationHidesThePanelAsksOffTheMainThreadThenOpensThePane)
{
    StatusUnderTest t;
    t.automation = false;
    t.recheckPermissions();
    ASSERT_EQ(t.banners().permissionState(), PanelBanners::PermissionState::mailAutomation);
    // The setup has already checked permissions and may have refreshed, so the count is remembered
    // and the list emptied to see only what the button causes.
    const int checks = t.permissionChecks;
    t.refreshes.clear();

    t.banners().permissionPrimary();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("hide")});
    // The panel hides within the call, but the request and the pane follow from another thread, so
    // the steps have to be waited for before their order is compared.
    ASSERT_TRUE(testing::spinUntil([&] { return t.steps.size() >= 2; }));
    EXPECT_EQ(t.steps, (QStringList{QStringLiteral("request"), QStringLiteral("pane:Privacy_Automation")}));
    EXPECT_GT(t.permissionChecks, checks);
    ASSERT_TRUE(t.refreshesReach(1));
    EXPECT_EQ(t.refreshes, QList<bool>{true});
}

TEST(PanelBannersTest, GrantingAccessibilityWaitsForARestartUntilCancelled)
{
    StatusUnderTest t;
    t.trusted = false;
    t.recheckPermissions();
    ASSERT_EQ(t.banners().permissionState(), PanelBanners::PermissionState::accessibility);

    t.banners().permissionPrimary();
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("hide")});
    // Unlike the automation request, the prompt and the pane are expected as soon as the call
    // returns, with no waiting.
    EXPECT_EQ(t.steps, (QStringList{QStringLiteral("prompt"), QStringLiteral("pane:Privacy_Accessibility")}));
    EXPECT_TRUE(t.view->awaitingAccessRestart());
    EXPECT_EQ(t.banners().permissionState(), PanelBanners::PermissionState::restartPending);

    // The secondary button depends on the state: it cancels here, resets the permission in the
    // accessibility state and restarts the app in the mailAutomation state.
    t.banners().permissionSecondary(); // cancel the wait
    EXPECT_FALSE(t.view->awaitingAccessRestart());
    EXPECT_EQ(t.banners().permissionState(), PanelBanners::PermissionState::accessibility);
}

TEST(PanelBannersTest, TheResetRunsOffTheMainThreadAndAsksToRelaunch600MillisecondsLater)
{
    // The answer is the index of the button pressed in the alert: 0 relaunches, 1 cancels.
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        StatusUnderTest t;
        t.trusted = false;
        t.recheckPermissions();
        t.alerts->answer = answer;

        t.banners().permissionSecondary(); // reset
        // The reset runs on another thread, so its steps must arrive before the manual clock
        // moves. Then 599 milliseconds show no alert, and one more brings it.
        ASSERT_TRUE(testing::spinUntil([&] { return t.steps.size() >= 2; }));
        EXPECT_EQ(t.steps, (QStringList{QStringLiteral("reset"), QStringLiteral("pane:Privacy_Accessibility")}));
        EXPECT_TRUE(t.delegate->calls.isEmpty()); // the panel stays
        t.scheduler.advance(std::chrono::milliseconds(599));
        EXPECT_TRUE(t.alerts->shown.isEmpty());
        t.scheduler.advance(std::chrono::milliseconds(1));
        ASSERT_EQ(t.alerts->shown.size(), 1);
        EXPECT_EQ(t.alerts->shown.first().id, QStringLiteral("onb.access_reset_alert_title"));
        EXPECT_EQ(t.alerts->shown.first().buttons,
                  (QStringList{quorvane::tr("onb.access_reset_alert_relaunch"), quorvane::tr("onb.access_reset_alert_cancel")}));
        EXPECT_EQ(t.steps.contains(QStringLiteral("relaunch")), answer == 0);
        // A reset does not count as waiting for a restart, whichever button was pressed.
        EXPECT_FALSE(t.view->awaitingAccessRestart());
    }
}

TEST(PanelBannersTest, ARestartThatCannotStartKeepsThisInstanceAndSaysSo)
{
    for (const bool starts : {true, false}) {
        StatusUnderTest t;
        t.automation = false;
        t.recheckPermissions();
        t.relaunchStarts = starts;
        t.banners().permissionSecondary(); // restart
        EXPECT_EQ(t.steps, QStringList{QStringLiteral("relaunch")});
        // The toast appears only when the relaunch could not start. In neither case is the
        // delegate asked to quit, so a failed start leaves the running instance in place.
        EXPECT_EQ(t.view->toastShown(), !starts);
        if (!starts) {
            EXPECT_EQ(t.view->toastMessage(), quorvane::tr("panel.banner.restart_failed"));
        }
        EXPECT_FALSE(t.delegate->calls.contains(QStringLiteral("quit")));
    }
}

// Each hidden case breaks one condition and keeps the others. Those with 5 completions are well
// past the threshold of 3, so the count cannot be what hides the suggestion.
TEST(PanelBannersTest, TheSuggestionNeedsTheOnDeviceModelThreeCompletionsNoDismissalAndTheFullLayout)
{
    struct Case {
        const char* name;
        AIProviderKind provider;
        int completions;
        bool dismissed;
        bool simple;
        bool shown;
    };
    const Case cases[] = {
        {"all hold", AIProviderKind::apple, 3, false, false, true},
        {"two completions", AIProviderKind::apple, 2, false, false, false},
        {"another provider", AIProviderKind::ollama, 5, false, false, false},
        {"dismissed", AIProviderKind::apple, 5, true, false, false},
        {"simple layout", AIProviderKind::apple, 5, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusUnderTest t(c.provider);
        t.settings->setPanelSimpleMode(c.simple);
        t.settings->setClaudeUpgradeTipDismissed(c.dismissed);
        // Completions are recorded for the on-device model even when another provider is active,
        // so that case fails on the active provider alone.
        for (int i = 0; i < c.completions; ++i)
            t.settings->recordCompletion(AIProviderKind::apple);
        EXPECT_EQ(t.banners().suggestionShown(), c.shown);
    }
}

TEST(PanelBannersTest, TheSuggestionSwitchesToClaudeOrIsDismissedForGood)
{
    StatusUnderTest t(AIProviderKind::apple);
    t.settings->setPanelSimpleMode(false);
    for (int i = 0; i < 3; ++i)
        t.settings->recordCompletion(AIProviderKind::apple);
    ASSERT_TRUE(t.banners().suggestionShown());
    QList<const void*> focused;
    // Delivery on the posting thread means the list is filled by the time acceptSuggestion()
    // returns, so it can be checked without waiting.
    NotificationObserver observer = t.center.addObserver(notifications::aiPaneFocusProvider, nullptr,
                                                         NotificationDelivery::PostingThread,
                                                         [&](const Notification& n) { focused.append(n.object); });
    t.banners().acceptSuggestion();
    EXPECT_EQ(t.settings->activeProvider(), AIProviderKind::claude);
    EXPECT_EQ(t.delegate->calls, QStringList{QStringLiteral("settings:providers")});
    // The notification's object is compared by address, so notificationObject() has to give the
    // same pointer for the same provider each time.
    EXPECT_EQ(focused, QList<const void*>{notificationObject(AIProviderKind::claude)});

    // Accepting is not dismissing: back on the on-device model the suggestion returns, since the
    // completions still count. Only dismissSuggestion() sets the stored flag that keeps it away.
    t.settings->setActiveProvider(AIProviderKind::apple);
    ASSERT_TRUE(t.banners().suggestionShown());
    t.banners().dismissSuggestion();
    EXPECT_TRUE(t.settings->claudeUpgradeTipDismissed());
    EXPECT_FALSE(t.banners().suggestionShown());
}

TEST(PanelBannersTest, RedrawsReadNoKeyringAndWriteNoDefaults)
{
    StatusUnderTest t;
    t.storeKeys({{AIProviderKind::gemini, QStringLiteral("g")}});
    // The baselines are taken after the key is stored, so whatever the setup read or wrote does
    // not count.
    const int reads = t.keyReads;
    const QStringList keys = t.defaults.keys();
    const QVariant stored = t.defaults.object(QStringLiteral("activeProvider"));
    // A required restart gives the redraws a reason to put the restart question, which makes the
    // zero checked at the end meaningful.
    t.delegate->restartRequired = true;
    // Each round changes the message and adds a failure, then reads the banner and footer texts,
    // so both the redraws and the getters are covered.
    for (int i = 0; i < 20; ++i) {
        t.model->setLiveMessage(sampleMessage(QStringLiteral("m%1").arg(i)));
        t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
        (void)t.banners().failureAction();
        (void)t.footer().commandItems();
        (void)t.footer().footerStatus();
    }
    // Shows that the rounds really took effect: the clock stands still, so all 20 failures lie
    // within the window.
    EXPECT_TRUE(t.banners().failureShown());
    EXPECT_EQ(t.keyReads, reads);
    EXPECT_EQ(t.defaults.keys(), keys);
    EXPECT_EQ(t.defaults.object(QStringLiteral("activeProvider")), stored);
    EXPECT_EQ(t.delegate->restartQuestions, 0);
}

} // namespace
} // namespace quorvane::test
