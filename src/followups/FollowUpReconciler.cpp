/*
 * Matches follow-ups with recent mail and works out their new states, without any input or output
 * of its own. For each open follow-up, reconcile first looks for the user's sent message, then for
 * an answer to it, and last sets the state from what was found and the due time. The sent message
 * comes first because the answer is recognized by its message ID. All follow-ups of one run share
 * a cache of normalized candidate fields for each list.
 */
#include "followups/FollowUpReconciler.h"

#include "mail/FollowUpIdentity.h"

#include <QSet>

#include <algorithm>

namespace quorvane::FollowUpReconciler {

namespace {

// What each candidate's normal forms are, worked out at most once per reconciliation and
// only when a test needs them: the header block is parsed only for candidates that passed
// the cheaper tests. The results are the same as working them out for every follow-up.
class CandidateForms {
public:
    // One set of empty slots per candidate, at the same index. The vector is not resized
    // afterwards, so references handed out by the accessors stay valid while other slots are
    // filled.
    explicit CandidateForms(const QList<FollowUpMailMetadata>& candidates)
        : m_candidates(candidates)
        , m_forms(size_t(candidates.size()))
    {
    }

    const QString& messageID(qsizetype i)
    {
        return get(m_forms[size_t(i)].messageID,
                   [&] { return FollowUpIdentity::normalizedMessageID(m_candidates.at(i).rfcMessageID); });
    }
    const QString& sender(qsizetype i)
    {
        return get(m_forms[size_t(i)].sender,
                   [&] { return FollowUpIdentity::normalizedAddress(m_candidates.at(i).sender); });
    }
    const QString& subject(qsizetype i)
    {
        return get(m_forms[size_t(i)].subject,
                   [&] { return FollowUpIdentity::normalizedSubject(m_candidates.at(i).subject); });
    }
    const QStringList& recipients(qsizetype i)
    {
        return get(m_forms[size_t(i)].recipients,
                   [&] { return FollowUpIdentity::normalizedAddresses(m_candidates.at(i).recipientAddresses); });
    }
    const QStringList& threadIDs(qsizetype i)
    {
        return get(m_forms[size_t(i)].threadIDs,
                   [&] { return FollowUpIdentity::threadMessageIDs(m_candidates.at(i).headers); });
    }

private:
    struct Forms {
        std::optional<QString> messageID;
        std::optional<QString> sender;
        std::optional<QString> subject;
        std::optional<QStringList> recipients;
        std::optional<QStringList> threadIDs;
    };
    // An empty optional means not worked out yet, which is distinct from an empty result: a
    // candidate whose message ID normalizes to an empty string is still computed only once.
    template <typename T, typename Make>
    static const T& get(std::optional<T>& slot, Make make)
    {
        if (!slot)
            slot = make();
        return *slot;
    }

    // Held by reference and addressed by index, so the list must outlive this object and keep its
    // order.
    const QList<FollowUpMailMetadata>& m_candidates;
    std::vector<Forms> m_forms;
};

// Compares exact strings, so both lists must be in the same normal form. An empty list on either
// side gives false.
bool intersects(const QStringList& a, const QStringList& b)
{
    for (const QString& value : a)
        if (b.contains(value))
            return true;
    return false;
}

// Finds the one candidate that passes every test against the anchor. The tests run from cheap to
// costly, with the header parsing behind threadIDs last. None or more than one match gives
// nullopt.
std::optional<FollowUpSentMessageIdentity> resolveSent(const FollowUpPendingAnchor& anchor,
                                                       const QList<FollowUpMailMetadata>& candidates,
                                                       const QDateTime& now, CandidateForms& forms)
{
    if (!anchor.isTrackable())
        return std::nullopt;
    // Stays empty when the anchor has no sender or one that normalizes to nothing; the sender test
    // is then skipped instead of rejecting every candidate.
    std::optional<QString> expectedSender;
    if (anchor.senderAddress) {
        QString normal = FollowUpIdentity::normalizedAddress(*anchor.senderAddress);
        if (!normal.isEmpty())
            expectedSender = std::move(normal);
    }
    // Both ends are inclusive. An anchor created at 12:00:00 accepts dates from 11:58:00 to
    // 12:30:00; if now is 12:05:00, the limit on future dates lowers the end to 12:07:00.
    const QDateTime opens = anchor.createdAt.addSecs(-120);
    const QDateTime closes = anchor.createdAt.addSecs(1800);
    const QDateTime latest = now.addSecs(120);
    const QString anchorSubject = FollowUpIdentity::normalizedSubject(anchor.subject);

    qsizetype found = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const FollowUpMailMetadata& candidate = candidates.at(i);
        if (candidate.accountID != anchor.accountID)
            continue;
        if (expectedSender && forms.sender(i) != *expectedSender)
            continue;
        // The message ID is what answers are matched by later, so a candidate without one could
        // not be tracked.
        if (forms.messageID(i).isEmpty() || candidate.libraryID < 1)
            continue;
        if (candidate.date < opens || candidate.date > closes || candidate.date > latest)
            continue;
        if (forms.subject(i) != anchorSubject)
            continue;
        // A subset is enough: a message to one of the anchor's two recipients passes, one that
        // also goes to somebody else does not. The anchor's addresses are compared as stored, so
        // they must already be normalized.
        const QStringList& recipients = forms.recipients(i);
        if (!std::all_of(recipients.begin(), recipients.end(),
                         [&](const QString& r) { return anchor.recipientAddresses.contains(r); }))
            continue;
        if (!intersects(forms.threadIDs(i), anchor.threadMessageIDs))
            continue;
        // The two matches are not compared with each other, so even the same message listed twice
        // counts as ambiguous.
        if (found >= 0)
            return std::nullopt; // ambiguous: left for a later refresh
        found = i;
    }
    if (found < 0)
        return std::nullopt;

    const FollowUpMailMetadata& chosen = candidates.at(found);
    FollowUpSentMessageIdentity identity;
    // Message ID and addresses are stored in normal form because resolveAnswer compares them with
    // normalized values; subject and names keep their original text.
    identity.rfcMessageID = forms.messageID(found);
    identity.libraryID = chosen.libraryID;
    identity.accountID = chosen.accountID;
    identity.accountName = chosen.accountName;
    identity.mailboxName = chosen.mailboxName;
    identity.senderAddress = forms.sender(found);
    identity.recipientAddresses = forms.recipients(found);
    identity.subject = chosen.subject;
    identity.sentAt = chosen.date;
    // Joins the IDs known when the anchor was made with those from the sent message's own headers.
    identity.threadMessageIDs = FollowUpIdentity::normalizedMessageIDs(anchor.threadMessageIDs + forms.threadIDs(found));
    return identity;
}

// Finds the earliest message in the same account that refers to the sent message and comes from
// one of its recipients. The subject is not compared, so an answer with a changed subject still
// counts.
std::optional<FollowUpReplyReceipt> resolveAnswer(const FollowUpSentMessageIdentity& sent,
                                                  const QList<FollowUpMailMetadata>& candidates,
                                                  CandidateForms& forms)
{
    const QString sentID = FollowUpIdentity::normalizedMessageID(sent.rfcMessageID);
    if (sentID.isEmpty())
        return std::nullopt;
    const QString sentIDLower = sent.rfcMessageID.toLower();

    // Unlike resolveSent, several matches are no obstacle. With answers dated 10:00, 09:00 and
    // 09:00 in list order, the second one is chosen.
    qsizetype best = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const FollowUpMailMetadata& candidate = candidates.at(i);
        if (candidate.accountID != sent.accountID)
            continue;
        // An answer cannot be older than the message it answers; an equal date is accepted.
        if (candidate.date < sent.sentAt)
            continue;
        if (candidate.rfcMessageID.toLower() == sentIDLower)
            continue;
        if (!sent.recipientAddresses.contains(forms.sender(i)))
            continue;
        if (!forms.threadIDs(i).contains(sentID))
            continue;
        // Earliest first; among equal dates the first passed (a stable choice).
        if (best < 0 || candidate.date < candidates.at(best).date)
            best = i;
    }
    if (best < 0)
        return std::nullopt;

    const FollowUpMailMetadata& chosen = candidates.at(best);
    FollowUpReplyReceipt receipt;
    receipt.rfcMessageID = forms.messageID(best);
    receipt.libraryID = chosen.libraryID;
    receipt.accountID = chosen.accountID;
    receipt.accountName = chosen.accountName;
    receipt.mailboxName = chosen.mailboxName;
    receipt.senderAddress = forms.sender(best);
    receipt.receivedAt = chosen.date;
    // Records the ID that tied the answer to the sent message, in the normalized form used for the
    // match.
    receipt.matchedReferenceMessageID = sentID;
    return receipt;
}

} // namespace

// Returns a new list of the same length and order and leaves the input unchanged.
QList<FollowUp> reconcile(const QList<FollowUp>& followUps, const QList<FollowUpMailMetadata>& sentCandidates,
                          const QList<FollowUpMailMetadata>& receivedCandidates, const QDateTime& now,
                          bool metadataCheckSucceeded)
{
    // One cache per list, because the slots are addressed by position and the same index means a
    // different message in each.
    CandidateForms sentForms(sentCandidates);
    CandidateForms receivedForms(receivedCandidates);
    QList<FollowUp> result;
    result.reserve(followUps.size());
    for (FollowUp followUp : followUps) {
        // Both states are final here: these follow-ups are copied through untouched, without even
        // a new check time.
        if (followUp.state == FollowUpState::replied || followUp.state == FollowUpState::dismissed) {
            result.append(std::move(followUp));
            continue;
        }
        const FollowUpTrackingMode mode = followUp.trackingMode;
        // A sent message found earlier is kept and not searched for again, so it stays known after
        // it has dropped out of the recent candidates.
        if (mode == FollowUpTrackingMode::replyAware && !followUp.sentMessage && followUp.pendingAnchor)
            followUp.sentMessage = resolveSent(*followUp.pendingAnchor, sentCandidates, now, sentForms);

        std::optional<FollowUpReplyReceipt> receipt;
        if (followUp.sentMessage)
            receipt = resolveAnswer(*followUp.sentMessage, receivedCandidates, receivedForms);
        // An answer outranks the due time, so a follow-up that is already due still becomes
        // replied when one turns up.
        if (receipt) {
            followUp.replyReceipt = std::move(receipt);
            followUp.state = FollowUpState::replied;
        } else if (now >= followUp.dueAt) {
            followUp.state = FollowUpState::due;
        } else {
            // The state is worked out afresh, so a due follow-up whose dueAt now lies ahead goes
            // back to waiting or pending. Waiting is set only with a sent message, as
            // repairInvariants demands.
            followUp.state = followUp.sentMessage ? FollowUpState::waiting : FollowUpState::pending;
        }
        // After a failed check the state still follows the clock, but the time of the last
        // completed check is kept.
        if (metadataCheckSucceeded && mode == FollowUpTrackingMode::replyAware)
            followUp.lastCheckedAt = now;
        result.append(std::move(followUp));
    }
    return result;
}

// Single lookup with the same rules as reconcile; its cache lasts only for this call.
std::optional<FollowUpSentMessageIdentity> resolveSentMessage(const FollowUpPendingAnchor& anchor,
                                                              const QList<FollowUpMailMetadata>& candidates,
                                                              const QDateTime& now)
{
    CandidateForms forms(candidates);
    return resolveSent(anchor, candidates, now, forms);
}

std::optional<FollowUpReplyReceipt> resolveReply(const FollowUpSentMessageIdentity& sent,
                                                 const QList<FollowUpMailMetadata>& candidates)
{
    CandidateForms forms(candidates);
    return resolveAnswer(sent, candidates, forms);
}

} // namespace quorvane::FollowUpReconciler
