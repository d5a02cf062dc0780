#include "inboxreset/InboxResetSenderGroups.h"

#include "foundation/Localization.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace quorvane {

namespace {

void newestFirst(QList<InboxResetMessage>& messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const InboxResetMessage& a, const InboxResetMessage& b) { return a.dateSent > b.dateSent; });
}

// The order file browsers use: case ignored, runs of digits compared by their value, the
// rest by the user's collation.
class NaturalOrder {
public:
    NaturalOrder() { m_collator.setCaseSensitivity(Qt::CaseInsensitive); }

    int compare(QStringView a, QStringView b) const
    {
        qsizetype i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit() == digitA)
                ++i;
            while (j < b.size() && b[j].isDigit() == digitB)
                ++j;
            QStringView runA = a.sliced(startA, i - startA), runB = b.sliced(startB, j - startB);
            int order = 0;
            if (digitA && digitB) {
                while (runA.size() > 1 && runA.front() == u'0')
                    runA = runA.sliced(1);
                while (runB.size() > 1 && runB.front() == u'0')
                    runB = runB.sliced(1);
                order = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1) : runA.compare(runB);
            } else {
                order = m_collator.compare(runA, runB);
            }
            if (order != 0)
                return order;
        }
        return (a.size() - i > 0) - (b.size() - j > 0);
    }

private:
    QCollator m_collator;
};

} // namespace

QString inboxResetDisplaySender(const InboxResetMessage& message)
{
    const QString name = message.sender.trimmed();
    if (!name.isEmpty())
        return name;
    const QString address = message.senderAddress.trimmed();
    if (!address.isEmpty())
        return address;
    return quorvane::tr("inbox_reset.message.unknown_sender");
}

QString inboxResetDisplaySubject(const InboxResetMessage& message)
{
    const QString subject = message.subject.trimmed();
    return subject.isEmpty() ? quorvane::tr("inbox_reset.message.no_subject") : subject;
}

QList<InboxResetSenderGroup> inboxResetSenderGroups(InboxResetLane lane, const QList<InboxResetMessage>& shown,
                                                    const QList<InboxResetMessage>& all,
                                                    const InboxResetSenderKeyOf& keyOf)
{
    // Every sender's messages across the snapshot, and whether their names agree.
    struct Sender {
        QList<InboxResetMessage> all;
        QString firstName;
        bool sameName = true;
    };
    QHash<InboxResetSenderKey, Sender> senders;
    senders.reserve(all.size());
    for (const InboxResetMessage& message : all) {
        Sender& sender = senders[keyOf(message)];
        const QString name = message.sender.trimmed();
        if (sender.all.isEmpty())
            sender.firstName = name;
        else if (sender.sameName && name.compare(sender.firstName, Qt::CaseInsensitive) != 0)
            sender.sameName = false;
        sender.all.append(message);
    }

    QList<InboxResetSenderGroup> groups;
    QHash<InboxResetSenderKey, qsizetype> index;
    QList<InboxResetSenderKey> keys;
    for (const InboxResetMessage& message : shown) {
        const InboxResetSenderKey key = keyOf(message);
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, groups.size());
            InboxResetSenderGroup group;
            group.id = QStringList{inboxResetLaneRawValue(lane), key.accountID, key.address, key.senderIdentity}.join(QLatin1Char('|'));
            groups.append(group);
            keys.append(key);
        }
        groups[*found].messages.append(message);
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        InboxResetSenderGroup& group = groups[i];
        newestFirst(group.messages);
        const Sender sender = senders.value(keys[i]);
        group.allMessages = sender.all.isEmpty() ? group.messages : sender.all;
        newestFirst(group.allMessages);
        const InboxResetMessage& first = group.messages.first();
        const QString address = first.senderAddress.trimmed();
        const QString name = first.sender.trimmed();
        if (sender.sameName && !name.isEmpty())
            group.displayName = name;
        else if (!address.isEmpty())
            group.displayName = address;
        else
            group.displayName = inboxResetDisplaySender(first);
        group.address = address;
        group.accountName = first.accountName;
    }

    const NaturalOrder order;
    std::stable_sort(groups.begin(), groups.end(), [&order](const InboxResetSenderGroup& a, const InboxResetSenderGroup& b) {
        if (a.messages.size() != b.messages.size())
            return a.messages.size() > b.messages.size();
        return order.compare(a.displayName, b.displayName) < 0;
    });
    return groups;
}

} // namespace quorvane
