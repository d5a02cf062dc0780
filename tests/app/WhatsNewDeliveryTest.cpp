// The what's-new bookkeeping of the running application, driven by the delegate on a
// virtual clock: an upgrade onto the release build shows the window once, and its being
// visible settles the bookkeeping.
#include "AppFakes.h"
#include "app/OnboardingWindows.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class WhatsNewDeliveryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->scheduler->traceSchedules = false;
        app->trust->trusted = true;
        app->settings.setHasCompletedOnboarding(true);
    }
    // Launches after the build `lastSeen` ran and counts the showings within three seconds.
    int launchAfter(const QString& lastSeen)
    {
        delegate.reset();
        app->scheduler->now = 0ms;
        app->defaults.setString(AppDelegate::lastSeenBuildKey, lastSeen);
        AppEnvironment env = app->environment();
        env.whatsNew = std::make_shared<StoreWhatsNewDelivery>(app->defaults);
        delegate = std::make_unique<AppDelegate>(std::move(env));
        delegate->applicationDidFinishLaunching();
        int showings = 0;
        while (app->scheduler->now < 3s) {
            app->scheduler->advance(50ms);
            QCoreApplication::processEvents();
            showings += int(shown(app->take()).filter(QStringLiteral("window.whatsNew makeKey")).size());
        }
        return showings;
    }

    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WhatsNewDeliveryTest, UpgradeOntoTheReleaseShowsOnceAndSettlesWhenVisible)
{
    EXPECT_EQ(launchAfter(QStringLiteral("95")), 1);
    EXPECT_EQ(app->defaults.string(WhatsNewDelivery::lastPresentedBuildKey), QStringLiteral("100"));
    EXPECT_FALSE(app->defaults.contains(WhatsNewDelivery::pendingPreviousBuildKey));
    EXPECT_EQ(launchAfter(QStringLiteral("100")), 0);
}

TEST_F(WhatsNewDeliveryTest, AFreshInstallNeverShowsIt)
{
    app->defaults.remove(AppDelegate::lastSeenBuildKey);
    delegate = std::make_unique<AppDelegate>([this] {
        AppEnvironment env = app->environment();
        env.whatsNew = std::make_shared<StoreWhatsNewDelivery>(app->defaults);
        return env;
    }());
    delegate->applicationDidFinishLaunching();
    app->scheduler->advance(3s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(app->take()).filter(QStringLiteral("window.whatsNew")).isEmpty());
    EXPECT_EQ(app->defaults.string(WhatsNewDelivery::lastPresentedBuildKey), QStringLiteral("100"));
}

} // namespace
} // namespace quorvane::test
