// The sample mailbox's offsite thread (copied fixture): Ben asks, Ana replies, Ben answers.
// A follow-up anchored the way the panel anchors it to Ben's message recognises Ana's reply
// and Ben's answer.
#include "FollowUpFixtures.h"
#include "followups/FollowUpReconciler.h"
#include "mail/FollowUpIdentity.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Turns a stored message file into the metadata the reconciler takes. A missing field gives an
// empty string, and a file that does not open records a failure but does not stop the test.
FollowUpMailMetadata readMessage(const QString& name, const QString& mailbox, qint64 libraryID)
{
    QFile file(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString raw = QString::fromUtf8(file.readAll());
    // The headers end at the first blank line, and the + 1 keeps the newline of the last header.
    // Without a blank line indexOf() gives -1, the length becomes 0 and the headers are empty. The
    // file is opened without text translation, so it has to use bare LF line ends.
    const QString headers = raw.left(raw.indexOf(QStringLiteral("\n\n")) + 1);
    const auto fields = FollowUpIdentity::parsedHeaderFields(headers);
    // Names are looked up in lower case, and of a repeated field only the first value is taken.
    const auto field = [&](const char* key) { return fields.value(QString::fromLatin1(key)).value(0); };
    FollowUpMailMetadata m;
    m.rfcMessageID = FollowUpIdentity::normalizedMessageID(field("message-id"));
    m.libraryID = libraryID;
    m.accountID = QStringLiteral("work-account");
    m.accountName = QStringLiteral("Work");
    m.mailboxName = mailbox;
    m.subject = field("subject");
    m.sender = field("from");
    // Each header goes in as one raw string, so a line with two addresses gives one entry.
    for (const char* key : {"to", "cc"})
        if (!field(key).isEmpty())
            m.recipientAddresses << field(key);
    m.date = QDateTime::fromString(field("date"), Qt::RFC2822Date);
    m.headers = headers;
    return m;
}

} // namespace

TEST(FollowUpSampleThread, RecognisesTheReplyAndItsAnswer)
{
    const FollowUpMailMetadata asked = readMessage(QStringLiteral("offsite-1-inbox.eml"), QStringLiteral("INBOX"), 1);
    const FollowUpMailMetadata replied = readMessage(QStringLiteral("offsite-2-sent.eml"), QStringLiteral("Sent"), 2);
    const FollowUpMailMetadata answered = readMessage(QStringLiteral("offsite-3-inbox.eml"), QStringLiteral("INBOX"), 3);
    ASSERT_TRUE(asked.date.isValid());

    // The panel's anchor: the answered message's account, its sender as the one recipient,
    // its Message-ID as the one thread id, no sender test; scheduled just before sending.
    const QDateTime scheduled = replied.date.addSecs(-60);
    FollowUpPendingAnchor anchor;
    anchor.accountID = QStringLiteral("work-account");
    anchor.accountName = QStringLiteral("Work");
    anchor.recipientAddresses = FollowUpIdentity::normalizedAddresses({QStringLiteral("ben.okafor@northwind.example")});
    anchor.subject = asked.subject;
    anchor.createdAt = scheduled;
    // Normalising strips the angle brackets, so the id takes the form that the ids expected
    // further down have.
    anchor.threadMessageIDs = FollowUpIdentity::normalizedMessageIDs({QStringLiteral("<offsite-1@northwind.example>")});
    ASSERT_TRUE(anchor.isTrackable());

    // The first pass runs 660 s after scheduling (60 + 600), far short of two days, so the
    // follow-up cannot fall due before the reply is matched.
    const FollowUp created(QUuid::createUuid(), asked.subject, QStringLiteral("ben.okafor@northwind.example"),
                           scheduled.addDays(2), scheduled, FollowUpState::pending, FollowUpTrackingMode::replyAware,
                           anchor);
    const QList<FollowUpMailMetadata> sent{replied};
    // The question stays in the list beside the answer. It belongs to the same thread and must not
    // be taken for the answer.
    const QList<FollowUpMailMetadata> received{asked, answered};

    // Before the answer has arrived: waiting, the reply identified.
    const QList<FollowUp> waiting =
        FollowUpReconciler::reconcile({created}, sent, {asked}, replied.date.addSecs(600), true);
    ASSERT_EQ(waiting.first().state, FollowUpState::waiting);
    EXPECT_EQ(waiting.first().sentMessage->rfcMessageID, QStringLiteral("offsite-2@northwind.example"));

    // No sent messages are passed this time: the reply found before travels in the record's
    // sentMessage, and the answer is matched through that.
    const QList<FollowUp> done = FollowUpReconciler::reconcile(waiting, {}, received, answered.date, true);
    ASSERT_EQ(done.first().state, FollowUpState::replied);
    EXPECT_EQ(done.first().replyReceipt->rfcMessageID, QStringLiteral("offsite-3@northwind.example"));
    // Shows that the answer was tied to the reply and not to the question that began the thread.
    EXPECT_EQ(done.first().replyReceipt->matchedReferenceMessageID, QStringLiteral("offsite-2@northwind.example"));
    EXPECT_EQ(done.first().replyReceipt->senderAddress, QStringLiteral("ben.okafor@northwind.example"));
}
