// The setup group's mail actions against the real mail host (its sample mailbox, two
// accounts) on a private bus, with the real clipboard of a private X server.
#include "settingsui/DiagnosticsBundle.h"
#include "settingsui/SetupPaneModel.h"

#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "platform/MailHostBus.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "platform/settingsopener/SettingsOpener.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "shell/Permissions.h"
#include "style/StyleIndexerStatus.h"
#include "support/MainThreadProbe.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Runs the setup pane's model against a live mail host on its own bus. The fixture starts the
// host, points the process-wide consent, trust and link-opening services at that bus, and then
// builds the model. Tests start an action on the model and turn the main event loop until a signal
// or a state shows that it ended, because the answers arrive asynchronously. Teardown runs in the
// opposite direction: model first, shared services next, host last.
class SetupPaneHostTest : public test::MailHostTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already uses the host.
        test::MailHostTest::SetUp();
        // The host is started with its test control switched on; `control()` and the compose
        // window opened in the report test both call that interface.
        host->start(host->arguments({QStringLiteral("--test-control")}));
        host->waitUntilIndexed();
        AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(host->bus()));
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // The host's privacy window, never the desktop's open tool.
        SettingsOpener::setShared(std::make_shared<DesktopSettingsOpener>(DesktopSettingsOpener::Options{
            host->bus(), std::make_shared<LinuxWorkspace>(host->workspaceOptions(host->arguments())),
            [](const QString&) { return false; }}));
        // Built last, once indexing is over and the shared services point at the private bus.
        model = std::make_unique<SetupPaneModel>(settings, status, SetupPaneModel::Environment::system(settings));
    }
    void control(const char* method, const QVariantList& arguments)
    {
        // The assertion stops this helper alone: in GoogleTest a fatal failure returns from the
        // current function, so the calling test carries on after a refused call.
        const QDBusMessage reply = mailhostbus::call(host->bus(), mailhostbus::controlPath,
                                                     mailhostbus::controlInterface, QString::fromLatin1(method),
                                                     arguments, mailhostbus::quickAnswer);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void TearDown() override
    {
        // The model goes before the services it works with, and the services go before the host
        // whose bus they were given. Setting them to null keeps them from leaking into the next
        // test.
        model.reset();
        AutomationConsent::setShared(nullptr);
        AxTrust::setShared(nullptr);
        SettingsOpener::setShared(nullptr);
        test::MailHostTest::TearDown();
    }
    // Waits for the next result in the box; the main thread keeps turning meanwhile.
    QString result(const std::function<void()>& action)
    {
        bool ended = false;
        // Connected before the action runs, so a result that is signalled during the call itself
        // is not missed.
        const auto connection = QObject::connect(model.get(), &SetupPaneModel::diagnosisChanged, [&] { ended = true; });
        action();
        // An expectation rather than an assertion, because a function that returns a value cannot
        // use the fatal form. After a timeout the text that the box holds at that moment is still
        // returned.
        EXPECT_TRUE(test::runEventLoopUntil([&] { return ended; }, 60s));
        // The lambda refers to the local `ended`, so the connection must not outlive this call.
        QObject::disconnect(connection);
        return model->diagnosis();
    }

    DefaultsStore defaults;
    // Declared after `defaults`, which it is built from; members are initialised in declaration
    // order.
    AppSettings settings{defaults};
    StyleIndexerStatus status;
    std::unique_ptr<SetupPaneModel> model;
};

TEST_F(SetupPaneHostTest, RunDiagnosticShowsTheHostsAnswer)
{
    // Created before the action, so the time limit covers starting the diagnostic as well as
    // waiting for the host's answer.
    test::MainThreadProbe stalls;
    const QString answer = result([&] { model->runDiagnostic(); });
    EXPECT_LT(stalls.longestOwnStall(), 100ms);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Mail running: yes\n"))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("Mail windows: "))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("  win: <title "))) << answer.toStdString();
}

TEST_F(SetupPaneHostTest, SentCountsListBothSampleAccounts)
{
    const QString text = result([&] { model->listSentCounts(); });
    QStringList lines = text.split(QLatin1Char('\n'));
    // One header line plus one line for each of the two sample accounts.
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    // Taking the header off leaves just the account lines for the loop below.
    EXPECT_EQ(lines.takeFirst(), quorvane::tr("setup.diagnose_sent_header"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("\u2014"))) << line.toStdString();
}

TEST_F(SetupPaneHostTest, ReportGoesToTheClipboardAndTheBoxWithoutPrivateContent)
{
    // A compose window whose title is a private subject, and a model request about it.
    const QString subject = QStringLiteral("Salary review for J\u00F6rdis");
    const QString body = QStringLiteral("The offer stays between us.");
    const QDBusMessage opened = mailhostbus::call(host->bus(), mailhostbus::controlPath, mailhostbus::controlInterface,
                                                  QStringLiteral("OpenNewMessage"),
                                                  {QStringList{QStringLiteral("a@example.com")}, subject, body}, 10s);
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    // The logged request carries the subject and the body in its prompt, and the reply has a text
    // of its own, so the report has three private strings it could leak.
    RequestLog::shared().append(QStringLiteral("groq"), QStringLiteral("reply"), subject + QLatin1Char(' ') + body,
                                QStringLiteral("Happy to keep it so."));

    const QString report = result([&] { model->sendDiagnostics(); });
    EXPECT_TRUE(report.startsWith(QStringLiteral("=== Quorvane diagnostics ===\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("=== MailBridge probe ===\nMail running: yes\n")));
    // The request does appear in the report, with its provider and kind; the loop below then shows
    // that its texts do not.
    EXPECT_TRUE(report.contains(QStringLiteral("[groq] reply in=")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
    for (const QString& secret : {subject, body, QStringLiteral("Happy to keep it so.")})
        EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
    // Lengths in characters appear in the report, whereas the texts themselves must not.
    EXPECT_TRUE(report.contains(QStringLiteral(" chars>")));
}

TEST_F(SetupPaneHostTest, AutomationButtonRecordsTheGrant)
{
    // Undecided at first.
    control("ResetConsent", {QStringLiteral("automation"), mailhostbus::ownClientId()});
    model->refresh();
    // The refresh is answered later. Without this wait, the false below could just mean that no
    // answer has come yet.
    test::runEventLoopUntil([&] { return model->permissionsAnswered(); }, 10s);
    EXPECT_FALSE(model->mailAccessGranted());
    // The user says yes in the host (its test control stands in for the question).
    control("PresetConsent", {QStringLiteral("automation"), mailhostbus::ownClientId(), true});
    // The pane's link is recorded here (opening it in the host is the opener's own, tested
    // with the opener).
    auto opener = std::make_shared<RecordingSettingsOpener>();
    opener->setAccept([](const QUrl&) { return true; });
    // Swapped in after the model was built, so the check at the end passes only if the model looks
    // up the shared opener when the button is used. `TearDown` removes it again.
    SettingsOpener::setShared(opener);
    model->requestMailAutomation();
    EXPECT_TRUE(test::runEventLoopUntil([&] { return model->mailAccessGranted(); }, 10s));
    // A second round trip checks that the grant survives a fresh query and was not just set by the
    // button.
    model->refresh();
    test::runEventLoopUntil([&] { return model->permissionsAnswered(); }, 10s);
    EXPECT_TRUE(model->mailAccessGranted());
    // The privacy pane was asked for: the automation records' window of the host.
    ASSERT_FALSE(opener->opened().isEmpty());
    // The assertion above guards `constFirst()`, which must not be called on an empty list.
    EXPECT_TRUE(opener->opened().constFirst().toString().endsWith(QStringLiteral("?Privacy_Automation")));
}

} // namespace
} // namespace quorvane
