// The My Style group's signature detection against the real mail host on a private bus, over
// a sample mailbox whose newest sent message is signed.
#include "settingsui/MyStylePaneModel.h"

#include "foundation/NotificationCenter.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "style/StyleIndexerStatus.h"
#include "support/MainThreadProbe.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace std::chrono_literals;

using MyStyleHostTest = test::MailHostTest;

TEST_F(MyStyleHostTest, DetectionFillsTheSignatureFromSentMail)
{
    // The first start writes the sample mailbox; a newer signed message joins its Sent folder.
    host->start();
    host->stop();
    const QString root = host->firstSampleAccountRoot();
    ASSERT_FALSE(root.isEmpty());
    QFile sent(root + QStringLiteral("/.Sent/cur/1900000000.M1P1Q1.test:2,S"));
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write("From: Ana Ruiz <ana@example.com>\r\nTo: b@example.com\r\nSubject: Tuesday\r\n"
               "Date: Tue, 01 Jan 2030 10:00:00 +0000\r\nMessage-ID: <signed@example.com>\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n"
               "Hello Ben,\r\n\r\nTuesday works for me.\r\n\r\n-- \r\nAna Ruiz\r\nAcme Ltd \xC2\xB7 +44 20 7946 0000\r\n");
    sent.close();
    host->start();
    host->waitUntilIndexed();

    DefaultsStore defaults;
    AppSettings settings(defaults);
    StyleIndexerStatus status;
    NotificationCenter center;
    MyStylePaneModel::Environment env = MyStylePaneModel::Environment::system();
    env.previews = {}; // the learned-style views are not under test here
    MyStylePaneModel model(settings, status, center, std::move(env));

    test::MainThreadProbe stalls;
    model.autoDetect();
    ASSERT_TRUE(test::runEventLoopUntil([&] { return !model.detecting(); }, 60s));
    EXPECT_LT(stalls.longestOwnStall(), 100ms);
    EXPECT_EQ(settings.userSignature(), QStringLiteral("-- \r\nAna Ruiz\r\nAcme Ltd \u00B7 +44 20 7946 0000"));
}

} // namespace
} // namespace quorvane
