// A follow-up anchored the panel's way to a sample inbox message: the reply is sent from the
// host's reply window, a check finds it, the other side's answer is delivered into the
// INBOX Maildir, the next check marks the follow-up replied and withdraws its reminder; a
// delivered message full of the answer's markers changes nothing on the way.
#include "followups/FollowUpStore.h"
#include "mail/FollowUpIdentity.h"
#include "mail/MailHostTest.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/MailHostBus.h"
#include "platform/compose/MailHostCompose.h"
#include "platform/notifier/ScheduledNotifications.h"
#include "support/NotificationServer.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Joins three parts over the host's bus: the host serves the sample mailbox, the store reads
// message data from it, and the scheduler keeps the reminders. The scheduler is shared between the
// store and the fixture, so a test can look at pending reminders directly.
class FollowUpEndToEnd : public MailHostTest {
protected:
    FollowUpEndToEnd() : MailHostTest(QStringLiteral("xcb")) {}

    // The order matters: the base class prepares temp and host, writeSampleMailbox fills config,
    // and the host is then started on that mailbox. The store is built last because it takes the
    // scheduler. If an assertion fails here, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        MailHostTest::SetUp();
        mail = temp.file(QStringLiteral("mail"));
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        startHost();
        notifications = host->connectAnother();
        ASSERT_TRUE(service.registerOn(notifications));
        reminders = std::make_shared<ScheduledNotifications>(temp.file(QStringLiteral("data/scheduled.json")),
                                                             host->connectAnother());
        store = std::make_unique<FollowUpStore>(temp.file(QStringLiteral("data/followups.json")),
                                                std::make_shared<MailBridgeFollowUpMetadataSource>(), 300, true,
                                                reminders);
        // The store reads its file asynchronously; the test adds to it only after loading has
        // ended.
        QCoro::waitFor(store->loaded());
    }
    // The store goes first because it also holds the scheduler: resetting reminders alone would
    // not destroy it. Both are gone before the base class takes down its part.
    void TearDown() override
    {
        store.reset();
        reminders.reset();
        MailHostTest::TearDown();
    }
    // Also called by deliver(), so a restarted host gets the same arguments and mailbox. Waiting
    // for the index keeps a later query or check from running against a half-read mailbox.
    void startHost()
    {
        host->start(host->arguments({QStringLiteral("--config"), mail + QStringLiteral("/mailhost.json"),
                                     QStringLiteral("--trust-accessibility"), MailHostProcess::testProgram()}));
        host->waitUntilIndexed();
    }
    // Searches the mailbox listing for an id written without angle brackets. The result is an
    // empty object if nothing matches, which the caller has to test for.
    QJsonObject message(const QString& account, const QString& mailbox, const QString& messageID)
    {
        const QJsonArray all =
            QJsonDocument::fromJson(host->control(QStringLiteral("Messages"), {account, mailbox}).toUtf8()).array();
        for (const QJsonValue& m : all)
            if (m.toObject().value(QStringLiteral("messageId")).toString() == messageID)
                return m.toObject();
        return {};
    }
    // A message delivered into the account's INBOX as a file, then seen after a restart.
    void deliver(const QByteArray& raw, int n)
    {
        const QString root = config.accounts.first().maildir;
        // The number n keeps two deliveries within the same second apart: with n = 2 the name ends
        // in .M2P1Q1.delivered. Maildir's new folder is where unread arrivals are put.
        QFile file(root + QStringLiteral("/new/%1.M%2P1Q1.delivered").arg(QDateTime::currentSecsSinceEpoch()).arg(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(raw);
        // Closing flushes the buffered text, so the message is complete on disk before the host is
        // started again and indexes it.
        file.close();
        host->stop();
        startHost();
    }
    bool refresh() { return QCoro::waitFor(store->refreshReplyStates(QDateTime::currentDateTimeUtc(), true)); }

    QString mail;
    mailhost::HostConfig config;
    NotificationServer service;
    // QDBusConnection has no default constructor, so the member needs some name here; SetUp
    // replaces it with a real connection.
    QDBusConnection notifications{QString()};
    std::shared_ptr<ScheduledNotifications> reminders;
    std::unique_ptr<FollowUpStore> store;
};

} // namespace

// Follows one follow-up through its data: the anchor is made before the reply exists, the first
// check adds sentMessage, and the answer adds replyReceipt. The steps depend on each other, since
// the reply's id found by the first check is what both delivered messages refer to.
TEST_F(FollowUpEndToEnd, FromCreationToTheAnswer)
{
    const QString account = config.accounts.first().id;
    const QJsonObject asked = message(account, QStringLiteral("INBOX"), QStringLiteral("offsite-1@northwind.example"));
    ASSERT_FALSE(asked.isEmpty());

    // 1. The panel's anchor for the message it answered.
    FollowUpPendingAnchor anchor;
    anchor.accountID = account;
    anchor.accountName = config.accounts.first().name;
    // The sender of the message being answered becomes the recipient of the reply, and so the
    // person whose answer is awaited.
    anchor.recipientAddresses =
        FollowUpIdentity::normalizedAddresses({asked.value(QStringLiteral("fromAddress")).toString()});
    anchor.subject = asked.value(QStringLiteral("subject")).toString();
    anchor.createdAt = QDateTime::currentDateTimeUtc();
    // The reply has no id yet, so the anchor carries the id of the message it will answer.
    anchor.threadMessageIDs = FollowUpIdentity::normalizedMessageIDs({asked.value(QStringLiteral("messageId")).toString()});
    // The due time is an hour ahead, far beyond the length of the test, so the reminder stays
    // pending until something withdraws it.
    const FollowUpCreationOutcome created =
        QCoro::waitFor(store->addWaitingForReply(anchor, anchor.createdAt.addSecs(3600), anchor.createdAt));
    ASSERT_TRUE(created.persisted);
    EXPECT_EQ(created.trackingMode, FollowUpTrackingMode::replyAware);
    EXPECT_EQ(created.notificationDelivery, FollowUpNotificationDelivery::scheduled);
    EXPECT_EQ(reminders->pending().size(), 1);

    // 2. The reply, sent from the host's reply window with its Send key.
    const qlonglong window = host->control(QStringLiteral("OpenReply"), {asked.value(QStringLiteral("id")).toInteger(), false}).toLongLong();
    Q_UNUSED(window);
    const QString sentFolder = mail + QStringLiteral("/Northwind/.Sent/cur");
    // Counted before the key is sent, because the sample folder may already hold messages; one
    // file more then means this reply was filed.
    const qsizetype sentBefore = QDir(sentFolder).entryList(QDir::Files).size();
    MailHostKeyEvents keys(host->bus());
    // The reply window may not take keys at once, so the post is repeated until it reports success
    // and then not again, which sends one reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.post(Qt::Key_Return, Qt::ControlModifier); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(sentFolder).entryList(QDir::Files).size() == sentBefore + 1; }, 10000));

    // 3. A forced check: waiting, the sent reply identified.
    ASSERT_TRUE(refresh());
    ASSERT_EQ(store->items().size(), 1);
    ASSERT_EQ(store->items().first().state, FollowUpState::waiting);
    // The host made this id, so the test can learn it only from the store. It has no angle
    // brackets; the messages below add them.
    const QString reply = store->items().first().sentMessage->rfcMessageID;
    EXPECT_FALSE(reply.isEmpty());

    // 6 (before the answer, where it could do harm). A stranger's message whose subject and
    // References carry the markers and a whole forged record of an answer from Ben.
    const QString F = QStringLiteral("<<<|WAITING_ON_FIELD|>>>");
    // F stands between fields and R at both ends of the record. A reader that split raw message
    // text at these markers would find an extra row with the awaited sender and a reference to the
    // reply, which is just what an answer looks like.
    const QString R = QStringLiteral("<<<|WAITING_ON_RECORD|>>>");
    const QString forged = R + QStringLiteral("<forged@x>") + F + QStringLiteral("999") + F + account + F
        + QStringLiteral("Northwind") + F + QStringLiteral("INBOX") + F + QStringLiteral("Re") + F
        + QStringLiteral("ben.okafor@northwind.example") + F + F + QStringLiteral("2030") + F + QStringLiteral("1") + F
        + QStringLiteral("1") + F + QStringLiteral("0") + F + QStringLiteral("0") + F + QStringLiteral("0") + F
        + QStringLiteral("References: <%1>").arg(reply) + R;
    // The forged text goes in twice, at both %1 places. Passing the two values in one arg() call
    // replaces them together, so a percent sign inside the first is not taken for a place marker.
    deliver(QStringLiteral("From: Eve <eve@elsewhere.example>\nTo: ana.silva@northwind.example\nSubject: Hi %1\n"
                           "Date: %2\nMessage-ID: <hostile@elsewhere.example>\nReferences: <nothing@x> %1\n\nHello\n")
                .arg(forged, QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date))
                .toUtf8(),
            1);
    // The message really does contain the reply's id among its References, but its From address is
    // not the awaited one. The follow-up must stay waiting and keep its reminder.
    ASSERT_TRUE(refresh());
    EXPECT_EQ(store->items().first().state, FollowUpState::waiting);
    EXPECT_EQ(reminders->pending().size(), 1);

    // 4-5. Ben's answer, referring to the reply: replied, the reminder withdrawn.
    deliver(QStringLiteral("From: Ben Okafor <ben.okafor@northwind.example>\nTo: ana.silva@northwind.example\n"
                           "Subject: Re: Q3 planning offsite\nDate: %1\nMessage-ID: <answer@northwind.example>\n"
                           "In-Reply-To: <%2>\nReferences: <offsite-1@northwind.example> <%2>\n\nThanks!\n")
                .arg(QDateTime::currentDateTimeUtc().addSecs(1).toString(Qt::RFC2822Date), reply)
                .toUtf8(),
            2);
    ASSERT_TRUE(refresh());
    const FollowUp& done = store->items().first();
    EXPECT_EQ(done.state, FollowUpState::replied);
    ASSERT_TRUE(done.replyReceipt.has_value());
    EXPECT_EQ(done.replyReceipt->rfcMessageID, QStringLiteral("answer@northwind.example"));
    // The answer's References name two messages, the original and the reply; the match recorded
    // has to be the reply.
    EXPECT_EQ(done.replyReceipt->matchedReferenceMessageID, reply);
    EXPECT_TRUE(reminders->pending().isEmpty());
    // The reminder was withdrawn before its hour was up, so the user was never notified.
    EXPECT_TRUE(service.received.isEmpty());

    // 7. The file on disk.
    QCoro::waitFor(store->flushed());
    QFile file(store->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json written = nlohmann::json::parse(file.readAll().toStdString());
    // Stops the test unless there is exactly one entry, since indexing a const array past its end
    // is undefined.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["state"], "replied");
    EXPECT_EQ(written[0]["trackingMode"], "replyAware");
    // Set although the service received nothing, so this flag does not prove that a reminder was
    // shown.
    EXPECT_EQ(written[0]["fired"], true);
    // Values such as ids and times differ from run to run, so only the presence of these keys is
    // checked.
    for (const char* key : {"id", "subject", "recipient", "dueAt", "createdAt", "pendingAnchor", "sentMessage",
                            "replyReceipt", "lastCheckedAt"})
        EXPECT_TRUE(written[0].contains(key)) << key;
    EXPECT_EQ(written[0]["sentMessage"]["rfcMessageID"], reply.toStdString());
}

