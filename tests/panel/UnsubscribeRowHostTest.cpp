// The unsubscribe row against the real mail host: a newsletter whose plain-text body carries
// an unsubscribe link is selected in the host, its body read as a run reads it, and the row
// opens its link through the opener (recorded here).

#include "AsyncSupport.h"
#include "PanelFixture.h"
#include "mail/BodyCache.h"
#include "mail/MailHostTest.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "panel/PanelRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

namespace quorvane::test {
namespace {

using nlohmann::json;

const QString newsletterId = QStringLiteral("digest-17@letters.example");

class UnsubscribeRowHost : public MailHostTest {};

TEST_F(UnsubscribeRowHost, ASelectedNewsletterShowsTheRowAndItsClickOpensTheLink)
{
    mailhost::HostConfig config;
    const QString mail = temp.file(QStringLiteral("mail"));
    ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
    // A plain-text newsletter in the first account's inbox.
    const QString inbox = config.accounts[0].maildir + QStringLiteral("/new");
    QDir().mkpath(inbox);
    QFile message(inbox + QStringLiteral("/1700000000.digest17.host"));
    ASSERT_TRUE(message.open(QIODevice::WriteOnly));
    message.write("From: Letters <news@letters.example>\n"
                  "To: ana@northwind.example\n"
                  "Subject: Weekly digest\n"
                  "Date: Mon, 6 May 2024 09:00:00 +0000\n"
                  "Message-ID: <digest-17@letters.example>\n"
                  "Content-Type: text/plain; charset=utf-8\n\n"
                  "This week's news.\n\nTo unsubscribe, visit https://letters.example/unsubscribe?u=17.\n");
    message.close();
    ASSERT_TRUE(config.save(mail + QStringLiteral("/mailhost.json"), nullptr));
    host->start(host->arguments({QStringLiteral("--config"), mail + QStringLiteral("/mailhost.json"),
                                 MailHostProcess::testProgram()}));
    host->waitUntilIndexed();
    BodyCache::shared().clear();

    bool selected = false;
    for (const json& account : json::parse(host->control(QStringLiteral("Accounts")).toStdString()))
        for (const json& m : json::parse(host->control(QStringLiteral("Messages"),
                                                       {QString::fromStdString(account["id"].get<std::string>()),
                                                        QStringLiteral("INBOX")})
                                             .toStdString()))
            if (m["messageId"] == newsletterId.toStdString()) {
                host->control(QStringLiteral("SetSelection"),
                              {QVariant::fromValue(QList<qlonglong>{m["id"].get<qlonglong>()})});
                selected = true;
            }
    ASSERT_TRUE(selected);

    PanelFixture f;
    PanelEnvironment env = f.world.environment();
    useRealMailReads(env);
    PanelViewModel model(std::move(env));
    PanelView view(model, f.viewEnvironment());
    // The first step of a run reads the selected message's body from the host.
    const testing::Outcome<bool> read = testing::await(model.prepareRuntimeMessage(PanelAction::summarize, 0));
    ASSERT_FALSE(read.error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.request().hasUnsubscribe(); }, 10000))
        << (model.liveMessage() ? model.liveMessage()->content.toStdString() : std::string("no message"));
    view.request().openUnsubscribe();
    EXPECT_EQ(f.links, (QList<QUrl>{QUrl(QStringLiteral("https://letters.example/unsubscribe?u=17"))}));
}

} // namespace
} // namespace quorvane::test
