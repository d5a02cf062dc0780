// The compose plug-in step against the real mail host on a bus of the test's own: the host
// not running, started by the step's button through the workspace, its launch date read from
// the bus and the kernel, then the plug-in's report, and the step moving on by itself.
#include "onboarding/OnboardingViewModel.h"

#include "MailHostProcess.h"
#include "OnboardingFixture.h"
#include "TempDir.h"
#include "foundation/Clock.h"
#include "mail/MailBridge.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

class OnboardingMailHost : public test::TempDirTest, protected test::OnboardingFixture {
protected:
    // One second on the step at a time, until `done` holds or ten have passed; the bus answers
    // in between.
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10 && !done(); ++i) {
            scheduler->advance(1s);
            QTest::qWaitFor(done, 500);
        }
        return done();
    }
};

TEST_F(OnboardingMailHost, PluginStepSeesTheHostStartedByItsButtonThenThePluginReport)
{
    test::MailHostProcess host(temp.file(QStringLiteral("host")));
    auto workspace = std::make_shared<LinuxWorkspace>(host.workspaceOptions(host.arguments()));
    SystemClock wallClock;
    OnboardingViewModel::Services s = services();
    // The launch date is the real start time, so presence is judged on the real clock.
    s.clock = &wallClock;
    s.mailLaunchDate = [workspace] { return workspace->launchDate(MailBridge::mailBundleIdentifier); };
    s.openMailApp = [workspace] {
        if (const auto location = workspace->applicationLocation(MailBridge::mailBundleIdentifier))
            workspace->openApplication(*location, OpenConfiguration{true, false}, [](std::optional<QString>) {});
    };
    OnboardingViewModel model(s);
    model.viewAppeared();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    model.goToStep(OnboardingStep::mailExtension);
    ASSERT_TRUE(tickUntil([&] { return model.extensionPresence() == MailExtensionPresence::mailNotRunning; }));

    model.openMailApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.onBus(); }, 10000)) << "the button did not start the host";
    ASSERT_TRUE(tickUntil([&] { return model.extensionPresence() == MailExtensionPresence::unknown; }));
    QCoro::Task<std::optional<QDateTime>> asking = workspace->launchDate(MailBridge::mailBundleIdentifier);
    const std::optional<QDateTime> launched = QCoro::waitFor(std::move(asking));
    ASSERT_TRUE(launched.has_value());
    EXPECT_GE(*launched, before);
    EXPECT_LE(*launched, QDateTime::currentDateTimeUtc());

    // The plug-in reports as the host loads it.
    extensionLastSeen = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(tickUntil([&] { return model.extensionPresence() == MailExtensionPresence::enabled; }));
    scheduler->advance(1100ms);
    EXPECT_EQ(model.step(), OnboardingStep::teachVoice);
}

} // namespace
