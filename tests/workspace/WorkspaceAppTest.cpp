// The workspace inside the application: the delegate's open command shows the real window
// (the overdue advance first), and the scratchpad command brings it up on "scratchpad".
#include "AppFakes.h"
#include "WorkspaceTestSupport.h"

#include "app/OnboardingWindows.h"
#include "app/QuickAppWindow.h"
#include "app/SystemServices.h"
#include "workspace/WorkspaceWindow.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

class WorkspaceAppTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        OnboardingWindowControllers::Factories factories;
        factories.workspace = [this] {
            WorkspaceViewModel::Environment env = environment();
            env.notifications = nullptr; // the delegate posts on the process's centre
            auto made = std::make_unique<WorkspaceWindow>(std::make_unique<WorkspaceViewModel>(std::move(env)));
            workspace = made.get();
            return made;
        };
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        AppEnvironment environment = app->environment();
        environment.windows = std::make_shared<OnboardingWindowControllers>(std::move(factories));
        environment.scheduler = std::make_shared<QtLaunchScheduler>();
        windows = environment.windows;
        delegate = std::make_unique<AppDelegate>(std::move(environment));
    }
    void TearDown() override
    {
        delegate.reset();
        windows.reset();
        app.reset();
        WorkspaceFixture::TearDown();
    }

    std::unique_ptr<FakeApp> app;
    std::shared_ptr<WindowControllers> windows;
    std::unique_ptr<AppDelegate> delegate;
    WorkspaceWindow* workspace = nullptr;
};

TEST_F(WorkspaceAppTest, AWindowAskedAboutButNeverShownBuildsNoView)
{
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
    EXPECT_EQ(workspace->viewModel().destination(), WorkspaceDestination::today);

    workspace->close();
    ASSERT_FALSE(workspace->isVisible());
    delegate->openScratchpad();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return workspace->viewModel().destination() == WorkspaceDestination::scratchpad; }, 5000));
    EXPECT_TRUE(workspace->isVisible());
    EXPECT_EQ(workspace->viewModel().destinationRaw(), QStringLiteral("scratchpad"));
}

} // namespace
} // namespace quorvane::test
