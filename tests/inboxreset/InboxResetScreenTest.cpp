// The root view's state over a live view model: announcements, the list filter, the mode, the
// permission grant and the window's close rules, then the QML over it.

#include "Artifacts.h"
#include "InboxResetViewModelFixture.h"
#include "WarningRecorder.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetWindowController.h"
#include "platform/announcer/Announcer.h"
#include "shell/AlertPresenter.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>

namespace quorvane::test {
namespace {

class ScriptedAlerts final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
    QList<AlertSpec> shown;
    int answer = 0;
};

class InboxResetScreenTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        InboxResetScreen::Actions actions;
        actions.choices = &store;
        actions.now = [] { return now; };
        actions.activity = activity.get();
        screen = std::make_unique<InboxResetScreen>(*model, &announcer, actions);
    }
    QStringList spoken() const
    {
        QStringList texts;
        for (const auto& a : announcer.announcements())
            texts.append(a.text);
        return texts;
    }
    void failScan(const QString& text)
    {
        if (model->mailboxSelectionState() != Selection::ready) {
            ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
            fake.scopes.back()->succeed(inbox());
            ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
        }
        const qsizetype before = fake.scans.size();
        model->startScan();
        ASSERT_TRUE(settle([&] { return fake.scans.size() == before + 1; }));
        fake.scans.back()->fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::start; }));
    }

    RecordingAnnouncer announcer;
    std::unique_ptr<InboxResetScreen> screen;
};

TEST_F(InboxResetScreenTest, PhasesAreAnnouncedAndTheFilterLastsOnlyOnResults)
{
    presentReady();
    screen->setCleanupMode(QStringLiteral("reviewFiltered"));
    screen->setCleanupMode(QStringLiteral("cleannow")); // not a mode: ignored
    model->startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    EXPECT_FALSE(screen->showsModePicker());
    fake.scans.back()->succeed(snapshotOf({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("b"))}));
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::results; }));
    screen->setFilter(InboxResetListFilter::kept);
    model->setAction(InboxResetAction::trash, model->messages().first());
    EXPECT_EQ(screen->filter(), InboxResetListFilter::kept) << "a change of plan keeps the filter";

    screen->rescan(); // one change staged: asks first
    EXPECT_TRUE(screen->confirmingPlanDiscard());
    EXPECT_TRUE(fake.scans.size() == 1);
    screen->answerPlanDiscard(false);
    EXPECT_EQ(model->phase(), Phase::results);
    screen->answerPlanDiscard(true);
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
    EXPECT_EQ(screen->filter(), InboxResetListFilter::all);
    model->cancelScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::start; }));
    EXPECT_EQ(screen->cleanupMode(), QStringLiteral("reviewFiltered")) << "the chosen mode lasts";

    // A new scan from the results passes through the start phase while the journal is checked.
    const QStringList expected = {quorvane::tr("inbox_reset.scan.title"), trFormat("inbox_reset.message_count", 2),
                                  quorvane::tr("inbox_reset.start.title"), quorvane::tr("inbox_reset.scan.title"),
                                  quorvane::tr("inbox_reset.start.title")};
    EXPECT_EQ(spoken(), expected);
    for (const auto& a : announcer.announcements())
        EXPECT_EQ(a.priority, Announcer::Priority::high);
}

TEST_F(InboxResetScreenTest, ErrorsAreAnnouncedOnlyWhenANewTextAppears)
{
    presentReady();
    failScan(QStringLiteral("first"));
    ASSERT_FALSE(model->errorMessageText().isEmpty());
    const QString first = model->errorMessageText();
    announcer.clear();
    model->dismissError();
    EXPECT_TRUE(spoken().isEmpty()) << "a cleared error says nothing";
    failScan(QStringLiteral("first"));
    EXPECT_TRUE(spoken().contains(first)) << "the same text after a different one is told again";
}

TEST_F(InboxResetScreenTest, GrantingAutomationRefreshesTheSelectionOnlyOnTheStartScreen)
{
    presentReady();
    const qsizetype asked = fake.scopes.size();
    screen->setMailAutomation(true);
    ASSERT_TRUE(settle([&] { return fake.scopes.size() == asked + 1; }));
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    screen->setMailAutomation(false);
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
    screen->setMailAutomation(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.scopes.size(), asked + 1) << "no question during a scan";
}

TEST_F(InboxResetScreenTest, KeepCleanListsForgetsOneAndForgetsAllAfterAsking)
{
    const InboxResetSenderKey ann{QStringLiteral("ACC"), QStringLiteral("ann@x.example"), QStringLiteral("Ann")};
    const InboxResetSenderKey bob{QStringLiteral("ACC"), QStringLiteral("bob@x.example"), QStringLiteral("bob@x.example")};
    const InboxResetSenderKey cat{QStringLiteral("ACC"), QStringLiteral("cat@x.example"), QStringLiteral("Cat")};
    store.remember(InboxResetAction::trash, ann, now.addDays(-1));
    store.remember(InboxResetAction::archive, bob, now.addDays(-2));
    store.remember(InboxResetAction::junk, cat, now.addDays(-3));
    screen->setCleanupMode(QStringLiteral("keepClean")); // a mode change reloads
    ASSERT_EQ(screen->choices().size(), 3);
    const QVariantMap first = screen->rememberedChoices().first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("ann")) << "the store keeps identities folded";
    EXPECT_EQ(first.value(QStringLiteral("address")).toString(), QStringLiteral("ann@x.example"));
    EXPECT_EQ(first.value(QStringLiteral("tint")).toString(), QStringLiteral("red"));
    EXPECT_EQ(screen->rememberedChoices().at(1).toMap().value(QStringLiteral("address")).toString(), QString())
        << "an identity that is the address shows it once";

    screen->forgetChoice(1);
    ASSERT_EQ(screen->choices().size(), 2);
    EXPECT_EQ(screen->rememberedCount(), trFormat("inbox_cleanup.keep_clean.count", 2));
    screen->askForgetAll();
    EXPECT_EQ(screen->forgetAllBody(), trFormat("inbox_cleanup.keep_clean.clear_all_confirm_body", 2));
    screen->answerForgetAll(false);
    EXPECT_EQ(store.allChoices(now).size(), 2) << "cancelling forgets nothing";
    screen->askForgetAll();
    screen->answerForgetAll(true);
    EXPECT_FALSE(screen->confirmingForgetAll());
    EXPECT_TRUE(screen->choices().isEmpty());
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
    EXPECT_FALSE(changed.isEmpty());
    ASSERT_EQ(screen->history().size(), 1);
    QVariantMap row = screen->history().first().toMap();
    EXPECT_EQ(row.value(QStringLiteral("statusSymbol")).toString(), QStringLiteral("hourglass"));
    EXPECT_EQ(row.value(QStringLiteral("status")).toString(), quorvane::tr("activity.status.working"));
    EXPECT_TRUE(row.value(QStringLiteral("meta")).toString().startsWith(QStringLiteral("Inbox \u00B7 ")));
    activity->finish(id, QuorvaneActivityStatus::succeeded);
    row = screen->history().first().toMap();
    EXPECT_EQ(row.value(QStringLiteral("statusSymbol")).toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(row.value(QStringLiteral("tone")).toString(), QStringLiteral("green"));
}

class InboxResetWindowTest : public InboxResetScreenTest {
protected:
    void makeController()
    {
        InboxResetWindowController::Environment env;
        env.alerts = [this] { return alerts; };
        env.watchMailHost = false;
        env.windowDidClose = [this] { ++closedTold; };
        screen.reset();
        controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
        model.reset(); // the controller owns it now
    }
    InboxResetViewModel& vm() { return controller->viewModel(); }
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

    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::unique_ptr<InboxResetWindowController> controller;
    int closedTold = 0;
};

TEST_F(InboxResetWindowTest, ClosingWithAPlanAsksAndAnEmptyPlanResets)
{
    makeController();
    reachResults(true);
    alerts->answer = 0;
    EXPECT_FALSE(controller->shouldClose());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].informativeText, trFormat("inbox_reset.plan.discard_body", 2));
    alerts->answer = 1;
    EXPECT_TRUE(controller->shouldClose());
    controller->willClose();
    EXPECT_EQ(vm().phase(), Phase::start);
    EXPECT_FALSE(vm().hasSnapshot());
    EXPECT_EQ(closedTold, 1);

    reachResults(false);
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
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::applying; }));
    EXPECT_FALSE(controller->shouldClose());
    EXPECT_TRUE(alerts->shown.isEmpty());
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
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::scanning; }));
    picture("scanning");
    EXPECT_TRUE(item("cancelScan")->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::start; }));

    // The empty screen rescans on Return.
    ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty() && !fake.scopes.back()->answered; }));
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return vm().mailboxSelectionState() == Selection::ready; }));
    vm().startScan();
    ASSERT_TRUE(settle([&] { return fake.scans.size() == 2; }));
    fake.scans.back()->succeed(snapshotOf({}));
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::empty; }));
    ASSERT_TRUE(settle([&] { return item("emptyRescan")->isVisible(); }));
    picture("empty");
    window->resize(700, 600);
    picture("empty-narrow");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return vm().phase() == Phase::scanning; }));
    window->hide();
}

} // namespace
} // namespace quorvane::test
