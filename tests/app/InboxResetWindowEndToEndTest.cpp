// The Inbox Reset window in the application over the real service and the real mail host on
// a private bus: the open command shows it at its preferred size on the panel's screen, a scan
// started from it reaches the results, and a close with an unresolved receipt keeps the
// receipt for the next open.
#include "AppFakes.h"
#include "GeneratedInbox.h"
#include "app/OnboardingWindows.h"
#include "app/QuickAppWindow.h"
#include "app/SystemServices.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetViewModel.h"
#include "inboxreset/InboxResetWindowController.h"
#include "mail/MailBridge.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"
#include "shell/AlertPresenter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

namespace quorvane::test {
namespace {

using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

// Drives the window from the open command to a kept receipt, with a fake application around a real
// service and mail host. The fixture starts the host on a generated inbox and gives the delegate a
// factory that builds the view model and controller on request. The test then opens, scans,
// applies a plan, closes and reopens, reading state through the same controller each time. Alerts
// never block, since a recording presenter answers them at once.
class AnsweringAlerts final : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert) override
    {
        shown.append(alert);
        return answer;
    }
    QList<AlertSpec> shown;
    int answer = 1; // the second button closes
};

// Owns everything the window refers to. The view model gets a raw pointer to the activity store
// and works over the service, so both have to outlive the controller.
class InboxResetWindowEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), 12);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        // The scan later expects all 12 generated messages, so indexing has to be finished before
        // anything is opened.
        host->waitUntilIndexed();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        InboxResetService::Options options;
        options.journalPath = temp.file(QStringLiteral("journal/inbox_reset_intents.json"));
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);

        OnboardingWindowControllers::Factories factories;
        // Runs when the window is asked for, not here, so controller stays null until the first
        // open. The fixture keeps ownership and hands out a reference, which is good until
        // controller is reset.
        factories.inboxReset = [this]() -> InboxResetWindowController& {
            InboxResetViewModel::Options vm;
            vm.activity = activity.get();
            vm.correspondents = [](int) { return QStringList(); };
            auto model = std::make_unique<InboxResetViewModel>(
                InboxResetViewModelService::over(*service), store,
                [](const QString&) {}, vm);
            InboxResetWindowController::Environment env;
            env.panelScreen = [] { return std::optional<QRect>(panelScreen()); };
            env.alerts = [this] { return alerts; };
            env.watchMailHost = false;
            controller = std::make_unique<InboxResetWindowController>(std::move(model), env);
            return *controller;
        };
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        AppEnvironment environment = app->environment();
        environment.windows = std::make_shared<OnboardingWindowControllers>(std::move(factories));
        // Replaces the fake's virtual clock, which moves only when a test advances it; this test
        // waits in the real event loop.
        environment.scheduler = std::make_shared<QtLaunchScheduler>();
        // Kept before the environment is moved into the delegate, because view() looks the window
        // up here.
        windows = environment.windows;
        delegate = std::make_unique<AppDelegate>(std::move(environment));
    }
    void TearDown() override
    {
        // Users go before what they use: the delegate, the window controllers, the controller with
        // its view model, then the service. The mail host is stopped last, by the base class.
        delegate.reset();
        windows.reset();
        controller.reset();
        service.reset();
        MailHostTest::TearDown();
    }
    QQuickView* view() const
    {
        return static_cast<QuickAppWindow*>(windows->window(ControllerWindow::inboxReset))->view();
    }
    // Valid only after the first open, which creates the controller.
    InboxResetViewModel& vm() const { return controller->viewModel(); }

    // The panel sits on the primary screen (the only one offscreen).
    static QRect panelScreen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    GeneratedInbox inbox;
    DefaultsStore defaults;
    // Built from defaults, so it must stay declared after it.
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<InboxResetService> service;
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    std::unique_ptr<InboxResetWindowController> controller;
    std::unique_ptr<FakeApp> app;
    std::shared_ptr<WindowControllers> windows;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(InboxResetWindowEndToEnd, OpensOnThePanelsScreenScansAndKeepsAnUnresolvedReceiptAcrossAClose)
{
    delegate->openInboxResetWindow();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isVisible(); }, 5000));
    QCoreApplication::processEvents();
    const QRect usable = panelScreen().adjusted(inboxResetScreenMargin, inboxResetScreenMargin,
                                                -inboxResetScreenMargin, -inboxResetScreenMargin);
    const QRect frame = view()->frameGeometry();
    // boundedTo takes the smaller value in each dimension: a preferred 900x500 in a usable 760x560
    // would give 760x500.
    EXPECT_EQ(frame.size(), inboxResetPreferredFrame.boundedTo(usable.size()))
        << "the preferred size, as far as the panel's screen has room";
    EXPECT_TRUE(usable.contains(frame)) << "inside the panel's screen, decorations included";

    // Return on the scan button once the host has said which mailbox it reads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().mailboxSelectionState() != Selection::checking; }, 15000));
    ASSERT_EQ(vm().mailboxSelectionState(), Selection::ready) << vm().mailboxUnavailableReason().toStdString();
    QQuickItem* scan = view()->rootObject()->findChild<QQuickItem*>(QStringLiteral("scan"));
    ASSERT_TRUE(scan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan->isEnabled(); }, 2000));
    view()->requestActivate();
    // The key goes to the window, not to the button, so this also needs the scan button to have
    // the focus.
    QTest::keyClick(view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::results; }, 15000))
        << vm().errorMessageText().toStdString();
    EXPECT_EQ(vm().messages().size(), 12);

    // An applied plan leaves an unresolved receipt; closing keeps it.
    vm().setAction(InboxResetAction::archive, vm().messages().mid(0, 2));
    vm().applyPlan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().phase() == Phase::receipt; }, 30000));
    // Precondition for the close below: the alert is expected because the receipt is still
    // unresolved.
    ASSERT_TRUE(vm().hasUnresolvedReceipt());
    // The close asks through the fake presenter, whose answer 1 lets it go ahead, so the window is
    // already hidden on the next line.
    view()->close();
    EXPECT_FALSE(view()->isVisible());
    ASSERT_EQ(alerts->shown.size(), 1) << "the receipt alert asked first";

    delegate->openInboxResetWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isVisible(); }, 5000));
    // vm() goes through the current controller, so a model rebuilt by the second open would be
    // checked here too.
    EXPECT_EQ(vm().phase(), Phase::receipt);
    EXPECT_TRUE(vm().hasUnresolvedReceipt());
    EXPECT_FALSE(vm().isRecoveryFlow()) << "the same receipt, without a new recovery check";
}

} // namespace
} // namespace quorvane::test
