#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// One message of the mail program as the assistant reads it.
struct MailMessageRef {
    QString id; // the RFC Message-ID
    QString subject;
    QString sender;
    QString senderAddress;
    QStringList recipients;
    QString dateSent; // the mail program's own date text
    std::optional<QString> account;
    QString accountID;
    std::optional<QString> mailboxName;
    std::optional<qint64> libraryID;
    QString content;
    bool hasLoadedContent = false;
    bool operator==(const MailMessageRef&) const = default;
};

} // namespace quorvane
