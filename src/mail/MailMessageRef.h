#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// The captured identity and metadata of one message in the mail program; every action
// re-checks this identity before it touches the message.
struct MailMessageRef {
    QString id; // the RFC Message-ID as the mail program reports it
    QString subject;
    QString sender;
    QString senderAddress;
    QStringList recipients;
    QString dateSent; // the program's own text; never parsed
    QString content;
    std::optional<QString> account;
    std::optional<qint64> libraryID;
    std::optional<QString> accountID;
    std::optional<QString> mailboxName;
    bool hasLoadedContent = false;

    // The body-cache key: account id (else name), mailbox, library id and Message-ID
    // joined with U+001F; none without a complete library locator.
    std::optional<QString> stableCacheIdentity() const;

    bool operator==(const MailMessageRef&) const = default;
};

// One message found by the relationship-memory search: the stored sample it came from, the
// excerpt and score of the search, and the identity that opening it in the mail program needs.
struct ConversationMemoryMatch {
    QString id;       // the stored sample's id
    QString dateSent; // as stored, never parsed
    std::optional<QString> subject;
    std::optional<QString> recipient;
    std::optional<QString> account;
    QString excerpt;
    double score = 0;
    std::optional<QString> messageID;
    std::optional<QString> accountID;
    std::optional<QString> mailboxName;
    std::optional<qint64> libraryID;

    // Message-ID, account id and mailbox name present and not empty, and a library id.
    bool canOpenInMail() const
    {
        return messageID && !messageID->isEmpty() && accountID && !accountID->isEmpty() && mailboxName
            && !mailboxName->isEmpty() && libraryID.has_value();
    }

    bool operator==(const ConversationMemoryMatch&) const = default;
};

} // namespace quorvane
