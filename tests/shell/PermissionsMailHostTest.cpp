// The consent path end to end: the permission layers and the watcher against the real mail
// host on a private bus, with its records preset through its test control.
#include "shell/PermissionWatcher.h"
#include "shell/Permissions.h"

#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "platform/MailHostBus.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "support/MailHostProcess.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvane;

namespace {

// Exercises consent, accessibility, the watcher and the settings links against a running host
// process. Set-up installs process-wide backends that talk to the host over its bus, plus a mail
// probe that counts its calls and answers no, and then starts the host; teardown stops it and
// removes them. Tests change the host's records with preset() and read them back through the calls
// that the program itself uses.
class PermissionsMailHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fetched first, because both backends below are built on this connection.
        client = host.bus();
        AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(client));
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(client));
        // The probe refuses, so a yes from ensureMailAutomation() can only have come from the
        // host's records.
        Permissions::setMailProbe([this](std::chrono::seconds) {
            ++probes;
            return false;
        });
        // The three folders of a maildir; mkpath also creates their parent. They are made before
        // the host is started on them.
        for (const char* sub : {"mail/cur", "mail/new", "mail/tmp"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        startHost();
    }
    void TearDown() override
    {
        host.stop();
        Permissions::setMailProbe({});
        AutomationConsent::setShared(nullptr);
        AxTrust::setShared(nullptr);
    }

    void startHost()
    {
        host.start({QStringLiteral("--maildir"), dir.filePath(QStringLiteral("mail")), QStringLiteral("--data-dir"),
                    host.dataDir(), QStringLiteral("--test-control")});
    }
    // What the user decided in the host, as its test control sets it.
    void preset(const char* service, bool granted)
    {
        // The decision is stored for this program's own client id, the one its later questions are
        // about.
        const QDBusMessage reply = mailhostbus::call(client, mailhostbus::controlPath, mailhostbus::controlInterface,
                                                     QStringLiteral("PresetConsent"),
                                                     {QString::fromLatin1(service), mailhostbus::ownClientId(), granted},
                                                     mailhostbus::quickAnswer);
        // Checked so that a rejected preset shows up here with the bus's error text, and not later
        // as a puzzling permission.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }

    // Declared before the host, which takes its data path from it. Members are destroyed in
    // reverse order, so the host goes before the folder is removed.
    QTemporaryDir dir;
    test::MailHostProcess host{dir.filePath(QStringLiteral("data"))};
    // QDBusConnection has no default constructor, so it begins with a null name until SetUp
    // assigns the host's bus.
    QDBusConnection client{QString()};
    int probes = 0;
};

TEST_F(PermissionsMailHost, ConsentRecordsDecideAutomationAndTheResetForgetsThem)
{
    auto consent = AutomationConsent::shared();
    // Never decided: no, without asking and without a probe.
    EXPECT_EQ(consent->determinePermission(false), AutomationConsent::wouldRequireUserConsent);
    EXPECT_FALSE(Permissions::ensureMailAutomation(false));

    preset("automation", true);
    EXPECT_EQ(consent->determinePermission(false), AutomationConsent::granted);
    EXPECT_TRUE(Permissions::ensureMailAutomation(false));
    EXPECT_TRUE(Permissions::ensureMailAutomation(true));

    preset("automation", false);
    // Even a question that may prompt returns the recorded refusal.
    EXPECT_EQ(consent->determinePermission(true), AutomationConsent::denied);
    EXPECT_FALSE(Permissions::ensureMailAutomation(true));
    // So far the records either decided the matter or were read without prompting, so the probe
    // had no turn.
    EXPECT_EQ(probes, 0);

    // The reset tool's stand-in: the host forgets this program's decision.
    Permissions::resetAutomationTCC();
    EXPECT_EQ(consent->determinePermission(false), AutomationConsent::wouldRequireUserConsent);
}

TEST_F(PermissionsMailHost, WatcherSeesBothPermissionsAsTheHostGrantsThem)
{
    PermissionWatcher watcher(&PermissionWatcher::mailAutomationCheck, &PermissionWatcher::accessibilityCheck);
    // The answers travel over the bus, so the event loop runs until the check is over; after 5
    // seconds this gives false and the assertion stops the test.
    const auto answered = [&] { return QTest::qWaitFor([&] { return !watcher.isChecking(); }, 5000); };
    ASSERT_TRUE(answered());
    EXPECT_FALSE(watcher.mailAutomation());
    EXPECT_FALSE(watcher.accessibility());

    preset("automation", true);
    preset("accessibility", true);
    // start() is not called here, so new records are noticed only when the test asks for a
    // refresh.
    watcher.refresh();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(watcher.mailAutomation());
    EXPECT_TRUE(watcher.accessibility());

    // Drops the accessibility record alone, which is why automation is still granted below.
    Permissions::resetAccessibilityTCCInBackground();
    watcher.refresh();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(watcher.mailAutomation());
    EXPECT_FALSE(watcher.accessibility());
}

TEST_F(PermissionsMailHost, AStoppedHostCannotSaySoThePromptingPathProbes)
{
    // Both are granted before the stop, so the refusals that follow come from the missing host and
    // not from a decision.
    preset("automation", true);
    preset("accessibility", true);
    host.stop();
    EXPECT_EQ(AutomationConsent::shared()->determinePermission(false), AutomationConsent::targetNotRunning);
    EXPECT_FALSE(AxTrust::shared()->trusted());
    EXPECT_FALSE(Permissions::ensureMailAutomation(false));
    EXPECT_EQ(probes, 0);
    // With prompting allowed, an unreachable host leads to the probe: it runs once and its no
    // becomes the result.
    EXPECT_FALSE(Permissions::ensureMailAutomation(true));
    EXPECT_EQ(probes, 1);
    // Resetting with nobody to reach does nothing and returns.
    Permissions::resetAutomationTCC();
}

TEST_F(PermissionsMailHost, PrivacyLinksOpenTheHostsSettings)
{
    DesktopSettingsOpener::Options options;
    options.bus = client;
    // Carries the arguments for starting a host on the same mail and data folders, which the last
    // part of this test depends on.
    options.workspace = std::make_shared<LinuxWorkspace>(
        host.workspaceOptions({QStringLiteral("--maildir"), dir.filePath(QStringLiteral("mail")),
                               QStringLiteral("--data-dir"), host.dataDir()}));
    DesktopSettingsOpener opener(options);
    const QUrl automation(Permissions::modernPanePrefix + Permissions::automationAnchor);
    const QUrl accessibility(Permissions::legacyPanePrefix + Permissions::accessibilityAnchor);
    // Shares its prefix with the automation link, so the refusal below depends on the anchor.
    const QUrl microphone(Permissions::modernPanePrefix + Permissions::microphoneAnchor);
    EXPECT_TRUE(QCoro::waitFor(opener.open(automation)));
    EXPECT_TRUE(QCoro::waitFor(opener.open(accessibility)));
    EXPECT_FALSE(QCoro::waitFor(opener.open(microphone)));
    // A stopped host is started again to show its settings.
    host.stop();
    EXPECT_TRUE(QCoro::waitFor(opener.open(automation)));
    // Asks the bus itself whether the host's service name is taken again, for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.interface()->isServiceRegistered(mailhostbus::service).value(); },
                                10000));
    // This host was started through the workspace and not by host.start(), so it is ended
    // separately.
    host.stopOtherHost();
}

} // namespace
