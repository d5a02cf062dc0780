#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvane::mailhost {

// One message as the host's library knows it. The library id is stable: it stays
// with the message's Maildir unique name through moves, flag changes and restarts.
struct MessageRecord {
    qint64 id = 0;
    QString accountId;
    QString mailbox;
    QString unique;
    QString flags;        // Maildir info letters, keyword letters included
    QStringList keywords; // keyword names resolved through the folder's keyword file
    bool inNew = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;

    QString messageId;
    bool messageIdSynthesized = false;
    QString subject;
    QString from;         // display form of the first From address
    QString fromAddress;
    QString to;           // display forms, comma separated
    QString cc;
    bool hasDate = false;
    qint64 dateSecs = 0;
    int dateOffset = 0;
    QString inReplyTo;
    QStringList references;
    QString listUnsubscribe;
    bool malformed = false;

    bool isRead() const { return flags.contains(u'S'); }
    bool isFlagged() const { return flags.contains(u'F'); }
    bool isDeleted() const { return flags.contains(u'T'); }
    bool isDraft() const { return flags.contains(u'D'); }
    bool isReplied() const { return flags.contains(u'R'); }
    bool isJunk() const;
    QDateTime date() const;
    QString fileName() const;
};

} // namespace quorvane::mailhost
