#pragma once

#include "mailhost/core/HostConfig.h"
#include "mailhost/mime/MessageParser.h"
#include "mailhost/mime/MessageWriter.h"

#include <QStringList>
#include <QUuid>

namespace quorvane::mailhost {

struct MessageRecord;

// What a compose window starts with and what it saves.
struct ComposeContent {
    QString action = QStringLiteral("new"); // "new", "reply" or "replyAll"
    QString accountId;
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> bcc;
    QString subject;
    QString body;            // plain text; the caret goes to its start
    QString inReplyTo;       // Message-ID of the message replied to
    QStringList references;
    qint64 repliedToId = 0;  // library id of that message
    QString originalSubject;
    QString originalFromAddress;
    QString signature;       // the account's signature; the window places it
};

// The compose session a plug-in in the window's sidebar is told about.
struct ComposeSessionMetadata {
    QString sessionID;   // upper-case UUID text
    QString contextID;
    QString action;      // "new", "reply", "replyAll", "forward" or "unknown"
    QString subject;
    QString fromAddress;
    QStringList toAddresses;
    QStringList ccAddresses;
    QStringList bccAddresses;
    QString originalSubject;
    QString originalFromAddress;
};

// "Re: " + subject, unless the subject already starts with "re:" in any case.
QString replySubject(const QString& subject);

// The reply to a message: recipients (reply-all adds the other recipients, never the
// account's own addresses), subject, quoted original, In-Reply-To and References.
ComposeContent buildReply(const MessageRecord& original, const ParsedMessage& parsed, const Account& account,
                          bool replyAll);

// The original quoted line by line with "> ", under an attribution line.
QString quotedOriginal(const ParsedMessage& parsed);

// The sending address an account uses for a message it received: the first of its
// addresses among the message's recipients, else its first address.
MailAddress senderFor(const Account& account, const ParsedMessage& received);

OutgoingMessage toOutgoing(const ComposeContent& content, const QString& messageId, const QString& htmlBody);

} // namespace quorvane::mailhost
