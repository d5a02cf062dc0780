// The application's own questions to a mail host that is slow to answer: start-up and the
// restart of the mail program go on while the answers are on their way.
#include "AppFakes.h"
#include "app/SystemServices.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "support/MainThreadProbe.h"
#include "support/SlowMailHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Long enough that a blocking call cannot hide in the measurement, short enough for a test.
constexpr auto hostDelay = 1500ms;
// Far above what an idle event loop shows, far below the host's delay.
constexpr auto tolerableStall = 400ms;

class SlowMailHostTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        host.answer(QStringLiteral("IsTrusted"), {true});
        host.answer(QStringLiteral("Activate"), {});
        host.answer(QStringLiteral("Quit"), {true});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(client));
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        app->scheduler->traceSchedules = false;
        // An update from build 99: the running mail host holds the earlier plug-in.
        app->defaults.setString(AppDelegate::lastSeenBuildKey, QStringLiteral("99"));
    }
    void TearDown() override
    {
        delegate.reset();
        app.reset();
        AxTrust::setShared(nullptr);
        TempDirTest::TearDown();
    }
    void launch()
    {
        AppEnvironment environment = app->environment();
        environment.accessibility = std::make_shared<MailHostAccessibilityTrust>();
        LinuxWorkspace::Options options;
        options.bus = client;
        environment.mail = std::make_shared<DBusMailLifecycle>(client, std::make_shared<LinuxWorkspace>(options));
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        delegate->applicationDidFinishLaunching();
    }
    bool answered(int replies) { return runEventLoopUntil([&] { return host.replies() >= replies; }, 10s); }

    SlowMailHost host{0ms};
    QDBusConnection client = host.client();
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SlowMailHostTest, StartUpGoesOnWhileTheTrustCheckWaitsForItsAnswer)
{
    host.setDelay(hostDelay);
    MainThreadProbe probe;
    runEventLoopFor(20ms);
    launch();
    // Start-up ran to its end; the trust is not known yet.
    EXPECT_TRUE(app->take().contains(QStringLiteral("telemetry app.launched")));
    EXPECT_FALSE(app->defaults.contains(AppDelegate::lastSeenAccessibilityTrustedKey));

    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(runEventLoopUntil([&] { return app->defaults.contains(AppDelegate::lastSeenAccessibilityTrustedKey); }, 5s));
    EXPECT_EQ(app->defaults.storedBoolean(AppDelegate::lastSeenAccessibilityTrustedKey), true);
    EXPECT_LT(probe.longestStall(), tolerableStall) << probe.longestStall().count() << " ms";
}

TEST_F(SlowMailHostTest, RestartNowAsksTheHostToComeForwardAndQuitWithoutStallingTheMainThread)
{
    launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->mailExtensionRestartRecoveryPending(); }, 5000));
    ASSERT_TRUE(answered(1)); // the trust check of start-up
    app->take();

    app->alerts->answers = {0}; // restart now
    host.setDelay(hostDelay);
    const int before = host.replies();
    MainThreadProbe probe;
    runEventLoopFor(20ms);
    app->scheduler->advance(AppDelegate::mailExtensionRestartOfferDelay);
    ASSERT_TRUE(answered(before + 2));
    runEventLoopFor(20ms);

    EXPECT_EQ(shown(app->take()), QStringList{QStringLiteral("alert mail_extension.restart_title")});
    EXPECT_EQ(host.calls().mid(1), (QStringList{QStringLiteral("Activate"), QStringLiteral("Quit")}));
    EXPECT_TRUE(delegate->mailExtensionRestartOperationInFlight()); // now waiting for the host to go
    EXPECT_LT(probe.longestStall(), tolerableStall) << probe.longestStall().count() << " ms";
}

} // namespace
} // namespace quorvane::test
