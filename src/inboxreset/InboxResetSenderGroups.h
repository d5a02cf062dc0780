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

// `shown`: the lane's messages that pass the filter, in snapshot order; `all`: the snapshot's
// messages. `keyOf` is asked once per message of `all` and `shown`.
QList<InboxResetSenderGroup> inboxResetSenderGroups(InboxResetLane lane, const QList<InboxResetMessage>& shown,
                                                    const QList<InboxResetMessage>& all,
                                                    const InboxResetSenderKeyOf& keyOf);

} // namespace quorvane
