// Onboarding against the real mail host on a bus of the test's own: the two permission steps
// asking the host, which records the grant (its test control stands in for the user's
// answer), and the compose plug-in step with the host not running, started by the step's
// button, its launch date read from the bus and the kernel, then the plug-in's report; each
// step confirming and moving on by itself.
#include "onboarding/OnboardingViewModel.h"

#include "MailHostProcess.h"
#include "OnboardingFixture.h"
#include "TempDir.h"
#include "foundation/Clock.h"
#include "mail/MailBridge.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "shell/PermissionWatcher.h"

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
            (void)QTest::qWaitFor(done, 500);
        }
        return done();
    }
};

TEST_F(OnboardingMailHost, PermissionStepsConfirmAndMoveOnOnceTheHostRecordsTheGrant)
{
    test::MailHostProcess host(temp.file(QStringLiteral("host")));
    host.start(host.arguments({QStringLiteral("--test-control")}));
    AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(host.bus()));
    AxTrust::setShared(std::make_shared<MailHostAxTrust>(host.bus()));
    const auto control = [&](const char* method, const QVariantList& arguments) {
        const QDBusMessage reply = mailhostbus::call(host.bus(), mailhostbus::controlPath,
                                                     mailhostbus::controlInterface, QString::fromLatin1(method),
                                                     arguments, mailhostbus::quickAnswer);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    control("ResetConsent", {QString(), mailhostbus::ownClientId()});
    {
        // The application's watcher and requests, asking this host.
        PermissionWatcher perms(&PermissionWatcher::mailAutomationCheck, &PermissionWatcher::accessibilityCheck,
                                std::make_unique<test::RecordingRepeatingTimer>(pollIntervals));
        const OnboardingViewModel::Services system = OnboardingViewModel::Services::system();
        OnboardingViewModel::Services s = services();
        s.permissions = &perms;
        s.requestMailAutomation = system.requestMailAutomation;
        s.promptAccessibilityTrust = system.promptAccessibilityTrust;
        OnboardingViewModel model(s);
        model.viewAppeared();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !perms.isChecking(); }, 5000));
        model.goToStep(OnboardingStep::permissionMail);
        EXPECT_FALSE(model.mailAutomation());

        // The user answers yes to the host's question.
        control("PresetConsent", {QStringLiteral("automation"), mailhostbus::ownClientId(), true});
        model.requestMailAutomation();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.mailAutomation(); }, 10000));
        EXPECT_FALSE(actions.contains(QStringLiteral("pane:Privacy_Automation"))) << "the button opens no pane";
        ASSERT_TRUE(tickUntil([&] { return model.step() == OnboardingStep::permissionAccessibility; }));

        // Accessibility: the button asks the host and opens its pane; the user switches it on.
        model.requestAccessibility();
        EXPECT_TRUE(actions.contains(QStringLiteral("pane:Privacy_Accessibility")));
        control("PresetConsent", {QStringLiteral("accessibility"), mailhostbus::ownClientId(), true});
        ASSERT_TRUE(tickUntil([&] {
            if (!perms.isChecking())
                perms.refresh(); // the watcher's own polling, without its timer
            return model.accessibility();
        }));
        ASSERT_TRUE(tickUntil([&] { return model.step() == OnboardingStep::mailExtension; }));
        EXPECT_FALSE(model.showsRelaunchEscape());
    }
    AutomationConsent::setShared(nullptr);
    AxTrust::setShared(nullptr);
}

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
