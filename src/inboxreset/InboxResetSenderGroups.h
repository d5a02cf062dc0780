#pragma once

// The sender groups of one lane of the results screen: the shown messages grouped by sender
// key, the most shown messages first, then by name as a file browser sorts (case ignored,
// digits by value), then in the order the snapshot produced them; messages newest first.

#include "inboxreset/InboxResetLanes.h"
#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QList>
#include <QString>

#include <functional>

namespace quorvane {

struct InboxResetSenderGroup {
    QString id; // lane | account | address | identity
    QString displayName;
    QString address;
    QString accountName;
    QList<InboxResetMessage> messages;    // shown in the lane under the filter, newest first
    QList<InboxResetMessage> allMessages; // every message of the sender in the snapshot, newest first
};

// The sender name trimmed; else the address trimmed; else the unknown-sender text.
QString inboxResetDisplaySender(const InboxResetMessage& message);
// The subject trimmed; else the no-subject text.
QString inboxResetDisplaySubject(const InboxResetMessage& message);

using InboxResetSenderKeyOf = std::function<InboxResetSenderKey(const InboxResetMessage&)>;

// The senders of one snapshot, made once per snapshot (one key question per message); the
// groups of each lane and filter are then drawn from it.
class InboxResetSenders {
public:
    InboxResetSenders(QList<InboxResetMessage> all, const InboxResetSenderKeyOf& keyOf);

    const QList<InboxResetMessage>& messages() const { return m_all; }
    // `shown`: positions in messages() of the lane's messages that pass the filter, in
    // snapshot order.
    QList<InboxResetSenderGroup> groups(InboxResetLane lane, const QList<qsizetype>& shown) const;

private:
    struct Sender {
        InboxResetSenderKey key;
        QList<InboxResetMessage> newestFirst;
        QString firstName;
        bool sameName = true;
    };
    QList<InboxResetMessage> m_all;
    QList<qsizetype> m_senderOf; // per message position
    QList<Sender> m_senders;
};

} // namespace quorvane
