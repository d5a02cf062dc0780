// What the main thread asks of the mail host while the host takes its time: the question
// goes out, the thread keeps serving its event loop, and the answer lands later.
#include "shell/PermissionWatcher.h"
#include "shell/Permissions.h"

#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "support/MainThreadProbe.h"
#include "support/SlowMailHost.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// Long enough that a blocking call cannot hide in the measurement, short enough for a test.
constexpr auto hostDelay = 1500ms;
// Far above what an idle event loop shows, far below the host's delay.
constexpr auto tolerableStall = 400ms;

class ManualTimer final : public RepeatingTimer {
public:
    void schedule(std::chrono::milliseconds, std::function<void()> tick) override { *current = std::move(tick); }
    std::shared_ptr<std::function<void()>> current = std::make_shared<std::function<void()>>();
};

class SlowHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.answer(QStringLiteral("IsTrusted"), {true});
        host.answer(QStringLiteral("AutomationConsent"), {QStringLiteral("granted")});
        host.answer(QStringLiteral("ShowSettings"), {});
        host.answer(QStringLiteral("ResetConsent"), {});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(client));
        AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(client));
        DesktopSettingsOpener::Options opener;
        opener.bus = client;
        SettingsOpener::setShared(std::make_shared<DesktopSettingsOpener>(opener));
    }
    void TearDown() override
    {
        AxTrust::setShared(nullptr);
        AutomationConsent::setShared(nullptr);
        SettingsOpener::setShared(nullptr);
    }

    test::SlowMailHost host{0ms};
    QDBusConnection client = host.client();
};

TEST_F(SlowHostTest, MainThreadKeepsServingItsEventLoopWhileTheHostAnswers)
{
    // A started watcher whose next tick the test fires; its first answers came at once.
    auto timer = std::make_unique<ManualTimer>();
    auto tick = timer->current;
    PermissionWatcher watcher(&PermissionWatcher::mailAutomationCheck, &PermissionWatcher::accessibilityCheck,
                              std::move(timer));
    watcher.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(*tick); }, 5000));
    ASSERT_TRUE(watcher.accessibility());

    const struct {
        const char* name;
        std::function<void()> ask;
        QString method;
        int answers;
    } cases[] = {
        {"a tick of the permission watcher", [&] { (*tick)(); }, QStringLiteral("IsTrusted"), 2},
        {"opening a privacy pane",
         [] { Permissions::openSettingsPane(Permissions::accessibilityAnchor, Permissions::accessibilityAnchor); },
         QStringLiteral("ShowSettings"), 1},
        {"forgetting the accessibility decision", [] { Permissions::resetAccessibilityTCCInBackground(); },
         QStringLiteral("ResetConsent"), 1},
    };
    host.setDelay(hostDelay);
    host.answer(QStringLiteral("IsTrusted"), {false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int repliesBefore = host.replies();
        test::MainThreadProbe probe;
        test::runEventLoopFor(20ms); // the probe ticks before the question goes out
        c.ask();
        ASSERT_TRUE(test::runEventLoopUntil([&] { return host.replies() >= repliesBefore + c.answers; }, 10s));
        test::runEventLoopFor(20ms); // and once more after the answer landed
        EXPECT_TRUE(host.calls().contains(c.method));
        EXPECT_LT(probe.longestStall(), tolerableStall) << probe.longestStall().count() << " ms";
        // At 2 ms a tick, a loop that kept running ticked hundreds of times meanwhile.
        EXPECT_GT(probe.ticks(), 100);
    }
    // The slow answer reached the watcher after all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isChecking(); }, 5000));
    EXPECT_FALSE(watcher.accessibility());
}

} // namespace
