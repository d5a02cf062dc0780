// The panel's shared view state: the section column, the layout choice and the handlers that
// keep the panel in step with the mail program and the settings.

#include "PanelFixture.h"
#include "shell/PermissionWatcher.h"
#include "shell/RepeatingTimer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>

namespace quorvane::test {
namespace {

// Stands in for the permission watcher's timer. It notes the interval asked for and drops the
// callback, so no repeated check ever fires by itself and a test sees just the intervals that its
// own steps caused.
struct RecordingTimer final : RepeatingTimer {
    explicit RecordingTimer(QList<std::chrono::milliseconds>& intervals)
        : intervals(intervals)
    {
    }
    void schedule(std::chrono::milliseconds interval, std::function<void()>) override { intervals.append(interval); }
    // A reference, because the timer itself is handed over to the watcher and the test reads the
    // intervals from its own list afterwards.
    QList<std::chrono::milliseconds>& intervals;
};

// A PanelView over the fixture's fakes, with both permissions reduced to flags. The view is
// declared after the model and the watcher it is given, so it is destroyed before them.
struct ViewUnderTest : PanelFixture {
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PermissionWatcher> perms;
    QList<std::chrono::milliseconds> intervals;
    // Both flags are read anew at each permission check, so a test can change one after
    // construction and call refresh() to play a grant.
    bool automation = false;
    bool trusted = false;
    std::unique_ptr<PanelView> view;

    explicit ViewUnderTest(std::function<void(DefaultsStore&)> prepare = {})
    {
        // The settings are built again after the stored defaults have been changed, so that
        // anything they read on construction comes from the prepared values. The model and the
        // view follow later for the same reason.
        if (prepare) {
            prepare(defaults);
            settings = std::make_unique<AppSettings>(defaults);
        }
        model = makeModel(world);
        // Recording starts before the view exists, so a refresh that its construction requested
        // would show up in the list too.
        recordRefreshes(*model);
        // The checks are coroutines that capture this, so the object must stay where it is while
        // the watcher lives.
        perms = std::make_unique<PermissionWatcher>(
            [this]() -> QCoro::Task<bool> { co_return automation; },
            [this]() -> QCoro::Task<bool> { co_return trusted; }, std::make_unique<RecordingTimer>(intervals));
        PanelViewEnvironment env = viewEnvironment();
        env.permissions = perms.get();
        view = std::make_unique<PanelView>(*model, env);
    }
};

// Removes names but keeps the order of the rest, so comparing against the result checks the order
// of the sections as well as their presence. A name that is not in the list is ignored.
QStringList without(QStringList all, const QStringList& absent)
{
    for (const QString& name : absent)
        all.removeAll(name);
    return all;
}

// Each case names what is absent and expects everything else. A section newly added to
// allSections() therefore has to be present in each of these cases or be listed as absent.
TEST(PanelViewTest, SectionsFollowTheLayoutAndTheirOwnConditions)
{
    const QStringList all = PanelView::allSections();
    struct Case {
        const char* name;
        std::optional<bool> simpleSetting;
        bool revealed;
        bool freeform;
        bool messageShown;
        bool graduationOffer;
        QStringList absent;
    };
    // The sections the simple layout leaves out. The full footer is among them because
    // simpleFooter takes its place.
    const QStringList simpleOnly{QStringLiteral("claudeUpgradeBanner"), QStringLiteral("inboxCleanupTeaser"),
                                 QStringLiteral("actionPills"), QStringLiteral("modifierRow"), QStringLiteral("footer")};
    // The first case sets the graduation offer and still expects no row for it, since the offer
    // belongs to the simple layout. It also lacks the inbox teaser, which needs a message: the
    // second case has one and shows it. In the last case the reveal turns a simple setting into
    // the full column.
    const Case cases[] = {
        {"full, no message", false, false, false, false, true,
         {"inboxCleanupTeaser", "freeformContextDisclosure", "graduationOfferRow", "simpleFooter"}},
        {"full, message, freeform", false, false, true, true, false, {"graduationOfferRow", "simpleFooter"}},
        {"simple, offer, freeform", true, false, true, true, true, simpleOnly},
        {"simple, no offer", true, false, false, true, false,
         simpleOnly + QStringList{"freeformContextDisclosure", "graduationOfferRow"}},
        {"revealed overrides simple", true, true, false, true, true,
         {"freeformContextDisclosure", "graduationOfferRow", "simpleFooter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewUnderTest t;
        t.settings->setPanelSimpleMode(c.simpleSetting);
        t.view->setRevealedFullPanelThisSession(c.revealed);
        t.view->setShowGraduationOffer(c.graduationOffer);
        if (c.freeform)
            t.model->selectAction(PanelAction::freeform);
        if (c.messageShown)
            t.model->setLiveMessage(sampleMessage(QStringLiteral("m1")));
        EXPECT_EQ(t.view->presentSections(), without(all, c.absent));
    }
}

// Precedence runs from the reveal to the chosen setting to the launch value. With 3 inserts stored
// and nothing chosen the layout is full; choosing simple overrides that, and with a reveal even a
// chosen simple layout becomes full.
TEST(PanelViewTest, TheLayoutIsTheLaunchValueUnlessChosenAndFullOnceRevealed)
{
    struct Case {
        const char* name;
        qint64 insertCount; // a first run (no inserts yet) starts simple
        std::optional<bool> chosen;
        bool revealed;
        bool simple;
    };
    const Case cases[] = {
        {"unset, first run", 0, {}, false, true},
        {"unset, after inserts", 3, {}, false, false},
        {"chosen full", 0, false, false, false},
        {"chosen simple", 3, true, false, true},
        {"revealed wins", 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The insert count goes in through prepare because the layout depends on its value at
        // launch; writing it after the view exists would be too late.
        ViewUnderTest t([&](DefaultsStore& d) { d.setInteger(QStringLiteral("panel.insertCount"), c.insertCount); });
        t.settings->setPanelSimpleMode(c.chosen);
        t.view->setRevealedFullPanelThisSession(c.revealed);
        EXPECT_EQ(t.view->usesSimpleLayout(), c.simple);
    }
}

// A forced refresh is expected where the panel is asked for, the application becomes active or
// access has just been granted. Mere hovering requests an unforced one.
TEST(PanelViewTest, RefreshesTheSelectionForcedOnlyWhereTheUserAskedForThePanel)
{
    struct Case {
        const char* name;
        std::function<void(ViewUnderTest&)> trigger;
        bool forced;
    };
    const Case cases[] = {
        {"hover", [](ViewUnderTest& t) { t.view->pointerHovered(); }, false},
        {"focus request", [](ViewUnderTest& t) { t.center.post(notifications::panelFocusInput); }, true},
        {"application active",
         [](ViewUnderTest&) {
             // Emits the application's own signal by name, which reaches the same handlers as a
             // real activation without needing a window that the desktop agrees to activate.
             QMetaObject::invokeMethod(qApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
         },
         true},
        {"mail automation granted",
         [](ViewUnderTest& t) {
             // The flag starts out false, so this check is the first to see the permission
             // granted, and it is that change which triggers the refresh.
             t.automation = true;
             t.perms->refresh();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewUnderTest t;
        c.trigger(t);
        // The refresh may arrive through the event loop, so the test waits for it. The whole list
        // is then compared, which also catches a second refresh that has already come in.
        ASSERT_TRUE(t.refreshesReach(1));
        EXPECT_EQ(t.refreshes, QList<bool>{c.forced});
    }
}

// The steps share one view, so each builds on the state the previous one left; the input text in
// particular carries over from cue to cue.
TEST(PanelViewTest, NotificationsUpdateTheModelAndTheViewState)
{
    ViewUnderTest t;
    const QString cue = QStringLiteral("Decline politely");
    // No persistInRecents entry is sent here, and the check below shows that its absence counts as
    // permission to keep the cue.
    t.center.post(notifications::panelUseCue, nullptr, {{QStringLiteral("cue"), cue}});
    EXPECT_EQ(t.model->input(), cue);
    EXPECT_TRUE(t.model->currentInputMayPersist());
    EXPECT_TRUE(t.view->inputFocused());

    t.center.post(notifications::panelUseCue, nullptr,
                  {{QStringLiteral("cue"), QStringLiteral("Later")}, {QStringLiteral("persistInRecents"), false}});
    EXPECT_EQ(t.model->input(), QStringLiteral("Later"));
    EXPECT_FALSE(t.model->currentInputMayPersist());
    // Without a cue nothing changes.
    t.center.post(notifications::panelUseCue, nullptr, {{QStringLiteral("persistInRecents"), true}});
    EXPECT_EQ(t.model->input(), QStringLiteral("Later"));

    // An unknown action neither refreshes nor runs.
    t.center.post(notifications::panelOpenAction, nullptr, {{QStringLiteral("action"), QStringLiteral("sing")}});
    t.center.post(notifications::panelOpenAction, nullptr, {});
    // Gives a refresh or run that was merely queued the chance to happen, without which the two
    // checks below would prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.refreshes.isEmpty());
    EXPECT_FALSE(t.model->isStreaming());

    t.model->setRecentCues({QStringLiteral("one")});
    t.center.post(notifications::panelClearRecentCues);
    EXPECT_TRUE(t.model->recentCues().isEmpty());

    // The flag is true although no message is shown. It is one condition of the teaser section and
    // not the section's visibility, which also depends on the message.
    EXPECT_TRUE(t.view->showInboxCleanupTeaser());
    t.center.post(notifications::inboxCleanupDidOpen);
    EXPECT_FALSE(t.view->showInboxCleanupTeaser());
    // Opening the cleanup hides the teaser in this view without storing a dismissal, so the
    // defaults must stay free of the key.
    EXPECT_FALSE(t.defaults.contains(PanelView::teaserDismissedKey));
}

// The post comes from a worker thread, and the reader itself records which thread it was called
// on.
TEST(PanelViewTest, TheRecoveryIndicatorIsReadOnTheMainThreadWhenAnotherThreadPosts)
{
    // Atomic because a reader called on the posting thread would write it from there.
    std::atomic<bool> readOnMain{false};
    // The reader is installed for the class, not for one view, and this one captures a local
    // variable. It has to be removed at the end of the test, or a later view could call it after
    // that variable is gone.
    PanelView::installRecoveryIndicatorReader([&] {
        readOnMain = QThread::currentThread() == qApp->thread();
        return InboxResetRecoveryIndicator::verification;
    });
    ViewUnderTest t;
    std::unique_ptr<QThread> poster(QThread::create([&] { t.center.post(inboxCleanupRecoveryDidChange); }));
    poster->start();
    // The post is over once wait() returns, but the read may still be queued for the main thread,
    // hence the spinning below.
    poster->wait();
    EXPECT_TRUE(testing::spinUntil(
        [&] { return t.view->cleanupRecoveryIndicator() == InboxResetRecoveryIndicator::verification; }));
    EXPECT_TRUE(readOnMain);
    PanelView::installRecoveryIndicatorReader({});
}

// The expected interval shows how the permission checks are paced: 10 seconds when both are
// granted, 2 seconds while one is missing.
TEST(PanelViewTest, AppearingStartsTheModelThePermissionChecksAndAReadinessCheck)
{
    struct Case {
        const char* name;
        bool automation;
        bool trusted;
        std::chrono::seconds interval;
    };
    const Case cases[] = {{"both granted", true, true, std::chrono::seconds(10)},
                          {"one missing", true, false, std::chrono::seconds(2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelView::installRecoveryIndicatorReader([] { return InboxResetRecoveryIndicator::review; });
        ViewUnderTest t;
        t.automation = c.automation;
        t.trusted = c.trusted;
        // Choosing a provider causes a readiness check of its own, so the list is cleared
        // afterwards and what remains comes from appear() alone.
        t.settings->setActiveProvider(AIProviderKind::ollama);
        t.readinessChecks.clear();
        t.view->appear();
        EXPECT_TRUE(t.model->hasStatusObserver());
        EXPECT_EQ(t.view->cleanupRecoveryIndicator(), InboxResetRecoveryIndicator::review);
        EXPECT_TRUE(t.view->inputFocused());
        EXPECT_EQ(t.readinessChecks, QList<AIProviderKind>{AIProviderKind::ollama});
        // The permission answers come from coroutines, so the interval is recorded some time after
        // appear() returns.
        ASSERT_TRUE(testing::spinUntil([&] { return !t.intervals.isEmpty(); }));
        EXPECT_EQ(t.intervals, QList<std::chrono::milliseconds>{c.interval});
        PanelView::installRecoveryIndicatorReader({});
    }
}

// Follows one pending check from an address change to its cancellation by a provider change.
TEST(PanelViewTest, AProviderChangeClearsFailuresCancelsThePendingCheckAndChecksTheNewOne)
{
    ViewUnderTest t;
    t.settings->setActiveProvider(AIProviderKind::ollama);
    t.readinessChecks.clear();
    // Two failures of one provider are two events.
    t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::ollama));
    t.model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::ollama));
    EXPECT_EQ(t.view->providerFailures().value(QStringLiteral("ollama")).size(), 2);

    // The local server's address: only while it is the active provider.
    t.settings->setLocalOpenAIBaseURL(QStringLiteral("http://127.0.0.1:9999/v1"));
    EXPECT_TRUE(t.readinessChecks.isEmpty());
    // Changing the active provider's address leaves a pending task, in contrast to a provider
    // change, whose check is expected without delay.
    t.settings->setOllamaBaseURL(QStringLiteral("http://127.0.0.1:11435"));
    // An ASSERT, because the following lines dereference the optional.
    ASSERT_TRUE(t.view->readinessRefreshTask().has_value());
    EXPECT_FALSE(t.view->readinessRefreshTask()->isCancelled());

    // The pending check is dropped with the change; the new provider is checked at once.
    t.settings->setActiveProvider(AIProviderKind::claude);
    EXPECT_TRUE(t.view->providerFailures().isEmpty());
    EXPECT_TRUE(t.view->readinessRefreshTask()->isCancelled());
    // A second passes on the test's scheduler and the list still holds the claude check alone, so
    // the cancelled ollama check did not run.
    t.scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(t.readinessChecks, QList<AIProviderKind>{AIProviderKind::claude});
}

// Each case replays a series of finished answers and counts the announcements. A summary or a
// blank reply must leave the one-time hint available for a later real reply.
TEST(PanelViewTest, TheFirstInsertHintShowsOncePerInstallationForARealReply)
{
    struct Finish {
        PanelAction action;
        QString output;
    };
    struct Case {
        const char* name;
        QList<Finish> finishes;
        int hints;
    };
    const QString reply = QStringLiteral("Thanks, Thursday works.");
    const Case cases[] = {
        {"a reply", {{PanelAction::reply, reply}}, 1},
        {"a second reply", {{PanelAction::replyStyled, reply}, {PanelAction::reply, reply}}, 1},
        {"a summary does not use it up", {{PanelAction::summarize, reply}, {PanelAction::reply, reply}}, 1},
        {"a blank reply", {{PanelAction::reply, QStringLiteral(" \n\t")}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewUnderTest t;
        for (const Finish& finish : c.finishes) {
            // Resetting first makes each finish a fresh change from not done to done. Action and
            // output are set before that change, so they are in place when the view reacts to it.
            t.model->setIsDone(false);
            t.model->setCurrentAction(finish.action);
            t.model->setStreamingOutput(finish.output);
            t.model->setIsDone(true);
        }
        EXPECT_EQ(t.announcer.announcements().size(), c.hints);
        // The stored flag follows the hint itself: a blank reply gives 0 hints and leaves it
        // false.
        EXPECT_EQ(t.settings->hasShownInsertHint(), c.hints > 0);
        if (c.hints) {
            EXPECT_EQ(t.view->toastMessage(), quorvane::tr("panel.toast_first_insert_hint"));
        }
    }
}

} // namespace
} // namespace quorvane::test
