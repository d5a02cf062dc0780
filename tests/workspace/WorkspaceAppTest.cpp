// The workspace inside the application, with the real mail host on a bus of the test's own:
// the delegate's open command shows the real window (the overdue advance first), the
// scratchpad command brings it up on "scratchpad", and the Inbox Reset command on its cleanup
// page, whose workflow asks the real host for its mailbox.
#include "AppFakes.h"
#include "WorkspaceTestSupport.h"

#include "GeneratedInbox.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetViewModel.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridge.h"
#include "mail/ScriptFlightRecorder.h"
#include "mail/ScriptRunner.h"
#include "platform/DefaultsStore.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "support/MailHostProcess.h"

#include "app/OnboardingWindows.h"
#include "app/QuickAppWindow.h"
#include "app/SystemServices.h"
#include "workspace/ScratchpadViewModel.h"
#include "workspace/ScratchpadWindow.h"
#include "workspace/WorkspaceWindow.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Puts the real windows, mail host and script runner under a delegate whose other surroundings
// come from FakeApp. Windows are made on demand by the factories, so workspace and scratchpad stay
// null until a test asks for them.
class WorkspaceAppTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")));
        recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        // One workspace object serves both the script host and the runner, so both work with the
        // same host process and its options.
        auto hostWorkspace = std::make_shared<LinuxWorkspace>(host->workspaceOptions(host->arguments()));
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{host->bus(), hostWorkspace}), hostWorkspace,
            recorder, std::make_shared<SystemDeadlineTimer>()});
        // The runner is shared by the whole process. The previous one is kept so that tear-down
        // can put it back for later tests.
        previousRunner = MailBridge::setRunner(runner);
        // The mailbox is written before the host starts, because the path of its configuration is
        // one of the start arguments.
        const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), 8);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        host->waitUntilIndexed();
        InboxResetService::Options options;
        // The journal is kept under the test's own folder, so a run neither finds nor leaves
        // intents elsewhere.
        options.journalPath = temp.file(QStringLiteral("journal/inbox_reset_intents.json"));
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);

        OnboardingWindowControllers::Factories factories;
        // Runs only when the window is first asked for, long after set-up. It captures this, so
        // the fixture's members must outlive the window.
        factories.workspace = [this] {
            WorkspaceViewModel::Environment env = environment();
            env.notifications = nullptr; // the delegate posts on the process's centre
            // Called later still, when the cleanup page first needs its workflow. The workflow
            // refers to service, choices and activity without owning them.
            env.makeInboxReset = [this] {
                InboxResetViewModel::Options vm;
                vm.activity = activity.get();
                vm.correspondents = [](int) { return QStringList(); };
                return std::make_unique<InboxResetViewModel>(InboxResetViewModelService::over(*service), choices,
                                                             [](const QString&) {}, vm);
            };
            auto made = std::make_unique<WorkspaceWindow>(std::make_unique<WorkspaceViewModel>(std::move(env)));
            // The plain pointer is noted before ownership passes to the caller, and is valid only
            // while the window controllers keep the window.
            workspace = made.get();
            return made;
        };
        factories.scratchpad = [this] {
            ScratchpadViewModel::Environment env;
            env.templates = environment().templates;
            auto made = std::make_unique<ScratchpadWindow>(std::make_unique<ScratchpadViewModel>(std::move(env)));
            scratchpad = made.get();
            return made;
        };
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        // From here the local variable hides the fixture's function of the same name, which the
        // factories above call.
        AppEnvironment environment = app->environment();
        environment.windows = std::make_shared<OnboardingWindowControllers>(std::move(factories));
        // Real scheduling through the event loop, which is why the tests wait for a window or a
        // destination instead of checking at once.
        environment.scheduler = std::make_shared<QtLaunchScheduler>();
        // Kept here because the environment is moved into the delegate on the next line.
        windows = environment.windows;
        delegate = std::make_unique<AppDelegate>(std::move(environment));
    }
    void TearDown() override
    {
        // Users go before what they use: first the delegate and the windows with their view
        // models, then the service, then the runner.
        delegate.reset();
        windows.reset();
        app.reset();
        service.reset();
        MailBridge::setRunner(previousRunner);
        runner.reset();
        // The logs must be on disk before the rest is taken down.
        recorder->waitForPendingWrites();
        host.reset();
        WorkspaceFixture::TearDown();
    }

    std::unique_ptr<MailHostProcess> host;
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<ScriptRunner> runner;
    std::shared_ptr<ScriptRunner> previousRunner;
    std::unique_ptr<InboxResetService> service;
    DefaultsStore defaults;
    // Refers to defaults, so it has to be declared after it: members are built in the order of
    // declaration and destroyed in reverse.
    InboxResetSenderChoiceStore choices{defaults};
    std::unique_ptr<FakeApp> app;
    std::shared_ptr<WindowControllers> windows;
    std::unique_ptr<AppDelegate> delegate;
    WorkspaceWindow* workspace = nullptr;
    ScratchpadWindow* scratchpad = nullptr;
};

TEST_F(WorkspaceAppTest, AWindowAskedAboutButNeverShownBuildsNoView)
{
    // Asking for the controller's window runs the factory, as the set pointer below shows, but the
    // view is not built until the window is shown.
    AppWindow* window = windows->window(ControllerWindow::workspace);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(workspace->isRootBuilt());
}

TEST_F(WorkspaceAppTest, OpenWorkspaceShowsTheWindowAndTheScratchpadCommandItsDestination)
{
    delegate->openWorkspace();
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->isVisible() && workspace->isRootBuilt(); }, 5000));
    EXPECT_TRUE(app->trace->join(u'\n').contains(QStringLiteral("actions.advanceFollowUps")))
        << "the opener advances overdue follow-ups first";
    // No destination was asked for, so the window opens on the default one.
    EXPECT_EQ(workspace->viewModel().destination(), WorkspaceDestination::today);

    // Closing must hide the window and not destroy it: the same pointer is used afterwards, and
    // the next command shows that window again.
    workspace->close();
    ASSERT_FALSE(workspace->isVisible());
    delegate->openScratchpad();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return workspace->viewModel().destination() == WorkspaceDestination::scratchpad; }, 5000));
    EXPECT_TRUE(workspace->isVisible());
    EXPECT_EQ(workspace->viewModel().destinationRaw(), QStringLiteral("scratchpad"));
}

TEST_F(WorkspaceAppTest, TheScratchpadWindowIsTheRealOneAndKeepsItsTextThroughAClose)
{
    // The fixture replaces this factory with its own, so only this line covers the one the
    // application uses.
    EXPECT_TRUE(OnboardingWindowControllers::Factories::system().scratchpad) << "the application's own window";
    delegate->openScratchpadWindow();
    ASSERT_TRUE(scratchpad);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scratchpad->isVisible() && scratchpad->isRootBuilt(); }, 5000));
    EXPECT_EQ(scratchpad->title(), quorvane::tr("scratchpad.title"));
    // Two steps on purpose: the replacement has to be undoable, so the first text is what an undo
    // should bring back.
    scratchpad->viewModel().model().setText(QStringLiteral("Notes for Dana"));
    scratchpad->viewModel().model().replaceText(QStringLiteral("Hi,\n\nThanks for your time today."));

    scratchpad->close();
    ASSERT_FALSE(scratchpad->isVisible());
    delegate->openScratchpadWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scratchpad->isVisible(); }, 5000));
    EXPECT_EQ(scratchpad->viewModel().model().text(), QStringLiteral("Hi,\n\nThanks for your time today."));
    // The undo step was made before the close, so the history must survive it as well as the text.
    scratchpad->viewModel().undo();
    EXPECT_EQ(scratchpad->viewModel().model().text(), QStringLiteral("Notes for Dana"));
}

TEST_F(WorkspaceAppTest, TheInboxResetCommandOpensTheCleanupPageOverTheRealHost)
{
    delegate->openInboxReset();
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return workspace->viewModel().destination() == WorkspaceDestination::inboxCleanup; }, 5000));
    EXPECT_TRUE(workspace->isVisible());
    ASSERT_TRUE(workspace->viewModel().hasInboxReset()) << "the page made the workflow on first use";
    InboxResetViewModel& workflow = workspace->viewModel().inboxReset();
    // Waits for any end of the checking state, so an unavailable mailbox fails at the assertion
    // below with its reason and not by running out of time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return workflow.mailboxSelectionState() != InboxResetViewModel::MailboxSelection::checking; }, 15000));
    EXPECT_EQ(workflow.mailboxSelectionState(), InboxResetViewModel::MailboxSelection::ready)
        << workflow.mailboxUnavailableReason().toStdString();
}

} // namespace
} // namespace quorvane::test
