#pragma once

#include "mailhost/mime/MessageParser.h"

namespace quorvane::mailhost {

struct OutgoingMessage {
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> bcc;
    QString subject;
    QString plainBody;
    QString htmlBody; // optional; with it the body is multipart/alternative
    QString messageId; // without angle brackets; generated when empty
    QString inReplyTo;
    QStringList references;
    QDateTime date; // now when invalid
};

// RFC 5322 bytes of a message, headers encoded as needed (RFC 2047 for non-ASCII).
QByteArray composeMessage(const OutgoingMessage& message);

// Addresses typed by a user or read from a header ("A <a@x>, b@y"), never throwing.
QList<MailAddress> parseAddressList(const QString& text);

// A new Message-ID for a sender address, without angle brackets.
QString newMessageId(const QString& senderAddress);

} // namespace quorvane::mailhost
