// The application's window controllers: the help and what's-new windows are made once and
// shown through the window protocol; the others are still the placeholders.
#include "app/OnboardingWindows.h"
#include "onboarding/WhatsNewWindow.h"

#include <gtest/gtest.h>

#include <QQuickView>

namespace quorvane::test {
namespace {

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

    EXPECT_NE(controllers.window(ControllerWindow::workspace), nullptr);
}

} // namespace
} // namespace quorvane::test
