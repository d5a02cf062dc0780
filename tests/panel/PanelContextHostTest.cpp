// The context chip against the real mail host on a private bus: the selected message with
// two To recipients shows its sender, subject and the reply-scope control; with the
// assistant's automation refused in the host the no-selection row shows the host's error and
// the permission watcher sees the refusal; once granted again, the chip comes back.

#include "PanelFixture.h"
#include "mail/BodyCache.h"
#include "mail/MailHostTest.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "panel/PanelContext.h"
#include "platform/consent/AutomationConsent.h"
#include "shell/PermissionWatcher.h"
#include "shell/RepeatingTimer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

namespace quorvane::test {
namespace {

using nlohmann::json;

struct IdleTimer final : RepeatingTimer {
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
};

class PanelContextHost : public MailHostTest {};

TEST_F(PanelContextHost, TheChipFollowsTheHostsSelectionAndConsent)
{
    mailhost::HostConfig config;
    const QString mail = temp.file(QStringLiteral("mail"));
    ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
    const QString inbox = config.accounts[0].maildir + QStringLiteral("/new");
    QDir().mkpath(inbox);
    QFile message(inbox + QStringLiteral("/1700000000.plan.host"));
    ASSERT_TRUE(message.open(QIODevice::WriteOnly));
    message.write("From: \"Rita Ortiz\" <rita@contoso.example>\n"
                  "To: ana@northwind.example, ben@northwind.example\n"
                  "Subject: Launch checklist\n"
                  "Date: Mon, 6 May 2024 09:00:00 +0000\n"
                  "Message-ID: <launch-checklist@contoso.example>\n"
                  "Content-Type: text/plain; charset=utf-8\n\n"
                  "Please both review the list by Friday.\n");
    message.close();
    ASSERT_TRUE(config.save(mail + QStringLiteral("/mailhost.json"), nullptr));
    host->start(host->arguments({QStringLiteral("--config"), mail + QStringLiteral("/mailhost.json"),
                                 QStringLiteral("--test-control")}));
    host->waitUntilIndexed();
    BodyCache::shared().clear();

    bool selected = false;
    for (const json& account : json::parse(host->control(QStringLiteral("Accounts")).toStdString()))
        for (const json& m : json::parse(host->control(QStringLiteral("Messages"),
                                                       {QString::fromStdString(account["id"].get<std::string>()),
                                                        QStringLiteral("INBOX")})
                                             .toStdString()))
            if (m["messageId"] == "launch-checklist@contoso.example") {
                host->control(QStringLiteral("SetSelection"),
                              {QVariant::fromValue(QList<qlonglong>{m["id"].get<qlonglong>()})});
                selected = true;
            }
    ASSERT_TRUE(selected);

    PanelFixture f;
    PanelEnvironment env = f.world.environment();
    const PanelEnvironment real = PanelEnvironment::system();
    env.selectedMetadataAsync = real.selectedMetadataAsync;
    env.isMailRunning = real.isMailRunning;
    env.selectedIdentity = real.selectedIdentity;
    env.selectedMetadata = real.selectedMetadata;
    env.hydrate = real.hydrate;
    env.hydrateAsync = real.hydrateAsync;
    env.mailAutomation = real.mailAutomation;
    PanelViewModel model(std::move(env));
    // The host's own consent answers, on its private bus; accessibility is not what this is
    // about.
    const std::shared_ptr<AutomationConsent> consent = std::make_shared<MailHostAutomationConsent>(host->bus());
    AutomationConsent::setShared(consent);
    struct Restore {
        ~Restore() { AutomationConsent::setShared(nullptr); }
    } restore;
    PermissionWatcher permissions(&PermissionWatcher::mailAutomationCheck,
                                  []() -> QCoro::Task<bool> { co_return true; }, std::make_unique<IdleTimer>());
    PanelViewEnvironment viewEnv = f.viewEnvironment();
    viewEnv.permissions = &permissions;
    PanelView view(model, viewEnv);
    const PanelContext& chip = view.context();

    // 1. The selection shows as the chip, with the reply scope for two To recipients.
    model.refreshContext(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip.chipForm() == QStringLiteral("message"); }, 10000));
    EXPECT_EQ(chip.senderName(), QStringLiteral("Rita Ortiz"));
    EXPECT_EQ(chip.subject(), QStringLiteral("Launch checklist"));
    EXPECT_TRUE(chip.showReplyScope());

    // 2. Refused in the host: a refresh shows the error form; the watcher sees the refusal.
    const QString self = MailHostProcess::testProgram();
    host->control(QStringLiteral("PresetConsent"), {QStringLiteral("automation"), self, false});
    // The model keeps the last message it read; the error shows where there is none.
    model.setLiveMessage(std::nullopt);
    model.refreshContext(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip.errorForm(); }, 10000)) << chip.chipForm().toStdString();
    EXPECT_FALSE(chip.errorText().isEmpty());
    permissions.setMailAutomation(true);
    permissions.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !permissions.mailAutomation(); }, 10000));

    // 3. Granted again: at the next check the watcher sees it and the chip returns.
    host->control(QStringLiteral("PresetConsent"), {QStringLiteral("automation"), self, true});
    permissions.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return permissions.mailAutomation(); }, 10000));
    model.refreshContext(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip.chipForm() == QStringLiteral("message"); }, 10000));
}

} // namespace
} // namespace quorvane::test
