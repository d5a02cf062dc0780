/*
 * Sorts messages into senders once, in the constructor, and then builds the groups of a lane from
 * a list of message positions. m_senderOf runs parallel to m_all, so a position leads straight to
 * its sender, and positions stay valid because m_all itself is never reordered. groups() changes
 * no member and can be called for one lane after another.
 */
#include "inboxreset/InboxResetSenderGroups.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetReceiptPieces.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace quorvane {

namespace {

void newestFirst(QList<InboxResetMessage>& messages)
{
    // Stable, so messages with the same date keep their incoming order.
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
            // The first character always matches its own kind, so each pass consumes at least one
            // from both texts and the outer loop ends.
            while (i < a.size() && a[i].isDigit() == digitA)
                ++i;
            while (j < b.size() && b[j].isDigit() == digitB)
                ++j;
            QStringView runA = a.sliced(startA, i - startA), runB = b.sliced(startB, j - startB);
            int order = 0;
            if (digitA && digitB) {
                // Drops leading zeros but keeps the last digit, so "007" equals "7" and "000"
                // becomes "0".
                while (runA.size() > 1 && runA.front() == u'0')
                    runA = runA.sliced(1);
                while (runB.size() > 1 && runB.front() == u'0')
                    runB = runB.sliced(1);
                // Without leading zeros the longer run is the larger number, so "Team 9" comes
                // before "Team 10". Nothing is converted to an integer, so long runs cannot
                // overflow.
                order = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1) : runA.compare(runB);
            } else {
                order = m_collator.compare(runA, runB);
            }
            if (order != 0)
                return order;
        }
        // All compared runs were equal, so the text with something left comes later: "Team"
        // against "Team5" gives 0 - 1 = -1.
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

InboxResetSenders::InboxResetSenders(QList<InboxResetMessage> all, const InboxResetSenderKeyOf& keyOf)
    : m_all(std::move(all))
{
    // Maps a key to a position in m_senders, not to a pointer, since appending may move the
    // elements.
    QHash<InboxResetSenderKey, qsizetype> index;
    index.reserve(m_all.size());
    m_senderOf.reserve(m_all.size());
    for (const InboxResetMessage& message : m_all) {
        InboxResetSenderKey key = keyOf(message);
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, m_senders.size());
            m_senders.append(Sender{std::move(key), {}, inboxResetDisplaySenderName(message), true});
        }
        Sender& sender = m_senders[*found];
        // A difference in case alone does not count as another name. Once cleared, the flag stays
        // false.
        if (!sender.newestFirst.isEmpty() && sender.sameName &&
            inboxResetDisplaySenderName(message).compare(sender.firstName, Qt::CaseInsensitive) != 0)
            sender.sameName = false;
        sender.newestFirst.append(message);
        // Needed for every message in turn; a skipped one would shift all later positions to the
        // wrong sender.
        m_senderOf.append(*found);
    }
    for (Sender& sender : m_senders)
        newestFirst(sender.newestFirst);
}

QList<InboxResetSenderGroup> InboxResetSenders::groups(InboxResetLane lane, const QList<qsizetype>& shown) const
{
    QList<InboxResetSenderGroup> groups;
    // -1 marks a sender with no group in this lane yet.
    QList<qsizetype> groupOfSender(m_senders.size(), -1);
    QList<qsizetype> senderOfGroup;
    for (const qsizetype position : shown) {
        // A position outside the list gives -1 and is skipped.
        const qsizetype sender = m_senderOf.value(position, -1);
        if (sender < 0)
            continue;
        qsizetype& group = groupOfSender[sender];
        if (group < 0) {
            group = groups.size();
            groups.append(InboxResetSenderGroup());
            senderOfGroup.append(sender);
        }
        groups[group].messages.append(m_all[position]);
    }
    const QString laneName = inboxResetLaneRawValue(lane);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        InboxResetSenderGroup& group = groups[i];
        const Sender& sender = m_senders[senderOfGroup[i]];
        // Must come before first() is read below, so that name, address and account come from the
        // newest shown message. A group is created only together with a message, so first() has
        // one.
        newestFirst(group.messages);
        group.allMessages = sender.newestFirst;
        // The lane comes first because the same sender can have a group in several lanes.
        group.id = QStringList{laneName, sender.key.accountID, sender.key.address, sender.key.senderIdentity}.join(
            QLatin1Char('|'));
        const InboxResetMessage& first = group.messages.first();
        const QString address = first.senderAddress.trimmed();
        // Judged over all the sender's messages, not just the shown ones. If the names differ, the
        // address stands for the sender.
        if (sender.sameName)
            group.displayName = inboxResetDisplaySenderName(first);
        else if (!address.isEmpty())
            group.displayName = address;
        else
            group.displayName = inboxResetDisplaySender(first);
        group.address = address;
        group.accountName = first.accountName;
    }

    const NaturalOrder order;
    // Larger groups come first, and equal sizes go by name. Full ties keep the order in which the
    // senders first appeared in shown.
    std::stable_sort(groups.begin(), groups.end(), [&order](const InboxResetSenderGroup& a, const InboxResetSenderGroup& b) {
        if (a.messages.size() != b.messages.size())
            return a.messages.size() > b.messages.size();
        return order.compare(a.displayName, b.displayName) < 0;
    });
    return groups;
}

} // namespace quorvane
