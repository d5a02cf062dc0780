#pragma once

// One message of the mail program as the follow-up metadata programs report it: read by
// the reply reconciler, never stored.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvane {

struct FollowUpMailMetadata {
    // Normalized Message-ID; never empty once parsed.
    QString rfcMessageID;
    qint64 libraryID = 0;
    QString accountID;
    QString accountName;
    QString mailboxName;
    QString subject;
    // As the mail program gives it; may hold a display name.
    QString sender;
    // To, then Cc, as written.
    QStringList recipientAddresses;
    // Sent time for a sent mailbox, received time otherwise.
    QDateTime date;
    // The raw header block the thread references are read from.
    QString headers;

    bool operator==(const FollowUpMailMetadata&) const = default;
};

} // namespace quorvane
