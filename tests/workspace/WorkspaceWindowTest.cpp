// The workspace window and its root view, offscreen: built at its first showing, every page
// loading without a warning, pages made anew on every switch while the Inbox Reset workflow
// stays, closing that only hides, the sidebar's badge and its open-assistant button.
#include "WorkspaceTestSupport.h"

#include "InboxResetViewModelFixture.h"
#include "support/Artifacts.h"
#include "support/WarningRecorder.h"

#include "inboxreset/InboxResetViewModel.h"
#include "workspace/ScratchpadModel.h"
#include "workspace/WorkspaceWindow.h"

#include <QQuickItem>
#include <QScreen>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using D = WorkspaceDestination;
using I = InboxResetRecoveryIndicator;

// Shows a real WorkspaceWindow over fake services and checks its QML tree, its pages and its
// sidebar. SetUp() builds a window that owns its view model, and that model borrows the stores,
// clocks and Inbox Reset service held by the fixture, so the window has to be destroyed first.
// Tests bring it up with showAndWait(), switch pages through model().setDestination() and find
// items by object name with item() and page(). For the badge they set the indicator, cause a read
// and wait for it with settleBadge(), because the answer comes from a pool thread.
class WorkspaceWindowTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        // Comes first because environment() hands out pointers to the stores that the base
        // creates.
        WorkspaceFixture::SetUp();
        WorkspaceViewModel::Environment env = environment();
        // The factory captures the fixture and runs only when the model calls it, so the service,
        // choices and inbox clock must outlive the window. The workflow gets its own clock,
        // inboxClock, apart from the one that drives the overdue follow-ups.
        env.makeInboxReset = [this] {
            InboxResetViewModel::Options options;
            options.clock = &inboxClock;
            options.activity = activity.get();
            options.correspondents = [](int) { return QStringList(); };
            options.zone = QTimeZone::utc();
            return std::make_unique<InboxResetViewModel>(service.bind(), choices, [](const QString&) {}, options);
        };
        window = std::make_unique<WorkspaceWindow>(std::make_unique<WorkspaceViewModel>(std::move(env)));
    }
    void TearDown() override
    {
        // The window goes before the base tears down, since its model still points to the stores
        // and the notification centre.
        window.reset();
        WorkspaceFixture::TearDown();
    }

    WorkspaceViewModel& model() const { return window->viewModel(); }
    // By object name through the visual tree (a list's rows are not QObject children).
    QQuickItem* item(const QString& name) const
    {
        // Searches breadth first, so when several items share a name the one nearest the content
        // item wins. Hidden items are walked too, which lets a test find an item and then check
        // that it is not visible.
        QList<QQuickItem*> queue{window->contentItem()};
        while (!queue.isEmpty()) {
            QQuickItem* next = queue.takeFirst();
            if (next->objectName() == name)
                return next;
            queue.append(next->childItems());
        }
        // No match gives null, also before the first showing, when the root view has not been
        // built.
        return nullptr;
    }
    // Reads the item that the "detail" element currently holds, or null if there is no such
    // element. Call it again after every switch: pages are replaced, so an earlier result may
    // point to a deleted one.
    QQuickItem* page() const
    {
        QQuickItem* detail = item(QStringLiteral("detail"));
        return detail ? detail->property("item").value<QQuickItem*>() : nullptr;
    }
    // Waits for the window to be exposed, since show() alone does not mean that it is on screen. A
    // failed assertion here leaves this helper, not the test that called it.
    void showAndWait()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Waits until no badge read is in flight. Without it a test could look at the previous answer,
    // or change the indicator while an older read is still running.
    void settleBadge()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isReadingBadge(); }, 2000));
    }
    // The fake Inbox Reset service answers the mailbox question, a scan of three messages, and
    // two of them are staged for archiving.
    void stagePlan()
    {
        // Each stage waits for the one before: the mailbox question must be recorded before it can
        // be answered, the selection must be ready before startScan(), and the results must be in
        // before messages can be staged.
        InboxResetViewModel& vm = model().inboxReset();
        ASSERT_TRUE(settle([&] { return !service.scopes.isEmpty(); }));
        // The fake keeps its requests in a list, and back() answers the latest one.
        service.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return vm.mailboxSelectionState() == Selection::ready; }));
        vm.startScan();
        ASSERT_TRUE(settle([&] { return !service.scans.isEmpty(); }));
        service.scans.back()->succeed(snapshotOf({mail(1, QStringLiteral("Northwind Deals")),
                                                  mail(2, QStringLiteral("Figma")), mail(3, QStringLiteral("Ana"))}));
        ASSERT_TRUE(settle([&] { return vm.phase() == Phase::results; }));
        // Takes the first two of the three messages in the view model's own order, which leaves
        // one unstaged and makes the count 2.
        vm.setAction(InboxResetAction::archive, vm.messages().mid(0, 2));
        ASSERT_EQ(vm.stagedCount(), 2);
    }

    FakeClock inboxClock{now};
    FakeService service;
    DefaultsStore defaults;
    // Built from defaults, which therefore has to be declared above it.
    InboxResetSenderChoiceStore choices{defaults};
    // Declared last so that it is also destroyed first, ahead of the service and choices its model
    // uses, even when TearDown() did not run.
    std::unique_ptr<WorkspaceWindow> window;
};

TEST_F(WorkspaceWindowTest, TheViewIsBuiltAtTheFirstShowingOnlyInsideTheScreen)
{
    EXPECT_FALSE(window->isRootBuilt());
    // Asked before anything else touches the window, because the question itself must not trigger
    // the build; rootObject() below confirms that it did not.
    EXPECT_FALSE(window->isVisible()) << "asking a never-shown window builds nothing";
    EXPECT_EQ(window->rootObject(), nullptr);
    EXPECT_EQ(window->title(), quorvane::tr("workspace.window_title"));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected frame comes from the same clamping function, applied to the actual screen, so
    // the test does not depend on one screen size.
    const WorkspaceWindowFrame expected = clampToVisibleScreen(WorkspaceWindow::contentSize, area);
    EXPECT_EQ(window->minimumSize(), expected.minimumSize);
    EXPECT_EQ(window->geometry(), *expected.geometry);

    // In place before the first showing, so that it is already recording while the QML loads.
    WarningRecorder warnings;
    showAndWait();
    EXPECT_TRUE(window->isRootBuilt());
    ASSERT_TRUE(window->rootObject());
    EXPECT_EQ(model().destination(), D::today);
    ASSERT_TRUE(item(QStringLiteral("row-today")));
    EXPECT_TRUE(item(QStringLiteral("row-today"))->property("highlighted").toBool());
    EXPECT_FALSE(item(QStringLiteral("row-voice"))->property("highlighted").toBool());
    EXPECT_EQ(item(QStringLiteral("productName"))->property("text").toString(), QStringLiteral("Quorvane"));
}

TEST_F(WorkspaceWindowTest, EveryDestinationShowsItsPageWithoutAWarning)
{
    WarningRecorder warnings;
    showAndWait();
    for (const D destination : allWorkspaceDestinations) {
        const QString raw = workspaceDestinationRaw(destination);
        SCOPED_TRACE(raw.toStdString());
        model().setDestination(destination);
        // Lets the page and the sidebar's bindings settle before they are looked at.
        QCoreApplication::processEvents();
        ASSERT_TRUE(page());
        EXPECT_TRUE(item(QStringLiteral("row-") + raw)->property("highlighted").toBool());
        // Told by the page's file name, so a destination that later gets a real page drops out of
        // the placeholder checks without a change here.
        const bool placeholder = model().pageUrl().fileName() == WorkspaceViewModel::placeholderPage;
        if (placeholder) {
            EXPECT_EQ(item(QStringLiteral("placeholderTitle"))->property("text").toString(), model().destinationLabel());
            EXPECT_EQ(item(QStringLiteral("placeholderText"))->property("text").toString(),
                      quorvane::tr("workspace.not_built_yet"));
        }
    }
    // The two pages this build brings in full.
    model().setDestination(D::inboxCleanup);
    EXPECT_TRUE(item(QStringLiteral("modePicker"))) << "the Inbox Reset root view";
    model().setDestination(D::activity);
    EXPECT_EQ(model().pageUrl().fileName(), QStringLiteral("ActivityPage.qml"));
}

TEST_F(WorkspaceWindowTest, PagesStartFreshOnEverySwitchWhileTheInboxResetWorkflowStaysThroughAClose)
{
    WarningRecorder warnings;
    showAndWait();
    // The read caused by the showing has to end first, with nothing to report. Otherwise it could
    // pick up the review state set below, and the badge would prove nothing about the scan.
    settleBadge();
    ASSERT_FALSE(model().badgeShown());
    model().setDestination(D::inboxCleanup);
    // The scan's phase changes read the badge again, with no showing or activation.
    indicator.set(I::review);
    stagePlan();
    // Kept as an address only to compare after the close and reopening; the same address and the
    // staged count together show that the workflow was not rebuilt.
    InboxResetViewModel* workflow = &model().inboxReset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().badgeShown(); }, 2000));

    // A QPointer turns null when its page is deleted. With a plain pointer, a new page allocated
    // at the old address would look like the same page.
    QPointer<QQuickItem> cleanupPage = page();
    model().setDestination(D::voice);
    QPointer<QQuickItem> voicePage = page();
    // Switches from one destination to another that may use the same placeholder file, the case in
    // which an unchanged URL could leave the old item standing.
    model().setDestination(D::memory);
    EXPECT_NE(page(), voicePage.data()) << "a placeholder made anew, even for the same file";
    model().setDestination(D::inboxCleanup);
    QCoreApplication::processEvents();
    EXPECT_NE(page(), cleanupPage.data());

    window->close();
    EXPECT_FALSE(window->isVisible());
    showAndWait();
    EXPECT_EQ(model().destination(), D::inboxCleanup) << "back on the same destination";
    EXPECT_EQ(&model().inboxReset(), workflow) << "the same workflow";
    EXPECT_EQ(workflow->stagedCount(), 2) << "with its staged plan";
}

TEST_F(WorkspaceWindowTest, WaitingOnShowsOnlyActiveFollowUpsAgainAfterAVisitElsewhere)
{
    WarningRecorder warnings;
    showAndWait();
    model().setDestination(D::waitingOn);
    QCoreApplication::processEvents();
    // Reached through the page's QML property as a plain QObject, so the test needs no knowledge
    // of the page model's type.
    QObject* waiting = page()->property("model").value<QObject*>();
    ASSERT_TRUE(waiting);
    waiting->setProperty("includeCompleted", true);
    // Confirmed as true first, so that the false at the end shows a fresh start and not a value
    // that was never set.
    ASSERT_TRUE(waiting->property("includeCompleted").toBool());
    model().setDestination(D::today);
    model().setDestination(D::waitingOn);
    QCoreApplication::processEvents();
    // Fetched again because the page was replaced by the visit elsewhere; the earlier pointer
    // belongs to the old page.
    waiting = page()->property("model").value<QObject*>();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->property("includeCompleted").toBool());
}

TEST_F(WorkspaceWindowTest, ClosingOnlyHidesAndTheSameViewComesBackOnTheSameDestination)
{
    showAndWait();
    QQuickItem* root = window->rootObject();
    // Moves away from today, the starting destination, so that a view reset by the close would be
    // noticed.
    model().setDestination(D::memory);
    window->close();
    EXPECT_FALSE(window->isVisible());
    showAndWait();
    // The same root object means that close() hid the view and the second showing did not load it
    // again.
    EXPECT_EQ(window->rootObject(), root);
    EXPECT_EQ(model().destination(), D::memory);
    EXPECT_TRUE(item(QStringLiteral("row-memory"))->property("highlighted").toBool());
}

TEST_F(WorkspaceWindowTest, TheSidebarShowsTheBadgeAndItsButtonOpensTheAssistant)
{
    ScopedWorkspaceHost scoped;
    // The last case follows two visible ones, so the dot has to disappear again; its colour and
    // label are left blank because they are not compared.
    const struct {
        I indicator;
        bool shown;
        QColor color;
        const char* label;
    } cases[] = {
        {I::review, true, QColor(0xff, 0x95, 0x00), "menu.inbox_reset_review_pending"},
        {I::verification, true, QColor(0xff, 0x3b, 0x30), "menu.inbox_reset_verification_pending"},
        {I::none, false, QColor(), nullptr},
    };
    showAndWait();
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.indicator));
        indicator.set(c.indicator);
        // Asks for a new read, since changing the fake indicator does not notify the model by
        // itself.
        model().windowActivated();
        settleBadge();
        // The model has its answer by now, but the dot's QML bindings may still need a turn of the
        // event loop.
        QCoreApplication::processEvents();
        QQuickItem* dot = item(QStringLiteral("cleanupBadge"));
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(dot->property("color").value<QColor>(), c.color);
            EXPECT_EQ(dot->width(), 7);
            EXPECT_EQ(model().badgeLabel(), quorvane::tr(c.label));
        }
    }

    QQuickItem* button = item(QStringLiteral("openAssistant"));
    ASSERT_TRUE(button);
    // Mouse events are sent in window coordinates, so the button's middle is mapped from its own
    // space to the scene. The local name hides the fixture's notification centre for the rest of
    // this test.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    // The list must hold exactly this one entry, so the badge reads above may not have called the
    // host either.
    EXPECT_EQ(scoped.host->calls, QStringList{QStringLiteral("panel")});
}

// Pictures for people: every destination, and the two dots (build/tests/workspace/artifacts).
TEST_F(WorkspaceWindowTest, Pictures)
{
    using S = FollowUpState;
    using M = FollowUpTrackingMode;
    reopenFollowUps({FollowUp(fixedID(1), QStringLiteral("Q3 budget review"), QStringLiteral("maria.chen@northwind.example"),
                              at(5000), at(900), S::pending, M::reminderOnly)});
    const QUuid cleanup = activity->add(QuorvaneActivityKind::inboxCleanup, QuorvaneActivityOrigin::user,
                                        QStringLiteral("Archived 24 newsletters from Inbox — Work"), std::nullopt,
                                        QStringLiteral("Work"), std::nullopt, 24, QuorvaneActivityDestination::inboxCleanup);
    // Only the first entry is finished; the one added below is left as add() made it.
    activity->finish(cleanup, QuorvaneActivityStatus::succeeded);
    activity->add(QuorvaneActivityKind::waitingOn, QuorvaneActivityOrigin::user,
                  QStringLiteral("Checked the mail program for replies"), std::nullopt, std::nullopt, std::nullopt, 3,
                  QuorvaneActivityDestination::waitingOn);
    // Replaces the size that was clamped to the screen, so the pictures are taken at the full
    // content size.
    window->resize(WorkspaceWindow::contentSize);
    showAndWait();
    for (const D destination : allWorkspaceDestinations) {
        model().setDestination(destination);
        QCoreApplication::processEvents();
        // One file for each destination, named after its raw value, so scratchpad gives
        // ws-scratchpad.png. Only the saving is checked, not what the picture shows.
        EXPECT_TRUE(window->grabWindow().save(
            testing::artifactPath(QStringLiteral("ws-%1.png").arg(workspaceDestinationRaw(destination)))));
    }
    for (const I which : {I::review, I::verification}) {
        indicator.set(which);
        model().windowActivated();
        // The read has to finish before the grab, or the picture could still show the dot of the
        // previous state.
        settleBadge();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grabWindow().save(testing::artifactPath(
            QStringLiteral("ws-badge-%1.png").arg(which == I::review ? "review" : "verification"))));
    }
}

TEST_F(WorkspaceWindowTest, TheScratchpadPageStartsWithAFreshTextOnEveryVisit)
{
    WarningRecorder warnings;
    showAndWait();
    model().setDestination(D::scratchpad);
    QCoreApplication::processEvents();
    // Goes from the page to its view model and then to the text model, and writes the text there
    // instead of typing it.
    auto* scratchpad = page()->property("viewModel").value<QObject*>();
    ASSERT_TRUE(scratchpad);
    auto* text = scratchpad->property("model").value<QObject*>();
    text->setProperty("text", QStringLiteral(
        "Hi Dana,\n\nthanks for the call today. As discussed, we will send the signed renewal by Friday and "
        "book the kickoff for the week of 9 March.\n\nBest,\nAnna"));
    // Leaves time for the new text to reach the editor and be drawn before the window is grabbed.
    QTest::qWait(50);
    EXPECT_TRUE(window->grabWindow().save(testing::artifactPath(QStringLiteral("workspace-scratchpad-page.png"))));
    EXPECT_EQ(item(QStringLiteral("scratchpadTitle"))->property("text").toString(), quorvane::tr("scratchpad.title"));

    // Leaving the page is what discards the text; the editor found after the return belongs to a
    // new page and must be empty.
    model().setDestination(D::myActions);
    model().setDestination(D::scratchpad);
    QCoreApplication::processEvents();
    EXPECT_EQ(item(QStringLiteral("scratchpadEditor"))->property("text").toString(), QString());
}

} // namespace
} // namespace quorvane::test
