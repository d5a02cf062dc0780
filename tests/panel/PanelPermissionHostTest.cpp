// The permission banner against the real mail host on the test's private bus: automation
// refused in the host shows the automation state; once the host records the consent, the
// banner is gone at the next check.

#include "PanelFixture.h"
#include "panel/PanelBanners.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "shell/PermissionWatcher.h"
#include "support/MailHostProcess.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace quorvane::test {
namespace {

// Runs a real mail host process on a private bus and checks which permission banner PanelView
// shows from a PermissionWatcher's answers. SetUp points the shared consent and trust objects at
// the host's bus and then starts the host with its test control on; preset() writes decisions
// through that control. The test records a refusal, waits for the first check, then records a
// grant and refreshes. TearDown stops the host and clears both shared objects, so neither carries
// over into another test.
class PanelPermissionHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: both shared objects below are built from this connection.
        client = host.bus();
        AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(client));
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(client));
        for (const char* sub : {"mail/cur", "mail/new", "mail/tmp"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        host.start({QStringLiteral("--maildir"), dir.filePath(QStringLiteral("mail")), QStringLiteral("--data-dir"),
                    host.dataDir(), QStringLiteral("--test-control")});
    }
    void TearDown() override
    {
        host.stop();
        AutomationConsent::setShared(nullptr);
        AxTrust::setShared(nullptr);
    }
    // What the user decided in the host, as its test control sets it.
    void preset(const char* service, bool granted)
    {
        const QDBusMessage reply = mailhostbus::call(client, mailhostbus::controlPath, mailhostbus::controlInterface,
                                                     QStringLiteral("PresetConsent"),
                                                     {QString::fromLatin1(service), mailhostbus::ownClientId(), granted},
                                                     mailhostbus::quickAnswer);
        // A fatal assertion inside a helper returns only from the helper, so after a refused
        // preset the test is marked failed but its body still goes on.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }

    // Declared before host, whose initializer uses it; destruction runs in reverse, so the
    // directory outlives the process object.
    QTemporaryDir dir;
    MailHostProcess host{dir.filePath(QStringLiteral("data"))};
    QDBusConnection client{QString()};
};

TEST_F(PanelPermissionHost, TheBannerFollowsTheHostsConsentRecords)
{
    preset("automation", false);
    // Accessibility is granted so that automation is the only permission left to report.
    preset("accessibility", true);
    PermissionWatcher watcher(&PermissionWatcher::mailAutomationCheck, &PermissionWatcher::accessibilityCheck);
    const auto answered = [&] { return QTest::qWaitFor([&] { return !watcher.isChecking(); }, 5000); };
    PanelFixture f;
    auto model = makeModel(f.world);
    PanelViewEnvironment env = f.viewEnvironment();
    env.permissions = &watcher;
    PanelView view(*model, env);
    ASSERT_TRUE(answered());
    EXPECT_EQ(view.banners().permissionState(), PanelBanners::PermissionState::mailAutomation);

    preset("automation", true);
    // answered() returns at once when no check is running, so the refresh must be asked for before
    // waiting again.
    watcher.refresh();
    ASSERT_TRUE(answered());
    EXPECT_EQ(view.banners().permissionState(), PanelBanners::PermissionState::none);
}

} // namespace
} // namespace quorvane::test
