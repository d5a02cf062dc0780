// The application's window controllers: the help, onboarding and what's-new windows are made
// once and shown through the window protocol; the others are still the placeholders. Every
// road out of onboarding ends it, beside the delegate's own bookkeeping of the window.
#include "app/OnboardingWindows.h"
#include "app/QuickAppWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/WhatsNewWindow.h"

#include "OnboardingFixture.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace quorvane::test {
namespace {

// The counters show how often each factory ran, and whatsNew points into the window that the
// controllers own, so the test can look at its model directly.
TEST(OnboardingWindowControllers, MakesEachWindowOnceAndPreparesWhatsNew)
{
    int helpMade = 0;
    int whatsNewMade = 0;
    WhatsNewWindow* whatsNew = nullptr;
    OnboardingWindowControllers::Factories factories;
    factories.help = [&] {
        ++helpMade;
        return std::make_unique<QQuickView>();
    };
    factories.whatsNew = [&] {
        ++whatsNewMade;
        WhatsNewWindow::Environment env;
        // Fixed screens and build numbers keep the window independent of the machine and of the
        // application's own bundle.
        env.screens = [] { return QList<QRect>{QRect(0, 0, 1600, 1000)}; };
        env.bundle = [] { return BundleInfo{QStringLiteral("1.4"), QStringLiteral("100")}; };
        auto window = std::make_unique<WhatsNewWindow>(std::move(env));
        whatsNew = window.get();
        return window;
    };
    OnboardingWindowControllers controllers(std::move(factories));

    AppWindow* help = controllers.window(ControllerWindow::help);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(controllers.window(ControllerWindow::help), help);
    EXPECT_EQ(helpMade, 1);

    // Preparing is enough to make the window, before anyone shows it. The second call reuses that
    // window and replaces the build: 95 gives way to no previous build and does not linger.
    controllers.prepareWhatsNew(QStringLiteral("95"));
    ASSERT_NE(whatsNew, nullptr);
    EXPECT_EQ(whatsNew->viewModel().release().previousBuild, QStringLiteral("95"));
    controllers.prepareWhatsNew(std::nullopt);
    EXPECT_EQ(whatsNewMade, 1);
    EXPECT_FALSE(whatsNew->viewModel().release().previousBuild.has_value());

    controllers.showWindow(ControllerWindow::whatsNew);
    EXPECT_TRUE(controllers.window(ControllerWindow::whatsNew)->isVisible());
    // Closing only hides: the same window comes back.
    whatsNew->close();
    EXPECT_FALSE(controllers.window(ControllerWindow::whatsNew)->isVisible());
    controllers.showWindow(ControllerWindow::whatsNew);
    EXPECT_TRUE(whatsNew->isVisible());
    EXPECT_EQ(whatsNewMade, 1);

    // No workspace factory was given, and the controllers still answer with a window.
    EXPECT_NE(controllers.window(ControllerWindow::workspace), nullptr);
}

// The onboarding fixture supplies the services together with the settings, host and scheduler that
// the test inspects afterwards.
class OnboardingClosing : public ::testing::Test, protected OnboardingFixture {};

// The same window goes through every road in turn, so each round also shows that leaving works
// again after the completion flag was cleared.
TEST_F(OnboardingClosing, EveryRoadOutStoresCompletionStartsTheUpdaterAndHints)
{
    installTranslations();
    OnboardingWindow* onboarding = nullptr;
    OnboardingWindowControllers::Factories factories;
    factories.help = [] { return std::make_unique<QQuickView>(); };
    factories.onboarding = [&] {
        auto window = std::make_unique<OnboardingWindow>(services());
        onboarding = window.get();
        return window;
    };
    OnboardingWindowControllers controllers(std::move(factories));
    AppWindow* window = controllers.window(ControllerWindow::onboarding);
    ASSERT_NE(onboarding, nullptr);
    // The controllers hand out the view wrapped in a QuickAppWindow, whose willClose signal the
    // test listens to.
    ASSERT_NE(dynamic_cast<QuickAppWindow*>(window), nullptr);
    EXPECT_EQ(controllers.window(ControllerWindow::onboarding), window);
    // The delegate adopts the window the launch presentation shows.
    int delegateBookkeeping = 0;
    // Stands for the delegate's own listener, which must hear of the close no matter which road
    // was taken.
    QObject::connect(window, &AppWindow::willClose, [&] { ++delegateBookkeeping; });

    // The first two roads do the same thing in different states: the first closes a window never
    // closed before, the second one that was closed, reset and shown again.
    const struct {
        const char* road;
        std::function<void()> leave;
    } roads[] = {
        {"close button after launch", [&] { onboarding->close(); }},
        {"close button after a reset", [&] { onboarding->close(); }},
        {"skip", [&] { onboarding->viewModel().finishOnboarding(); }},
        {"try-it finish", [&] {
             onboarding->viewModel().goToStep(OnboardingStep::tryIt);
             onboarding->viewModel().finishOnboarding();
         }},
    };
    int expectedBookkeeping = 0;
    for (const auto& road : roads) {
        // The setup group's reset clears the flag and shows the same window again.
        settings.setHasCompletedOnboarding(false);
        // Host calls are cleared for each road, so a call left from the round before cannot
        // satisfy the checks.
        host->calls.clear();
        controllers.showWindow(ControllerWindow::onboarding);
        ASSERT_TRUE(window->isVisible()) << road.road;
        road.leave();
        EXPECT_FALSE(window->isVisible()) << road.road;
        EXPECT_TRUE(settings.hasCompletedOnboarding()) << road.road;
        // The expected count rises by one per road, from 1 to 4. A close announced twice, or not
        // at all, fails at the road that caused it.
        EXPECT_EQ(delegateBookkeeping, ++expectedBookkeeping) << road.road;
        // The updater starts at once, while the hint has to wait: the list holds one entry here
        // and gains "hint" after the scheduler has moved on by 500 ms.
        EXPECT_EQ(host->calls, QStringList{QStringLiteral("updater")}) << road.road;
        scheduler->advance(std::chrono::milliseconds(500));
        EXPECT_EQ(host->calls, (QStringList{QStringLiteral("updater"), QStringLiteral("hint")})) << road.road;
    }
}

} // namespace
} // namespace quorvane::test
