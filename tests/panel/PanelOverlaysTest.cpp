// Toasts, the first-run tour, follow-up toasts and the provider-switch suggestion.

#include "PanelFixture.h"
#include "providers/ProviderCatalogue.h"
#include "settings/SettingsTab.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Checks what lies over the panel (toasts, tour, follow-up messages and the provider suggestion)
// through the view's state, with no window. Toast times are exact because the fixture's scheduler
// moves only when a test advances it. Each table case builds a fresh scene, so no toast, expiry or
// setting carries over. An optional callback changes the stored defaults before the settings and
// the view are built, which stands for what an earlier run left behind. Keys go in through
// handleOverlayKey(), which returns whether an overlay took them.
struct Overlays : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;

    explicit Overlays(std::function<void(DefaultsStore&)> prepare = {})
    {
        if (prepare) {
            prepare(defaults);
            // The fixture's settings already exist by now, so they are built again over the
            // prepared defaults. The view comes after them for the same reason.
            settings = std::make_unique<AppSettings>(defaults);
        }
        model = makeModel(world);
        view = std::make_unique<PanelView>(*model, viewEnvironment());
    }
    // The toast on screen at a moment, or none.
    std::optional<QString> toast() const
    {
        // One optional holds both facts, so a toast with an empty text differs from no toast at
        // all.
        return view->toastShown() ? std::optional<QString>(view->toastMessage()) : std::nullopt;
    }
};

TEST(PanelToastTest, ExpiriesCompareTextsOnlyAndAreNeverCancelled)
{
    const QString first = QStringLiteral("Inserted");
    const QString second = QStringLiteral("Archived");
    struct Check {
        std::chrono::milliseconds at;
        std::optional<QString> shown;
    };
    struct Case {
        const char* name;
        QString later;
        QList<Check> checks;
    };
    // Every toast starts its own expiry, which clears the screen if the text shown then equals its
    // own. With different texts the first expiry, at 2 s, finds "Archived" and leaves it until 3
    // s. With the same text it matches, so the second toast goes after just 1 s.
    const Case cases[] = {
        // Each for 2 s, the second 1 s after the first.
        {"different texts", second, {{1999ms, second}, {2999ms, second}, {3000ms, std::nullopt}}},
        {"the same text", first, {{1999ms, first}, {2000ms, std::nullopt}, {3000ms, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlays t;
        t.view->showToast(first, 2);
        t.scheduler.advance(1s);
        t.view->showToast(c.later, 2);
        std::chrono::milliseconds now = 1s;
        for (const Check& check : c.checks) {
            // Check times count from the first toast while advance() takes a step, so the time
            // already passed is subtracted.
            t.scheduler.advance(check.at - now);
            now = check.at;
            EXPECT_EQ(t.toast(), check.shown) << "at " << check.at.count() << " ms";
        }
        // One announcement per toast, at once and with high priority.
        EXPECT_EQ(t.announcer.announcements(),
                  (QList<RecordingAnnouncer::Announcement>{{first, Announcer::Priority::high},
                                                           {c.later, Announcer::Priority::high}}));
    }
}

TEST(PanelToastTest, UndoGoesWithItsToastAndClosesItBeforeRunning)
{
    Overlays t;
    int firstUndone = 0;
    t.view->showToast(QStringLiteral("Archived"), 6, [&] { ++firstUndone; });
    EXPECT_TRUE(t.view->toastHasUndo());
    // A toast without an undo also drops the one before it, so the user cannot undo an action that
    // is no longer named on screen.
    t.view->showToast(QStringLiteral("Copied"), 2);
    EXPECT_FALSE(t.view->toastHasUndo());
    // Does nothing, as there is no undo to run.
    t.view->runToastUndo();
    EXPECT_EQ(firstUndone, 0);

    // Undo first clears the toast; a toast the undo shows outlives the old expiry.
    std::optional<QString> seenByUndo = QStringLiteral("unset");
    t.view->showToast(QStringLiteral("Moved to Archive"), 6, [&] {
        seenByUndo = t.toast();
        // The undo shows a toast of its own while it is still running, so the old one has to be
        // cleared before the call and not after it.
        t.view->showToast(QStringLiteral("Moved back"), 10);
    });
    t.view->runToastUndo();
    // The variable starts as "unset", so an empty value proves both that the undo ran and that it
    // saw no toast.
    EXPECT_EQ(seenByUndo, std::nullopt);
    // The old toast's expiry falls here and finds another text. The new toast lasts its own 10 s,
    // 6 here and 4 below.
    t.scheduler.advance(6s);
    EXPECT_EQ(t.toast(), QStringLiteral("Moved back"));
    t.scheduler.advance(4s);
    EXPECT_EQ(t.toast(), std::nullopt);
}

TEST(PanelTourTest, ShownOnceByItselfAfterOnboardingInTheFullLayout)
{
    struct Case {
        const char* name;
        bool dismissedBefore;
        bool onboarded;
        bool simple;
        bool visible;
    };
    // The tour is visible when it has not been dismissed, onboarding is over and the full layout
    // is in use. In the two pending cases it is hidden but not used up.
    const Case cases[] = {
        {"first run after onboarding", false, true, false, true},
        {"before onboarding: pending", false, false, false, false},
        {"simple layout: pending", false, true, true, false},
        {"dismissed in an earlier run", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlays t([&](DefaultsStore& d) {
            if (c.dismissedBefore)
                d.setBool(PanelView::tourDismissedKey, true);
        });
        // The settings change after the view was built, so visibility has to follow them as they
        // are now.
        t.settings->setHasCompletedOnboarding(c.onboarded);
        t.settings->setPanelSimpleMode(c.simple);
        EXPECT_EQ(t.view->tourVisible(), c.visible);
        // showTour() says whether the tour is still owed, whatever the layout; tourVisible() says
        // whether it is on screen.
        EXPECT_EQ(t.view->showTour(), !c.dismissedBefore);
    }
}

TEST(PanelTourTest, DismissalIsForGoodUntilAskedForAndReturnIsItsDefaultButton)
{
    Overlays t;
    t.settings->setHasCompletedOnboarding(true);
    t.settings->setPanelSimpleMode(true);
    EXPECT_FALSE(t.view->tourVisible());
    t.view->setRevealedFullPanelThisSession(true); // revealing the full layout shows the pending tour
    EXPECT_TRUE(t.view->tourVisible());

    EXPECT_TRUE(t.view->handleOverlayKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(t.view->tourVisible());
    EXPECT_TRUE(t.defaults.boolean(PanelView::tourDismissedKey));
    // With the tour gone the key is not taken, so it is free for whatever handles it next.
    EXPECT_FALSE(t.view->handleOverlayKey(Qt::Key_Return, Qt::NoModifier));

    // A later run reads the key: the tour does not come back by itself.
    PanelView again(*t.model, t.viewEnvironment());
    EXPECT_FALSE(again.showTour());
    // Asking for the tour overrides the stored dismissal, and dismissing it works the same way
    // again.
    again.showTourAgain();
    EXPECT_TRUE(again.showTour());
    again.dismissTour();
    EXPECT_FALSE(again.showTour());
    EXPECT_EQ(PanelView::tourRows().size(), 6);
}

TEST(PanelFollowUpTest, TheOutcomeDecidesTheToastAndHowLongItStays)
{
    struct Case {
        const char* name;
        bool persisted;
        FollowUpNotificationDelivery delivery;
        const char* key;
        bool carriesDate;
        std::chrono::seconds shownFor;
    };
    // A failed save decides alone: the first case has a scheduled delivery and still reports the
    // failure, without a date. Once saved, the delivery picks the text, and the outcomes that need
    // the user's notice stay 6 s instead of 2.
    const Case cases[] = {
        {"not saved", false, FollowUpNotificationDelivery::scheduled, "panel.followup_save_failed", false, 5s},
        {"scheduled", true, FollowUpNotificationDelivery::scheduled, "panel.followup_scheduled", true, 2s},
        {"denied", true, FollowUpNotificationDelivery::denied, "panel.followup_notifications_denied", true, 6s},
        {"failed", true, FollowUpNotificationDelivery::failed, "panel.followup_notification_failed", true, 6s},
        {"not requested", true, FollowUpNotificationDelivery::notRequested, "panel.followup_notification_failed", true, 6s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlays t;
        t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
        t.world.followUps.next.persisted = c.persisted;
        t.world.followUps.next.notificationDelivery = c.delivery;
        awaited(t.view->scheduleVisibleFollowUp(259200));
        // 259200 s are three days. The date is counted from the world's clock, so the expected
        // text does not depend on the day the test runs.
        const QString due = abbreviatedDate(t.world.now.addSecs(259200));
        const QString expected = c.carriesDate ? trFormat(c.key, due) : quorvane::tr(c.key);
        EXPECT_EQ(t.toast(), expected);
        EXPECT_FALSE(t.view->toastHasUndo());
        // Checked 1 ms before the end and at the end itself, which pins the duration exactly.
        t.scheduler.advance(c.shownFor - 1ms);
        EXPECT_TRUE(t.toast().has_value());
        t.scheduler.advance(1ms);
        EXPECT_FALSE(t.toast().has_value());
    }
}

TEST(PanelFollowUpTest, NoMessageNoToast)
{
    Overlays t;
    // With no message selected there is nothing to follow up, so not even a failure is shown or
    // announced.
    awaited(t.view->scheduleVisibleFollowUp(604800));
    EXPECT_FALSE(t.view->toastShown());
    EXPECT_TRUE(t.announcer.announcements().isEmpty());
}

TEST(ProviderSwitchTest, OfferedOnTheThirdRegenerationInARowWithTheOnDeviceModel)
{
    struct Case {
        const char* name;
        AIProviderKind provider;
        QList<bool> shownAfterEach;
    };
    // The first answer is not a regeneration and does not count. The offer comes on the third
    // regeneration exactly, not from the third on, so the fourth brings none.
    const Case cases[] = {
        {"on-device", AIProviderKind::apple, {false, false, true, false}},
        {"any other", AIProviderKind::ollama, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlays t;
        t.world.provider = c.provider;
        t.model->run(PanelAction::reply); // the answer the user then regenerates
        QList<bool> shown;
        for (int i = 0; i < 4; ++i) {
            // Hidden before each regeneration, so that what is read afterwards comes from that one
            // alone.
            t.model->setShowClaudeNudge(false);
            t.model->regenerate();
            shown.append(t.view->providerSwitchShown());
        }
        EXPECT_EQ(shown, c.shownAfterEach);
    }
}

TEST(ProviderSwitchTest, KeepOnlyHidesAndSwitchMovesToClaude)
{
    struct Case {
        const char* name;
        std::function<void(PanelView&)> choose;
        bool switched;
        bool withDelegate;
    };
    const Case cases[] = {
        {"Escape", [](PanelView& v) { EXPECT_TRUE(v.handleOverlayKey(Qt::Key_Escape, Qt::NoModifier)); }, false, true},
        {"keep", [](PanelView& v) { v.keepCurrentProvider(); }, false, true},
        {"Return", [](PanelView& v) { EXPECT_TRUE(v.handleOverlayKey(Qt::Key_Return, Qt::NoModifier)); }, true, true},
        {"switch without a delegate", [](PanelView& v) { v.switchToClaude(); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overlays t;
        auto delegate = std::make_shared<RecordingPanelDelegate>();
        // The delegate object exists in every case, so its record can be read below even when it
        // was not installed.
        PanelDelegate::install(c.withDelegate ? delegate : nullptr);
        // Starts on the on-device provider, so that both staying and switching leave a visible
        // result.
        t.settings->setActiveProvider(AIProviderKind::apple);
        QList<const void*> focused;
        // Delivery on the posting thread means the record is complete as soon as the choice
        // returns, with nothing to wait for.
        NotificationObserver focus = t.center.addObserver(
            notifications::aiPaneFocusProvider, nullptr, NotificationDelivery::PostingThread,
            [&](const Notification& n) { focused.append(n.object); });
        t.model->setShowClaudeNudge(true);
        c.choose(*t.view);
        EXPECT_FALSE(t.view->providerSwitchShown());
        EXPECT_EQ(t.settings->activeProvider(), c.switched ? AIProviderKind::claude : AIProviderKind::apple);
        // The notification names the provider by the address of its object, so pointers are
        // compared.
        EXPECT_EQ(focused, c.switched ? QList<const void*>{notificationObject(AIProviderKind::claude)}
                                      : QList<const void*>{});
        // The switch itself works without a delegate; opening the settings on the providers tab is
        // the part that needs one.
        EXPECT_EQ(delegate->settingsOpened, c.switched && c.withDelegate
                                                ? QList<std::optional<SettingsTab>>{SettingsTab::providers}
                                                : QList<std::optional<SettingsTab>>{});
        // The installed delegate is shared by the whole process, so it is removed before the next
        // case or test.
        PanelDelegate::install(nullptr);
    }
}

TEST(ProviderSwitchTest, TheConsoleLinkOpensTheKeyPageAndLeavesTheCardOpen)
{
    Overlays t;
    t.model->setShowClaudeNudge(true);
    t.view->openClaudeConsole();
    // The link is recorded by the fixture. Opening it answers nothing about the offer, so the card
    // has to stay for the user's choice.
    EXPECT_EQ(t.links, QList<QUrl>{keyURL(AIProviderKind::claude)});
    EXPECT_TRUE(t.view->providerSwitchShown());
}

} // namespace
} // namespace quorvane::test
