#include "followups/FollowUpReconciler.h"

#include "mail/FollowUpIdentity.h"

#include <QSet>

#include <algorithm>

namespace quorvane::FollowUpReconciler {

namespace {

// The thread ids of each candidate's header block, read at most once per reconciliation and
// only for candidates that passed the cheaper tests.
class ThreadIDCache {
public:
    explicit ThreadIDCache(const QList<FollowUpMailMetadata>& candidates)
        : m_candidates(candidates)
        , m_ids(size_t(candidates.size()))
    {
    }

    const QStringList& of(qsizetype index)
    {
        std::optional<QStringList>& slot = m_ids[size_t(index)];
        if (!slot)
            slot = FollowUpIdentity::threadMessageIDs(m_candidates.at(index).headers);
        return *slot;
    }

private:
    const QList<FollowUpMailMetadata>& m_candidates;
    std::vector<std::optional<QStringList>> m_ids;
};

bool intersects(const QStringList& a, const QStringList& b)
{
    for (const QString& value : a)
        if (b.contains(value))
            return true;
    return false;
}

std::optional<FollowUpSentMessageIdentity> resolveSent(const FollowUpPendingAnchor& anchor,
                                                       const QList<FollowUpMailMetadata>& candidates,
                                                       const QDateTime& now, ThreadIDCache& threadIDs)
{
    if (!anchor.isTrackable())
        return std::nullopt;
    std::optional<QString> expectedSender;
    if (anchor.senderAddress) {
        QString normal = FollowUpIdentity::normalizedAddress(*anchor.senderAddress);
        if (!normal.isEmpty())
            expectedSender = std::move(normal);
    }
    const QDateTime opens = anchor.createdAt.addSecs(-120);
    const QDateTime closes = anchor.createdAt.addSecs(1800);
    const QDateTime latest = now.addSecs(120);
    const QString anchorSubject = FollowUpIdentity::normalizedSubject(anchor.subject);

    qsizetype found = -1;
    QString foundMessageID;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const FollowUpMailMetadata& candidate = candidates.at(i);
        if (candidate.accountID != anchor.accountID)
            continue;
        if (expectedSender && FollowUpIdentity::normalizedAddress(candidate.sender) != *expectedSender)
            continue;
        QString messageID = FollowUpIdentity::normalizedMessageID(candidate.rfcMessageID);
        if (messageID.isEmpty() || candidate.libraryID < 1)
            continue;
        if (candidate.date < opens || candidate.date > closes || candidate.date > latest)
            continue;
        if (FollowUpIdentity::normalizedSubject(candidate.subject) != anchorSubject)
            continue;
        const QStringList recipients = FollowUpIdentity::normalizedAddresses(candidate.recipientAddresses);
        if (!std::all_of(recipients.begin(), recipients.end(),
                         [&](const QString& r) { return anchor.recipientAddresses.contains(r); }))
            continue;
        if (!intersects(threadIDs.of(i), anchor.threadMessageIDs))
            continue;
        if (found >= 0)
            return std::nullopt; // ambiguous: left for a later refresh
        found = i;
        foundMessageID = std::move(messageID);
    }
    if (found < 0)
        return std::nullopt;

    const FollowUpMailMetadata& chosen = candidates.at(found);
    FollowUpSentMessageIdentity identity;
    identity.rfcMessageID = foundMessageID;
    identity.libraryID = chosen.libraryID;
    identity.accountID = chosen.accountID;
    identity.accountName = chosen.accountName;
    identity.mailboxName = chosen.mailboxName;
    identity.senderAddress = FollowUpIdentity::normalizedAddress(chosen.sender);
    identity.recipientAddresses = FollowUpIdentity::normalizedAddresses(chosen.recipientAddresses);
    identity.subject = chosen.subject;
    identity.sentAt = chosen.date;
    identity.threadMessageIDs = FollowUpIdentity::normalizedMessageIDs(anchor.threadMessageIDs + threadIDs.of(found));
    return identity;
}

std::optional<FollowUpReplyReceipt> resolveAnswer(const FollowUpSentMessageIdentity& sent,
                                                  const QList<FollowUpMailMetadata>& candidates,
                                                  ThreadIDCache& threadIDs)
{
    const QString sentID = FollowUpIdentity::normalizedMessageID(sent.rfcMessageID);
    if (sentID.isEmpty())
        return std::nullopt;
    const QString sentIDLower = sent.rfcMessageID.toLower();

    qsizetype best = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const FollowUpMailMetadata& candidate = candidates.at(i);
        if (candidate.accountID != sent.accountID)
            continue;
        if (candidate.date < sent.sentAt)
            continue;
        if (candidate.rfcMessageID.toLower() == sentIDLower)
            continue;
        if (!sent.recipientAddresses.contains(FollowUpIdentity::normalizedAddress(candidate.sender)))
            continue;
        if (!threadIDs.of(i).contains(sentID))
            continue;
        // Earliest first; among equal dates the first passed (a stable choice).
        if (best < 0 || candidate.date < candidates.at(best).date)
            best = i;
    }
    if (best < 0)
        return std::nullopt;

    const FollowUpMailMetadata& chosen = candidates.at(best);
    FollowUpReplyReceipt receipt;
    receipt.rfcMessageID = FollowUpIdentity::normalizedMessageID(chosen.rfcMessageID);
    receipt.libraryID = chosen.libraryID;
    receipt.accountID = chosen.accountID;
    receipt.accountName = chosen.accountName;
    receipt.mailboxName = chosen.mailboxName;
    receipt.senderAddress = FollowUpIdentity::normalizedAddress(chosen.sender);
    receipt.receivedAt = chosen.date;
    receipt.matchedReferenceMessageID = sentID;
    return receipt;
}

} // namespace

QList<FollowUp> reconcile(const QList<FollowUp>& followUps, const QList<FollowUpMailMetadata>& sentCandidates,
                          const QList<FollowUpMailMetadata>& receivedCandidates, const QDateTime& now,
                          bool metadataCheckSucceeded)
{
    ThreadIDCache sentThreadIDs(sentCandidates);
    ThreadIDCache receivedThreadIDs(receivedCandidates);
    QList<FollowUp> result;
    result.reserve(followUps.size());
    for (FollowUp followUp : followUps) {
        if (followUp.state == FollowUpState::replied || followUp.state == FollowUpState::dismissed) {
            result.append(std::move(followUp));
            continue;
        }
        const FollowUpTrackingMode mode = followUp.trackingMode;
        if (mode == FollowUpTrackingMode::replyAware && !followUp.sentMessage && followUp.pendingAnchor)
            followUp.sentMessage = resolveSent(*followUp.pendingAnchor, sentCandidates, now, sentThreadIDs);

        std::optional<FollowUpReplyReceipt> receipt;
        if (followUp.sentMessage)
            receipt = resolveAnswer(*followUp.sentMessage, receivedCandidates, receivedThreadIDs);
        if (receipt) {
            followUp.replyReceipt = std::move(receipt);
            followUp.state = FollowUpState::replied;
        } else if (now >= followUp.dueAt) {
            followUp.state = FollowUpState::due;
        } else {
            followUp.state = followUp.sentMessage ? FollowUpState::waiting : FollowUpState::pending;
        }
        if (metadataCheckSucceeded && mode == FollowUpTrackingMode::replyAware)
            followUp.lastCheckedAt = now;
        result.append(std::move(followUp));
    }
    return result;
}

std::optional<FollowUpSentMessageIdentity> resolveSentMessage(const FollowUpPendingAnchor& anchor,
                                                              const QList<FollowUpMailMetadata>& candidates,
                                                              const QDateTime& now)
{
    ThreadIDCache threadIDs(candidates);
    return resolveSent(anchor, candidates, now, threadIDs);
}

std::optional<FollowUpReplyReceipt> resolveReply(const FollowUpSentMessageIdentity& sent,
                                                 const QList<FollowUpMailMetadata>& candidates)
{
    ThreadIDCache threadIDs(candidates);
    return resolveAnswer(sent, candidates, threadIDs);
}

} // namespace quorvane::FollowUpReconciler
