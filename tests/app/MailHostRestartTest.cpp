// The restart of the mail program against the real mail host on a private bus: asked to
// quit over the bus, waited for, and started again with the arguments it ran with.
#include "AppFakes.h"
#include "app/SystemServices.h"
#include "platform/MailHostBus.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "support/MailHostProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace quorvane::test {
namespace {

class MailHostRestartTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")));
        mail = std::make_shared<DBusMailLifecycle>(host->bus(),
                                                   std::make_shared<LinuxWorkspace>(host->workspaceOptions()));
        host->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !running().isEmpty(); }, 10000));
    }
    void TearDown() override
    {
        delegate.reset();
        host.reset(); // with the host this test started again, which runs detached
        TempDirTest::TearDown();
    }
    QList<RunningMail> running() { return QCoro::waitFor(mail->runningMail()); }
    QString runScript(const QString& family)
    {
        const QDBusMessage reply = mailhostbus::call(
            host->bus(), mailhostbus::scriptsPath, mailhostbus::scriptsInterface, QStringLiteral("Run"),
            {QStringLiteral("{\"family\":\"%1\",\"params\":{}}").arg(family), 10.0}, std::chrono::seconds(10));
        return reply.arguments().value(0).toString();
    }

    std::unique_ptr<MailHostProcess> host;
    std::shared_ptr<DBusMailLifecycle> mail;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(MailHostRestartTest, RestartNowQuitsTheHostAndStartsItAgainWithItsArguments)
{
    const std::int32_t oldPid = std::int32_t(host->process().processId());
    const QList<RunningMail> before = running();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].pid, oldPid);
    ASSERT_TRUE(before[0].bundleLocation);
    EXPECT_EQ(before[0].bundleLocation->arguments, host->startedArguments());

    FakeApp app(temp.file(QStringLiteral("history.json")));
    app.settings.setHasCompletedOnboarding(true);
    app.trust->trusted = true;
    app.defaults.setString(AppDelegate::lastSeenBuildKey, QStringLiteral("99"));
    app.alerts->answers = {0}; // restart now
    AppEnvironment environment = app.environment();
    environment.mail = mail;
    environment.scheduler = std::make_shared<QtLaunchScheduler>();
    delegate = std::make_unique<AppDelegate>(std::move(environment));
    delegate->applicationDidFinishLaunching();
    // Which mail process runs comes from the bus while start-up goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->mailExtensionRestartRecoveryPending(); }, 5000));
    EXPECT_EQ(delegate->mailExtensionRestartRecoveryStore().requirement()->mailPID, oldPid);

    // The offer after 0.6 s, the quit, the wait and the reopening, on real timers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.alerts->shown.isEmpty(); }, 5000));
    // Waiting with the event loop running: the quit request is on its way through it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->process().state() == QProcess::NotRunning; }, 10000))
        << "the host did not quit";
    EXPECT_EQ(host->process().exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->mailExtensionRestartOperationInFlight(); }, 20000));
    EXPECT_FALSE(delegate->mailExtensionRestartRecoveryPending());
    EXPECT_FALSE(delegate->mailExtensionRestartRecoveryStore().isRequired());
    EXPECT_EQ(app.alerts->shown.size(), 1); // no failure alert

    ASSERT_TRUE(QTest::qWaitFor([&] { return !running().isEmpty(); }, 10000));
    const RunningMail reopened = running().constFirst();
    EXPECT_NE(reopened.pid, oldPid);
    ASSERT_TRUE(reopened.bundleLocation);
    EXPECT_EQ(reopened.bundleLocation->arguments, host->startedArguments());
}

TEST_F(MailHostRestartTest, DiagnosticsReportNamesTitlesOnlyByTheirLength)
{
    const QString subject = QStringLiteral("Salary review for Jördis");
    const QDBusMessage opened = mailhostbus::call(host->bus(), mailhostbus::controlPath, mailhostbus::controlInterface,
                                                  QStringLiteral("OpenNewMessage"),
                                                  {QStringList{QStringLiteral("a@example.com")}, subject, QString()},
                                                  std::chrono::seconds(10));
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();

    const QString report = runScript(QStringLiteral("diagnostics"));
    const QStringList lines = report.split(u'\n');
    ASSERT_GE(lines.size(), 6) << report.toStdString();
    EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("Mail running: yes"), lines[1], QStringLiteral("outgoing messages: 1")}));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Mail windows: ")));
    EXPECT_TRUE(report.endsWith(u'\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("  win: <title %1 chars>\n    text areas: ").arg(subject.size())))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Salary"))) << report.toStdString();
    // The windows its accessibility interface lists, in this desktop's words.
    EXPECT_TRUE(lines.contains(QStringLiteral("accessibility windows: ") + lines[1].mid(14))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("SE "))) << report.toStdString();
}

TEST_F(MailHostRestartTest, OnlyTheNamedHostIsAskedAndOnlyTheInstalledHostIsStartedAgain)
{
    // Another process id: refused without asking the host.
    EXPECT_FALSE(QCoro::waitFor(mail->requestQuit(std::int32_t(host->process().processId()) + 100000)));
    EXPECT_EQ(host->process().state(), QProcess::Running);

    // A program that is not the installed mail host takes the name: it counts as running,
    // but it is never started again from where it ran.
    host->process().terminate();
    ASSERT_TRUE(host->process().waitForFinished(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running().isEmpty(); }, 5000));
    QDBusConnection impostor = host->connectAnother();
    ASSERT_TRUE(impostor.registerService(mailhostbus::service));
    const QList<RunningMail> impostors = running();
    ASSERT_EQ(impostors.size(), 1);
    EXPECT_EQ(impostors[0].pid, QCoreApplication::applicationPid());
    EXPECT_FALSE(impostors[0].bundleLocation.has_value());
    EXPECT_EQ(mail->defaultLocation().executable, QFileInfo(MailHostProcess::executable()).absoluteFilePath());
    impostor.unregisterService(mailhostbus::service);
}

} // namespace
} // namespace quorvane::test
