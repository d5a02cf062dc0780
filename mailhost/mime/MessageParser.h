#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvane::mailhost {

struct MailAddress {
    QString name;
    QString address;

    // "Name <address>", or the bare address when there is no name.
    QString display() const;
    bool operator==(const MailAddress&) const = default;
};

QString joinAddresses(const QList<MailAddress>& list);

// What the host needs of one message. Everything is best effort: a message that
// cannot be parsed still yields whatever could be read, never an exception.
struct ParsedMessage {
    QString messageId;        // without angle brackets; synthesized when missing
    bool messageIdSynthesized = false;
    QString subject;
    QList<MailAddress> from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> bcc;
    QList<MailAddress> replyTo;
    QDateTime date;           // invalid when the Date header is missing or unreadable
    QString inReplyTo;        // without angle brackets
    QStringList references;   // without angle brackets, oldest first
    QString listUnsubscribe;  // raw header value
    QString textBody;         // plain text: text/plain, else HTML rendered as text
    QString htmlBody;         // the first text/html part, when there is one
    QStringList attachmentNames;
    bool headerOnly = false;
    bool malformed = false;   // the MIME structure had problems (shown as far as possible)
};

enum class ParseDepth { HeadersOnly, Full };

// Parses raw RFC 5322 bytes. Long header values are cut to keep one hostile file
// from swelling the index or the window.
ParsedMessage parseMessage(const QByteArray& raw, ParseDepth depth = ParseDepth::Full);

// The header block of a raw message (up to and including the first empty line),
// cut at maxBytes; used to index without reading whole bodies.
QByteArray headerBlock(const QByteArray& raw, qsizetype maxBytes = 256 * 1024);

// HTML rendered as readable plain text (tags dropped, entities decoded, blocks
// become line breaks, script and style content skipped).
QString htmlToPlainText(const QString& html);

// Message-ID without surrounding angle brackets and white space.
QString bareMessageId(const QString& value);

constexpr qsizetype kMaxHeaderValueChars = 16 * 1024;

} // namespace quorvane::mailhost
