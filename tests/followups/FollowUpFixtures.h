#pragma once

// Small builders of follow-up records and mail metadata shared by the follow-up tests.

#include "followups/FollowUp.h"
#include "foundation/Json.h"
#include "mail/FollowUpMailMetadata.h"

namespace quorvane::test {

inline QDateTime at(double secondsSince2001)
{
    return dateFromJson(secondsSince2001);
}

inline FollowUpPendingAnchor trackableAnchor(double createdAt = 1000)
{
    FollowUpPendingAnchor anchor;
    anchor.accountID = QStringLiteral("ACC-1");
    anchor.accountName = QStringLiteral("Work");
    anchor.recipientAddresses = {QStringLiteral("bob@example.org")};
    anchor.subject = QStringLiteral("Budget");
    anchor.createdAt = at(createdAt);
    anchor.threadMessageIDs = {QStringLiteral("orig.1@example.org")};
    return anchor;
}

inline FollowUpSentMessageIdentity sentIdentity(double sentAt = 1100)
{
    FollowUpSentMessageIdentity sent;
    sent.rfcMessageID = QStringLiteral("reply.1@me.example");
    sent.libraryID = 42;
    sent.accountID = QStringLiteral("ACC-1");
    sent.accountName = QStringLiteral("Work");
    sent.mailboxName = QStringLiteral("Sent");
    sent.senderAddress = QStringLiteral("me@me.example");
    sent.recipientAddresses = {QStringLiteral("bob@example.org")};
    sent.subject = QStringLiteral("Re: Budget");
    sent.sentAt = at(sentAt);
    sent.threadMessageIDs = {QStringLiteral("orig.1@example.org")};
    return sent;
}

inline FollowUpReplyReceipt receipt(double receivedAt = 2000)
{
    FollowUpReplyReceipt r;
    r.rfcMessageID = QStringLiteral("answer.1@example.org");
    r.libraryID = 77;
    r.accountID = QStringLiteral("ACC-1");
    r.accountName = QStringLiteral("Work");
    r.mailboxName = QStringLiteral("INBOX");
    r.senderAddress = QStringLiteral("bob@example.org");
    r.receivedAt = at(receivedAt);
    r.matchedReferenceMessageID = QStringLiteral("reply.1@me.example");
    return r;
}

// Pads n to two decimal digits, so 1 ends the ID in 01. Keep n between 0 and 99, which gives the
// last group its twelve digits.
inline QUuid fixedID(int n)
{
    return QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964%1}").arg(n, 2, 10, QLatin1Char('0')));
}

// A message of the mail program's answer, already parsed.
inline FollowUpMailMetadata metadata(QString messageID, qint64 libraryID, QDateTime date, QString sender,
                                     QStringList recipients, QString subject, QString headers,
                                     QString accountID = QStringLiteral("ACC-1"))
{
    FollowUpMailMetadata m;
    m.rfcMessageID = std::move(messageID);
    m.libraryID = libraryID;
    m.accountID = std::move(accountID);
    m.accountName = QStringLiteral("Work");
    // Fixed for every caller; a test that needs a received message overwrites it on the result.
    m.mailboxName = QStringLiteral("Sent");
    m.subject = std::move(subject);
    m.sender = std::move(sender);
    m.recipientAddresses = std::move(recipients);
    m.date = std::move(date);
    m.headers = std::move(headers);
    return m;
}

} // namespace quorvane::test
