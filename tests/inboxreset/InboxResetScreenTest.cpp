// The root view's state over a live view model: announcements, the list filter, the mode, the
// permission grant and the window's close rules, then the QML over it.

#include "Artifacts.h"
#include "InboxResetViewModelFixture.h"
#include "WarningRecorder.h"
#include "inboxreset/InboxResetReceiptPieces.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetWindowController.h"
#include "platform/announcer/Announcer.h"
#include "shell/AlertPresenter.h"
#include "ui/TovrelDesign.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>

namespace quorvane::test {
namespace {

// The offscreen platform says so whenever a shown window's size limits change (the window fits
// itself again once its frame is known).
void forgetPlatformSizeNotes(WarningRecorder& warnings)
{
    // Compares whole texts, so warnings that differ in any way stay recorded.
    warnings.warnings().removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
}

// Stands in for modal questions. Each alert is recorded and answered at once with the preset
// value, so a test can check both whether a question came up and what it said.
class ScriptedAlerts final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
    QList<AlertSpec> shown;
    // Returned by runModal(). In the closing test 0 keeps the window open and 1 lets it close, so
    // the default refuses.
    int answer = 0;
};

// Sets the screen object directly over a live view model, without a window or QML. Tests act on
// either of the two and read the effect from the screen's state, the recorded announcements, the
// store or the fake service's requests.
class InboxResetScreenTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        InboxResetScreen::Actions actions;
        actions.choices = &store;
        // The clock of the screen is the fixture's own now, so choices stored at now.addDays(-1)
        // and the like have a known age.
        actions.now = [] { return now; };
        actions.activity = activity.get();
        // Comes after the base set-up, which makes the model the screen is built over.
        screen = std::make_unique<InboxResetScreen>(*model, &announcer, actions);
    }
    // The texts alone, in the order they were announced. Priorities have to be read from the
    // announcer itself.
    QStringList spoken() const
    {
        QStringList texts;
        for (const auto& a : announcer.announcements())
            texts.append(a.text);
        return texts;
    }
    // Brings one scan to a failure with the given text and returns when the model is back on the
    // start phase. It can be called repeatedly in one test.
    void failScan(const QString& text)
    {
        // A scan that ended can leave the selection to be asked for again, so a second call may
        // have to answer it first. The check on `answered` keeps the helper from answering an old
        // request twice.
        if (model->mailboxSelectionState() != Selection::ready) {
            ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
            fake.scopes.back()->succeed(inbox());
            ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
        }
        // With one scan already recorded, the wait below is for the second; waiting for a
        // non-empty list would return at once with the old one.
        const qsizetype before = fake.scans.size();
        model->startScan();
        ASSERT_TRUE(settle([&] { return fake.scans.size() == before + 1; }));
        fake.scans.back()->fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::start; }));
    }

    // Declared before screen, which holds a pointer to it. Members are destroyed in reverse order,
    // so the screen goes first.
    RecordingAnnouncer announcer;
    std::unique_ptr<InboxResetScreen> screen;
};

TEST_F(InboxResetScreenTest, PhasesAreAnnouncedAndTheFilterLastsOnlyOnResults)
{
    presentReady();
    // Set before anything else happens, so the check near the end shows that it outlasts a scan,
    // results and a cancelled rescan.
    screen->setCleanupMode(QStringLiteral("reviewFiltered"));
    screen->setCleanupMode(QStringLiteral("cleannow")); // not a mode: ignored
    model->startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    EXPECT_FALSE(screen->showsModePicker());
    fake.scans.back()->succeed(snapshotOf({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("b"))}));
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::results; }));
    // Chosen before the plan changes, so the next check can tell a kept filter from one put back
    // to its default.
    screen->setFilter(InboxResetListFilter::kept);
    model->setAction(InboxResetAction::trash, model->messages().first());
    EXPECT_EQ(screen->filter(), InboxResetListFilter::kept) << "a change of plan keeps the filter";

    screen->rescan(); // one change staged: asks first
    EXPECT_TRUE(screen->confirmingPlanDiscard());
    // The question holds the scan back: the count is still the one scan that gave the results.
    EXPECT_TRUE(fake.scans.size() == 1);
    screen->answerPlanDiscard(false);
    EXPECT_EQ(model->phase(), Phase::results);
    // The yes follows the no without another rescan() in between, and it still discards the plan
    // and starts the scan.
    screen->answerPlanDiscard(true);
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
    // Leaving the results puts the filter back to showing everything.
    EXPECT_EQ(screen->filter(), InboxResetListFilter::all);
    model->cancelScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::start; }));
    EXPECT_EQ(screen->cleanupMode(), QStringLiteral("reviewFiltered")) << "the chosen mode lasts";

    // A new scan from the results passes through the start phase while the journal is checked.
    const QStringList expected = {quorvane::tr("inbox_reset.scan.title"), trCount("inbox_reset.message_count", 2),
                                  quorvane::tr("inbox_reset.start.title"), quorvane::tr("inbox_reset.scan.title"),
                                  quorvane::tr("inbox_reset.start.title")};
    // The whole list is compared, so an extra announcement fails as surely as a lacking one. The
    // first expected text is the scan title: neither the first presentation, nor the choice of a
    // mode, nor a change of plan says anything.
    EXPECT_EQ(spoken(), expected);
    for (const auto& a : announcer.announcements())
        EXPECT_EQ(a.priority, Announcer::Priority::high);
}

TEST_F(InboxResetScreenTest, ErrorsAreAnnouncedOnlyWhenANewTextAppears)
{
    presentReady();
    failScan(QStringLiteral("first"));
    ASSERT_FALSE(model->errorMessageText().isEmpty());
    // Taken as a copy of what the model shows, which need not be the bare text the service threw.
    const QString first = model->errorMessageText();
    // Drops what has been said so far, so the two checks below see only the effect of the
    // dismissal and of the second failure.
    announcer.clear();
    model->dismissError();
    EXPECT_TRUE(spoken().isEmpty()) << "a cleared error says nothing";
    // The dismissal emptied the text, so the same words count as new. Without it this would be a
    // repeat of what is already shown.
    failScan(QStringLiteral("first"));
    EXPECT_TRUE(spoken().contains(first)) << "the same text after a different one is told again";
}

TEST_F(InboxResetScreenTest, GrantingAutomationRefreshesTheSelectionOnlyOnTheStartScreen)
{
    presentReady();
    // The baseline for both halves of the test: the grant on the start screen adds exactly one
    // request, and the one during the scan adds none.
    const qsizetype asked = fake.scopes.size();
    screen->setMailAutomation(true);
    ASSERT_TRUE(settle([&] { return fake.scopes.size() == asked + 1; }));
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    // Takes the grant back, so that setting it again during the scan is a real change and not a
    // repeat.
    screen->setMailAutomation(false);
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
    screen->setMailAutomation(true);
    // Gives a wrongly raised request one turn of the event loop to show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.scopes.size(), asked + 1) << "no question during a scan";
}

TEST_F(InboxResetScreenTest, KeepCleanListsForgetsOneAndForgetsAllAfterAsking)
{
    const InboxResetSenderKey ann{QStringLiteral("ACC"), QStringLiteral("ann@x.example"), QStringLiteral("Ann")};
    // Name and address are the same here, for the row that must not show the address twice.
    const InboxResetSenderKey bob{QStringLiteral("ACC"), QStringLiteral("bob@x.example"), QStringLiteral("bob@x.example")};
    const InboxResetSenderKey cat{QStringLiteral("ACC"), QStringLiteral("cat@x.example"), QStringLiteral("Cat")};
    // The list comes out as ann, bob, cat, which the positions used below rely on: 0 is ann and 1
    // is bob.
    store.remember(InboxResetAction::trash, ann, now.addDays(-1));
    store.remember(InboxResetAction::archive, bob, now.addDays(-2));
    store.remember(InboxResetAction::junk, cat, now.addDays(-3));
    screen->setCleanupMode(QStringLiteral("keepClean")); // a mode change reloads
    ASSERT_EQ(screen->choices().size(), 3);
    const QVariantMap first = screen->rememberedChoices().first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("ann")) << "the store keeps identities folded";
    EXPECT_EQ(first.value(QStringLiteral("address")).toString(), QStringLiteral("ann@x.example"));
    // The tint stands for the remembered action, here trash.
    EXPECT_EQ(first.value(QStringLiteral("tint")).toString(), QStringLiteral("red"));
    EXPECT_EQ(screen->rememberedChoices().at(1).toMap().value(QStringLiteral("address")).toString(), QString())
        << "an identity that is the address shows it once";

    // Takes the position in the list as shown, so 1 forgets bob and leaves ann and cat.
    screen->forgetChoice(1);
    ASSERT_EQ(screen->choices().size(), 2);
    EXPECT_EQ(screen->rememberedCount(), trCount("inbox_cleanup.keep_clean.count", 2));
    // Asking only opens the question and its count text. Nothing is forgotten before
    // answerForgetAll(true).
    screen->askForgetAll();
    EXPECT_EQ(screen->forgetAllBody(), trCount("inbox_cleanup.keep_clean.clear_all_confirm_body", 2));
    screen->answerForgetAll(false);
    // Looks in the store itself, since the screen's list alone would not show whether the choices
    // were really kept.
    EXPECT_EQ(store.allChoices(now).size(), 2) << "cancelling forgets nothing";
    screen->askForgetAll();
    screen->answerForgetAll(true);
    EXPECT_FALSE(screen->confirmingForgetAll());
    EXPECT_TRUE(screen->choices().isEmpty());
    // The list on screen and the store have to be emptied together; a choice left in the store
    // would be back at the next reload.
    EXPECT_TRUE(store.allChoices(now).isEmpty());
}

TEST_F(InboxResetScreenTest, ReviewFilteredFollowsTheLogLive)
{
    activity->add(QuorvaneActivityKind::compose, QuorvaneActivityOrigin::user, QStringLiteral("A draft"));
    EXPECT_TRUE(screen->history().isEmpty()) << "records of other kinds are left out";
    QSignalSpy changed(screen.get(), &InboxResetScreen::changed);
    const QUuid id = activity->add(QuorvaneActivityKind::inboxCleanup, QuorvaneActivityOrigin::user,
                                   QStringLiteral("Cleaned the inbox"), QStringLiteral("Inbox"), std::nullopt,
                                   std::nullopt, 12);
    // The signal does not come from within add(), so it has to be waited for.
    EXPECT_TRUE(settle([&] { return !changed.isEmpty(); })) << "told once the event loop turns";
    ASSERT_EQ(screen->history().size(), 1);
    QVariantMap row = screen->history().first().toMap();
    // A record that was just added counts as working until finish() gives it another status.
    EXPECT_EQ(row.value(QStringLiteral("statusSymbol")).toString(), QStringLiteral("hourglass"));
    EXPECT_EQ(row.value(QStringLiteral("status")).toString(), quorvane::tr("activity.status.working"));
    // The place comes first, then a middle dot as separator. What follows is left unchecked.
    EXPECT_TRUE(row.value(QStringLiteral("meta")).toString().startsWith(QStringLiteral("Inbox \u00B7 ")));
    activity->finish(id, QuorvaneActivityStatus::succeeded);
    // Read straight after finish() with no wait: history() gives the new status at once, even
    // though the changed signal arrives later.
    row = screen->history().first().toMap();
    EXPECT_EQ(row.value(QStringLiteral("statusSymbol")).toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(row.value(QStringLiteral("tone")).toString(), QStringLiteral("green"));
}

// Puts a window controller in place of the bare screen. Until a test calls makeController(), the
// screen and the model of the base fixture are in use; afterwards both belong to the controller
// and are reached through controller->screen() and vm().
class InboxResetWindowTest : public InboxResetScreenTest {
protected:
    void makeController()
    {
        InboxResetWindowController::Environment env;
        // Gives the controller the scripted presenter, so a question about closing is answered by
        // the test and opens no dialog that would block it.
        env.alerts = [this] { return alerts; };
        env.watchMailHost = false;
        env.windowDidClose = [this] { ++closedTold; };
        // The bare screen refers to the model, so it has to go before the model is handed on.
        screen.reset();
        controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
        model.reset(); // the controller owns it now
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
    // Brings the model to the results phase without showing the window. With `staged` set, both
    // messages are marked for trash, which makes a plan of two changes.
    void reachResults(bool staged)
    {
        vm().prepareForPresentation();
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
        vm().startScan();
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
        fake.scans.back()->succeed(snapshotOf({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("b"))}));
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::results; }));
        if (staged)
            vm().setAction(InboxResetAction::trash, vm().messages());
    }

    // Shared between the test and the controller. It exists from the start, so a test can change
    // the answer at any moment and still read what was asked.
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::unique_ptr<InboxResetWindowController> controller;
    int closedTold = 0;
};

TEST_F(InboxResetWindowTest, ClosingWithAPlanAsksAndAnEmptyPlanResets)
{
    makeController();
    reachResults(true);
    // The first answer refuses, so the plan has to survive for the second attempt.
    alerts->answer = 0;
    EXPECT_FALSE(controller->shouldClose());
    ASSERT_EQ(alerts->shown.size(), 1);
    // Two messages are staged, hence the count of 2 in the text.
    EXPECT_EQ(alerts->shown[0].informativeText, trCount("inbox_reset.plan.discard_body", 2));
    alerts->answer = 1;
    EXPECT_TRUE(controller->shouldClose());
    // shouldClose() only decides; the reset of the model and the call to windowDidClose happen
    // here. A caller needs both, in this order.
    controller->willClose();
    EXPECT_EQ(vm().phase(), Phase::start);
    EXPECT_FALSE(vm().hasSnapshot());
    EXPECT_EQ(closedTold, 1);

    // Second round, with nothing staged. The window may close without a question, yet the results
    // must still be cleared.
    reachResults(false);
    // Empties the record of the first round, so the check below speaks for this closing alone.
    alerts->shown.clear();
    EXPECT_TRUE(controller->shouldClose());
    EXPECT_TRUE(alerts->shown.isEmpty());
    controller->willClose();
    EXPECT_EQ(vm().phase(), Phase::start);
}

TEST_F(InboxResetWindowTest, ClosingDuringAnApplyIsRefusedSilently)
{
    makeController();
    reachResults(true);
    vm().applyPlan();
    // The apply request is left unanswered, which keeps the model in this phase for the rest of
    // the test.
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::applying; }));
    EXPECT_FALSE(controller->shouldClose());
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Called in spite of the refusal, as when the window is taken away by other means: the reset
    // that normally follows a closing must not happen here.
    controller->willClose();
    EXPECT_EQ(vm().phase(), Phase::applying) << "the operation is never touched";
}

TEST_F(InboxResetWindowTest, TheQmlLoadsAndAnswersItsKeys)
{
    WarningRecorder warnings;
    makeController();
    QQuickView* window = controller->window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->rootObject()) << "the window's QML loaded";
    controller->prepareForShowing();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Looks through object children, which is enough for items declared in the window's own QML.
    // Items made by a repeater or list need a walk through the visual tree instead.
    const auto item = [&](const char* name) { return window->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); };
    const auto picture = [&](const char* name) {
        QCoreApplication::processEvents();
        window->grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("inboxreset-%1.png").arg(QLatin1String(name))));
    };
    ASSERT_TRUE(item("scan"));

    // Return does nothing while the scan button is disabled.
    ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); })) << "coming on screen asks for the selection";
    EXPECT_FALSE(item("scan")->isEnabled());
    picture("start-checking");
    QTest::keyClick(window, Qt::Key_Return);
    // Lets a scan that Return might have started reach the fake before the list is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.scans.isEmpty());
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return item("scan")->isEnabled(); }));
    picture("start-ready");
    controller->screen().setCleanupMode(QStringLiteral("keepClean"));
    picture("keep-clean-empty");
    controller->screen().setCleanupMode(QStringLiteral("reviewFiltered"));
    picture("review-filtered-empty");
    controller->screen().setCleanupMode(QStringLiteral("cleanNow"));
    // The same key as before, now with the button enabled and the mode back at "cleanNow", so it
    // starts the scan.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::scanning; }));
    picture("scanning");
    EXPECT_TRUE(item("cancelScan")->isVisible());
    // Escape cancels the running scan and leads back to the start phase.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::start; }));

    // The empty screen rescans on Return.
    ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
    // The cancelled scan was followed by a new selection request, which has to be answered before
    // the next scan can start.
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
    vm().startScan();
    // The second scan: the first is the cancelled one, still in the fake's list.
    ASSERT_TRUE(settle([&] { return fake.scans.size() == 2; }));
    // A snapshot without messages leads to the empty phase instead of the results.
    fake.scans.back()->succeed(snapshotOf({}));
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::empty; }));
    // The model changes phase first and the QML follows, so the button is waited for separately.
    ASSERT_TRUE(settle([&] { return item("emptyRescan")->isVisible(); }));
    picture("empty");
    window->resize(700, 600);
    picture("empty-narrow");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::scanning; }));
    window->hide();
    forgetPlatformSizeNotes(warnings);
}

// The window on screen over the fake service, driven through every state it shows; each state
// leaves a picture among the test's artifacts.
class InboxResetPicturesTest : public InboxResetWindowTest {
protected:
    void SetUp() override
    {
        // The controller is made here, unlike in the parent fixture, because these tests all work
        // on the window.
        InboxResetWindowTest::SetUp();
        makeController();
        window = controller->window();
        // When this fails the test body is not run, so the helpers use window and its root object
        // unchecked.
        ASSERT_TRUE(window && window->rootObject());
    }
    void show()
    {
        controller->prepareForShowing();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Null when no object child has that name, so callers that are unsure have to check.
    QQuickItem* item(const char* name) const
    {
        return window->rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    }
    void picture(const QString& name)
    {
        // Two passes, since handling the first events can post further ones for layout or
        // painting.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grabWindow().save(
            quorvane::testing::artifactPath(QStringLiteral("inboxreset-%1.png").arg(name))));
    }
    // Both widths: the preferred one and a narrow window.
    void pictures(const QString& name)
    {
        picture(name);
        // The size to return to, so that the next state is pictured at the preferred width again.
        const QSize size = window->size();
        window->resize(660, 600);
        picture(name + QStringLiteral("-narrow"));
        window->resize(size);
        QCoreApplication::processEvents();
    }
    // Waits for a request that is still open, not just for any request. After a restart or an
    // error the list also holds answered ones, and back() may be one of them for a moment.
    void answerSelection()
    {
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
    }
    // Makes one undo item as the service would report it. The two flags decide the outcome that
    // receiptOf() derives from the item.
    static InboxResetUndoItem moved(qint64 id, bool uncertain, bool accepted,
                                    InboxResetAction action = InboxResetAction::trash)
    {
        InboxResetUndoItem i;
        // Matches the senders in reachResults(): 1 comes from "a", 2 from "b".
        i.originalMessage = mail(id, id == 1 ? QStringLiteral("a") : QStringLiteral("b"));
        i.currentLocator = i.originalMessage.id();
        // A moving action changes where the message is found, so its current locator names another
        // mailbox. With markRead the locator stays equal to the message's own id.
        if (inboxResetActionMoves(action))
            i.currentLocator.mailboxName = QStringLiteral("Trash");
        i.action = action;
        i.outcomeUncertain = uncertain;
        i.commandAccepted = accepted;
        return i;
    }
    // A staged plan applied and answered with a receipt of `items`, which the journal keeps.
    void receiptOf(const QList<InboxResetUndoItem>& items)
    {
        reachResults(true);
        vm().applyPlan();
        // The check on `answered` skips an apply request from an earlier receipt in the same test.
        ASSERT_TRUE(settle([&] { return !fake.applies.isEmpty() && !fake.applies.back()->answered; }));
        InboxResetApplyResult result;
        // Uncertainty is looked at first: (uncertain, accepted) gives unverified for (true,
        // false), accepted for (false, true) and applied for (false, false). A flag that is not
        // set counts as not accepted.
        for (const InboxResetUndoItem& i : items)
            result.outcomes.append({i.originalMessage.id(), i.action,
                                    i.outcomeUncertain ? InboxResetApplyStatus::unverified
                                                       : (i.commandAccepted.value_or(false) ? InboxResetApplyStatus::accepted
                                                                                            : InboxResetApplyStatus::applied),
                                    std::nullopt});
        result.receipt = InboxResetUndoReceipt{QUuid::createUuid(), now, items};
        // Set before the answer, so the fake already holds the receipt when the model reaches the
        // receipt phase.
        fake.pending = result.receipt;
        fake.applies.back()->succeed(result);
        ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));
    }
    // Back to a fresh start screen for the next state.
    void restart()
    {
        // Cleared first, so the next state does not begin with the receipt of the last one.
        fake.pending.reset();
        controller->willClose();
        // willClose() does not reset from every phase, so a model that stayed where it was is
        // reset directly.
        if (vm().phase() != Phase::start) {
            vm().reset();
        }
        ASSERT_EQ(vm().phase(), Phase::start);
        // Asks for the selection again. The next step has to answer that request, through
        // answerSelection() or reachResults().
        vm().prepareForPresentation();
    }
    // Asks the screen for the buttons of the receipt bar from its own current flags, and returns
    // their kinds. The order is kept, so a comparison checks the arrangement as well as the
    // choice.
    QStringList barKinds() const
    {
        const QVariantList actions = controller->screen().receiptActions(controller->screen().receiptFlags(),
                                                                         controller->screen().showsRescan(),
                                                                         controller->screen().receiptFlags()
                                                                             .value(QStringLiteral("primaryUndo"))
                                                                             .toBool());
        QStringList kinds;
        for (const QVariant& action : actions)
            kinds << action.toMap().value(QStringLiteral("kind")).toString();
        return kinds;
    }

    // Owned by the controller; this is only a shortcut to it.
    QQuickView* window = nullptr;
};

TEST_F(InboxResetPicturesTest, StartScreensCardsModesAndDialogs)
{
    WarningRecorder warnings;
    // Has to be set before the window is shown, because coming on screen starts the journal check.
    // Held open, the check stays in view long enough for its pictures.
    fake.holdJournalCheck = true;
    show();
    ASSERT_TRUE(settle([&] { return !fake.journalChecks.isEmpty(); }));
    pictures(QStringLiteral("journal-check"));
    fake.holdJournalCheck = false; // a scan checks the journal again
    fake.journalChecks.back()->succeed(true);

    // The selection card: checking, then each reason it cannot be read with its extra button.
    ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
    controller->screen().setMailHostRunning(false);
    pictures(QStringLiteral("start-checking"));
    using Reason = InboxResetServiceError::Kind;
    // Fails the open selection request for the given reason and pictures the result. It needs a
    // request to be open, so each further call below comes after something that asks again: a
    // refresh or the new grant.
    const auto unavailable = [&](const QString& name, Reason reason) {
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
        fake.scopes.back()->fail(std::make_exception_ptr(InboxResetServiceError(reason)));
        ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::unavailable; }));
        pictures(name);
    };
    unavailable(QStringLiteral("start-unavailable-mail-not-running"), Reason::mailNotRunning);
    // The extra button follows from the failure together with what is known about the mail
    // program: not running offers "openMail", running without the grant offers "requestAccess",
    // and with the grant there is none.
    EXPECT_EQ(controller->screen().card().value(QStringLiteral("extra")).toString(), QStringLiteral("openMail"));
    controller->screen().setMailHostRunning(true);
    vm().refreshMailboxSelection();
    unavailable(QStringLiteral("start-unavailable-no-access"), Reason::noSelectedMailbox);
    EXPECT_EQ(controller->screen().card().value(QStringLiteral("extra")).toString(), QStringLiteral("requestAccess"));
    controller->screen().setMailAutomation(true); // asks again
    unavailable(QStringLiteral("start-unavailable-with-access"), Reason::unsupportedSelectedMailbox);
    EXPECT_EQ(controller->screen().card().value(QStringLiteral("extra")).toString(), QString());
    vm().refreshMailboxSelection();
    answerSelection();
    pictures(QStringLiteral("start-ready"));

    // The modes with content.
    const InboxResetSenderKey ann{QStringLiteral("ACC"), QStringLiteral("ann@x.example"), QStringLiteral("Ann")};
    const InboxResetSenderKey bob{QStringLiteral("ACC"), QStringLiteral("bob@x.example"), QStringLiteral("Bob")};
    // Two choices of different kind and age, so the list in the picture has more than one sort of
    // row.
    store.remember(InboxResetAction::trash, ann, now.addDays(-1));
    store.remember(InboxResetAction::archive, bob, now.addDays(-5));
    controller->screen().setCleanupMode(QStringLiteral("keepClean"));
    pictures(QStringLiteral("keep-clean-list"));
    controller->screen().askForgetAll();
    picture(QStringLiteral("dialog-forget-all"));
    // Answered with no, which closes the question and leaves the choices in place.
    controller->screen().answerForgetAll(false);
    // One record for each status, so that all their symbols and tones stand in one picture.
    for (const QuorvaneActivityStatus status :
         {QuorvaneActivityStatus::proposed, QuorvaneActivityStatus::working, QuorvaneActivityStatus::succeeded,
          QuorvaneActivityStatus::partiallySucceeded, QuorvaneActivityStatus::failed, QuorvaneActivityStatus::undone,
          QuorvaneActivityStatus::dismissed}) {
        const QUuid id = activity->add(QuorvaneActivityKind::inboxCleanup, QuorvaneActivityOrigin::user,
                                       QStringLiteral("Cleaned the inbox"), QStringLiteral("Inbox"), std::nullopt,
                                       std::nullopt, 12);
        // A new record is already working, so that status is reached by leaving it unfinished.
        if (status != QuorvaneActivityStatus::working)
            activity->finish(id, status);
    }
    controller->screen().setCleanupMode(QStringLiteral("reviewFiltered"));
    pictures(QStringLiteral("review-filtered-list"));
    controller->screen().setCleanupMode(QStringLiteral("cleanNow"));

    // An error on the start screen.
    vm().startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    fake.scans.back()->fail(std::make_exception_ptr(std::runtime_error("The mail program stopped answering.")));
    // Waits for the phase and the text together, because the start phase alone does not show that
    // the error has arrived.
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::start && !vm().errorMessageText().isEmpty(); }));
    ASSERT_TRUE(settle([&] { return item("errorStrip")->isVisible(); }));
    pictures(QStringLiteral("error-banner"));
    // Takes the strip away before the next state, so it does not appear in later pictures.
    vm().dismissError();

    // The plan discard question.
    answerSelection();
    vm().startScan();
    // Two, because the failed scan is still counted.
    ASSERT_TRUE(settle([&] { return fake.scans.size() == 2; }));
    fake.scans.back()->succeed(snapshotOf({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("b"))}));
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::results; }));
    vm().setAction(InboxResetAction::trash, vm().messages());
    // With both messages staged this opens the question instead of scanning.
    controller->screen().rescan();
    ASSERT_TRUE(controller->screen().confirmingPlanDiscard());
    picture(QStringLiteral("dialog-discard-plan"));
    // Declines, so the plan is kept and no scan is running when the test ends.
    controller->screen().answerPlanDiscard(false);
    window->hide();
    forgetPlatformSizeNotes(warnings);
}

TEST_F(InboxResetPicturesTest, DamagedJournal)
{
    WarningRecorder warnings;
    // Set before show(), since the journal is looked at as the window comes on screen.
    fake.journalSafe = false;
    show();
    ASSERT_TRUE(settle([&] { return vm().hasDamagedRecoveryJournal(); }));
    ASSERT_TRUE(settle([&] { return item("damagedCard")->isVisible(); }));
    pictures(QStringLiteral("damaged-journal"));
    controller->screen().askQuarantine();
    picture(QStringLiteral("dialog-move-journal-aside"));
    // Only the yes sends the request to the service; asking merely opens the question.
    controller->screen().answerQuarantine(true);
    ASSERT_TRUE(settle([&] { return !fake.quarantines.isEmpty(); }));
    // The move fails, so the journal is where it was. The error has to be shown and the damaged
    // state has to stay, otherwise the user would get a start screen over a journal that can't be
    // read.
    fake.quarantines.back()->fail(std::make_exception_ptr(std::runtime_error("The folder is read-only.")));
    ASSERT_TRUE(settle([&] { return !vm().errorMessageText().isEmpty(); }));
    EXPECT_TRUE(vm().hasDamagedRecoveryJournal());
    pictures(QStringLiteral("damaged-journal-move-failed"));
    window->hide();
    forgetPlatformSizeNotes(warnings);
}

TEST_F(InboxResetPicturesTest, ProgressEmptyAndReceiptBars)
{
    WarningRecorder warnings;
    show();
    answerSelection();
    vm().startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    pictures(QStringLiteral("scanning"));
    // No messages, but four left out. The phase is the same as for an inbox that is really empty,
    // so the difference lies only in what the screen says.
    InboxResetSnapshot unsafe = snapshotOf({});
    unsafe.omittedCount = 4;
    fake.scans.back()->succeed(unsafe);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::empty; }));
    pictures(QStringLiteral("empty-unsafe"));
    restart();
    answerSelection();
    vm().startScan();
    // Counts the scan before the restart too; the fake's lists are not emptied by restart().
    ASSERT_TRUE(settle([&] { return fake.scans.size() == 2; }));
    fake.scans.back()->succeed(snapshotOf({}));
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::empty; }));
    pictures(QStringLiteral("empty"));
    restart();

    // Applying: without a total, part-way, then stopping.
    reachResults(true);
    vm().applyPlan();
    // The recorded call carries the progress callback used below, while the matching entry in
    // `applies` takes the final answer.
    ASSERT_TRUE(settle([&] { return !fake.applyCalls.isEmpty(); }));
    pictures(QStringLiteral("applying"));
    // The callback is a coroutine, so it is run to its end here; the count is then in the model
    // before the picture is taken.
    QCoro::waitFor(fake.applyCalls.back().progress(3, 10));
    pictures(QStringLiteral("applying-3-of-10"));
    // The apply is still unanswered, so the request to stop is noted but the phase goes on, which
    // is the state to be pictured.
    vm().stopAfterCurrentOperation();
    pictures(QStringLiteral("applying-stopping"));
    // The flags agree with the outcomes sent below: the first item was accepted, the second
    // applied, and neither is uncertain.
    const InboxResetUndoReceipt applied{QUuid::createUuid(), now, {moved(1, false, true), moved(2, false, false)}};
    fake.pending = applied;
    fake.applies.back()->succeed({{{applied.items[0].originalMessage.id(), InboxResetAction::trash,
                                    InboxResetApplyStatus::accepted, std::nullopt},
                                   {applied.items[1].originalMessage.id(), InboxResetAction::trash,
                                    InboxResetApplyStatus::applied, std::nullopt}},
                                  applied});
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));

    // A certain receipt: undo, verify again, finish on Return.
    EXPECT_EQ(barKinds(), (QStringList{QStringLiteral("undo"), QStringLiteral("verify"), QStringLiteral("finish")}));
    pictures(QStringLiteral("receipt-certain"));
    QQuickItem* bar = item("receiptActionBar");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->property("stacked").toBool());
    // Kept before the window is forced to an unusual width, and restored for the pictures that
    // follow.
    const QSize size = window->size();
    window->setMinimumSize(QSize(100, 100)); // narrower than the window gets, as with a long translation
    window->resize(200, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->property("stacked").toBool()) << "a bar too narrow for one row stacks the buttons";
    picture(QStringLiteral("receipt-stacked"));
    window->resize(size);
    QCoreApplication::processEvents();
    vm().verifyRecovery();
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::verifying; }));
    pictures(QStringLiteral("verifying"));
    // Verification hands back the same receipt, and the model returns to the receipt phase, where
    // Return can finish it.
    fake.verifications.back()->succeed({applied, 0, 2});
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));
    // Cleared before the key press, since a finished receipt must no longer be pending when the
    // model starts over.
    fake.pending.reset();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().isAcknowledgingReceipt(); })) << "Return finishes a certain receipt";
    // The acknowledgement has not been answered yet, so the bar is pictured while it is saving.
    pictures(QStringLiteral("receipt-saving"));
    fake.acknowledgements.back()->succeed(true);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::start; })) << "finishing keeps the changes and starts over";
    restart();

    // Uncertain and verifiable: verify is the default, undo and keep are bordered.
    receiptOf({moved(1, true, false), moved(2, false, false)});
    EXPECT_EQ(barKinds(), (QStringList{QStringLiteral("verify"), QStringLiteral("undo"), QStringLiteral("keep")}));
    pictures(QStringLiteral("receipt-uncertain"));
    vm().undo();
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::undoing; }));
    pictures(QStringLiteral("undoing"));
    // An undo that went through leaves no receipt behind, so the fake gives it up before
    // answering.
    fake.pending.reset();
    // An undo result with nothing in it still leads back to the receipt phase, now for the undone
    // state.
    fake.undos.back()->succeed({});
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::receipt; }));
    pictures(QStringLiteral("receipt-undone"));
    restart();

    // Uncertain and no longer verifiable: undo is the default, and the stacked bar when narrow.
    receiptOf({moved(1, true, false, InboxResetAction::markRead)});
    EXPECT_EQ(barKinds(), (QStringList{QStringLiteral("undo"), QStringLiteral("keep")}));
    pictures(QStringLiteral("receipt-uncertain-unverifiable"));
    window->hide();
    forgetPlatformSizeNotes(warnings);
}

// Loads the card by itself in a plain view, with no controller or service behind it, so its rows
// can be given exactly: one with a message and one without.
TEST_F(InboxResetScreenTest, AnOutcomeCardListsItsRowsWithTheIdentityLineOnlyWhenThereIsOne)
{
    WarningRecorder warnings;
    // Comes before the source is set, so the design types are known when the card's QML is loaded.
    registerDesignModule();
    InboxResetMessage message = mail(1, QStringLiteral("\"Ann Lee\" <ann@x.example>"));
    message.subject = QStringLiteral("Your order has shipped");
    // The second row has no message, as for one that could not be found. It still needs its text,
    // but has no sender to name.
    const QList<InboxResetReceiptRow> rows{{message, QStringLiteral("Moved to Archive")},
                                           {std::nullopt, QStringLiteral("Not found in Mail Host")}};
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(520, 200);
    // Has to come before setSource(), because initial properties are applied while the root object
    // is being created.
    view.setInitialProperties({{QStringLiteral("title"), QStringLiteral("Archived")},
                               {QStringLiteral("symbol"), QStringLiteral("archivebox")},
                               {QStringLiteral("tint"), QColor(Qt::blue)},
                               {QStringLiteral("rows"), inboxResetReceiptRowsForView(rows)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/InboxReset/OutcomeCard.qml")));
    // A view that is not Ready has no usable root object, so the test stops here.
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The rows come from a repeater: look through the item tree.
    QList<QQuickItem*> identities;
    // A std::function, since a lambda needs a name it can call itself by. Children are visited in
    // order and each before its own children, so the identities come out in the order of the rows.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == QLatin1String("identity"))
                identities.append(child);
            collect(child);
        }
    };
    collect(view.rootObject());
    // Both rows have the item; the one without a message merely hides it. That is why the checks
    // below are about visibility and not about existence.
    ASSERT_EQ(identities.size(), 2);
    EXPECT_EQ(identities[0]->property("text").toString(), rows[0].identityMetadata());
    EXPECT_TRUE(identities[0]->isVisible());
    EXPECT_FALSE(identities[1]->isVisible()) << "a row without a message has no identity line";
    view.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("inboxreset-outcome-card.png")));
}

} // namespace
} // namespace quorvane::test
