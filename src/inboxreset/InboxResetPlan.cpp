/*
 * Holds the user's plan for one scanned snapshot: the action staged for each message, which of
 * them were proposed automatically, which keeps were reviewed, and which choice per sender may be
 * remembered. Accepting a snapshot drops the earlier plan and proposes remembered actions for mail
 * in the clear lane; later edits move messages between the sets. The staged actions are then read
 * out as decisions in snapshot order. A sender's choice qualifies for remembering when it covers
 * all the sender's relevant messages, and a second check narrows the choices to those whose
 * decisions were all applied.
 */
#include "inboxreset/InboxResetPlan.h"

#include <algorithm>

namespace quorvane {

namespace {

// Control characters keep the fingerprint's fields apart, so that "ab" and "c" do not read the
// same as "a" and "bc".
constexpr QChar groupSeparator(0x1D);
constexpr QChar recordSeparator(0x1E);
constexpr QChar unitSeparator(0x1F);

// Maps a remembered choice to what may be proposed. keep and markRead give none, so such a
// sender's messages stay untouched.
std::optional<InboxResetAction> proposalFor(InboxResetAction remembered)
{
    switch (remembered) {
    case InboxResetAction::archive:
    case InboxResetAction::archiveAndMarkRead:
        return InboxResetAction::archive; // proposals are made for read mail only
    case InboxResetAction::junk:
        return InboxResetAction::junk;
    case InboxResetAction::trash:
        return InboxResetAction::trash;
    case InboxResetAction::keep:
    case InboxResetAction::markRead:
        break;
    }
    return std::nullopt;
}

} // namespace

// Returns a list by value; QList shares its data until one copy is changed, so this stays cheap
// for a large snapshot.
QList<InboxResetMessage> InboxResetPlan::messages() const
{
    return m_snapshot ? m_snapshot->messages : QList<InboxResetMessage>{};
}

void InboxResetPlan::setProtectedCorrespondents(const QStringList& addresses)
{
    QSet<QString> normalized;
    for (const auto& address : addresses)
        normalized.insert(InboxResetLanes::normalizedAddress(address));
    // Lanes depend on this set, so the cached ones must go with the old one. Actions already
    // staged stay as they are.
    m_protected = std::move(normalized);
    forgetClassifications();
}

// The last fingerprint is left in place, so a later scan that finds the same proposals still
// reports them as known. The protected addresses stay too.
void InboxResetPlan::clear()
{
    m_snapshot.reset();
    m_index = {};
    forgetClassifications();
    m_actions.clear();
    m_reviewedKeepIDs.clear();
    m_automaticSelectionIDs.clear();
    m_pendingSenderChoices.clear();
    m_learned.clear();
}

// Fills the cache on first use, one entry per message in snapshot order, so position i here is
// message i there. Age is measured at capturedAt, which keeps lanes from shifting while the plan
// is open. The returned reference points into the cache and must not be held across a change that
// drops it.
const QList<InboxResetClassification>& InboxResetPlan::snapshotClassifications() const
{
    if (!m_classifications) {
        QList<InboxResetClassification> all;
        if (m_snapshot) {
            const auto& list = m_snapshot->messages;
            all.reserve(list.size());
            for (qsizetype i = 0; i < list.size(); ++i)
                all.append(InboxResetLanes::classify(list.at(i), m_snapshot->capturedAt, m_protected,
                                                     m_index.count(m_index.keyAt(i)), m_zone));
        }
        m_classifications = std::move(all);
    }
    return *m_classifications;
}

InboxResetClassification InboxResetPlan::classification(const InboxResetMessage& message,
                                                        const QDateTime& now) const
{
    if (m_snapshot) {
        const qsizetype i = m_index.indexOf(message.id());
        // The cached lane holds only for an equal message. One that has changed since the scan,
        // say from unread to read, is classified below by its present fields, with the snapshot's
        // count for its sender.
        if (i >= 0 && m_snapshot->messages.at(i) == message)
            return snapshotClassifications().at(i);
    }
    const auto key = m_index.keyOf(message);
    // The caller's time matters only when there is no snapshot.
    const QDateTime reference = m_snapshot ? m_snapshot->capturedAt : now;
    return InboxResetLanes::classify(message, reference, m_protected, m_index.count(key), m_zone);
}

qsizetype InboxResetPlan::count(InboxResetLane lane) const
{
    const auto& all = snapshotClassifications();
    return std::count_if(all.begin(), all.end(), [lane](const InboxResetClassification& c) { return c.lane == lane; });
}

bool InboxResetPlan::acceptSnapshot(const InboxResetSnapshot& snapshot, const InboxResetSenderChoiceStore& store,
                                    const QDateTime& now)
{
    m_snapshot = snapshot;
    // The index must be rebuilt before the loops below, which read sender keys and lanes by
    // position.
    m_index = InboxResetSenderIndex(snapshot.messages);
    forgetClassifications();
    m_actions.clear();
    m_reviewedKeepIDs.clear();
    m_automaticSelectionIDs.clear();
    m_pendingSenderChoices.clear();
    m_learned.clear();

    const auto& list = snapshot.messages;
    QList<InboxResetSenderKey> keys;
    keys.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.append(m_index.keyAt(i));
    // One lookup for all senders; a sender with several messages appears in the keys several
    // times.
    const InboxResetSenderChoices remembered = store.actions(keys, now);

    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& message = list.at(i);
        // Unread mail gets no proposal, and junk is already where a proposal would send it or has
        // been sorted out before.
        if (!message.isRead || message.isJunk)
            continue;
        const auto& key = m_index.keyAt(i);
        const auto found = remembered.constFind(key);
        if (found == remembered.cend())
            continue;
        const auto proposal = proposalFor(*found);
        if (!proposal)
            continue;
        // A remembered choice does not override the rules: a flagged message is in act, so it gets
        // no proposal even if the sender's mail was trashed before.
        if (snapshotClassifications().at(i).lane != InboxResetLane::clear)
            continue;
        m_actions.insert(message.id(), *proposal);
        m_automaticSelectionIDs.insert(message.id());
        // Entered as if the user had chosen it for the sender; qualifiedSenderChoices later tests
        // whether it still covers the sender's messages.
        m_pendingSenderChoices.insert(key, *proposal);
    }

    if (m_automaticSelectionIDs.isEmpty()) {
        // Forgetting the fingerprint makes the same proposals count as new if they return after a
        // scan without any.
        m_lastFingerprint.reset();
        return false;
    }
    const QString fingerprint = automaticProposalFingerprint(snapshot.scopeTitle);
    // Returns true only for proposals that differ from the last ones: a second scan with the same
    // scope, messages and actions gives false.
    if (m_lastFingerprint == fingerprint)
        return false;
    m_lastFingerprint = fingerprint;
    return true;
}

QString InboxResetPlan::automaticProposalFingerprint(const QString& scopeTitle) const
{
    QStringList entries;
    for (const auto& locator : m_automaticSelectionIDs) {
        const auto it = m_actions.constFind(locator);
        if (it == m_actions.cend())
            continue;
        // The action is part of the entry, so the same message proposed for trash instead of
        // archive changes the fingerprint.
        entries.append(locator.accountID + unitSeparator + locator.mailboxName + unitSeparator +
                       QString::number(locator.libraryID) + unitSeparator + locator.rfcMessageID + recordSeparator +
                       inboxResetActionText(*it));
    }
    // A QSet has no fixed order; without sorting, equal proposals could give different text.
    entries.sort();
    return scopeTitle + groupSeparator + entries.join(unitSeparator);
}

void InboxResetPlan::clearAutomaticSelections()
{
    // Senders are gathered first, because the test needs the automatic ids that are cleared below.
    // Actions the user staged by hand remain.
    QSet<InboxResetSenderKey> senders;
    for (const auto& message : messages()) {
        if (m_automaticSelectionIDs.contains(message.id()))
            senders.insert(senderKey(message));
    }
    for (const auto& locator : std::as_const(m_automaticSelectionIDs))
        m_actions.remove(locator);
    m_automaticSelectionIDs.clear();
    for (const auto& key : senders)
        m_pendingSenderChoices.remove(key);
}

// Asks the store alone, so a choice that is merely pending does not count as learned.
bool InboxResetPlan::hasLearnedChoice(const QList<InboxResetMessage>& group, const InboxResetSenderChoiceStore& store,
                                      const QDateTime& now) const
{
    QList<InboxResetSenderKey> keys;
    for (const auto& message : group)
        keys.append(senderKey(message));
    return !store.actions(keys, now).isEmpty();
}

void InboxResetPlan::forgetLearnedChoice(const QList<InboxResetMessage>& group, InboxResetSenderChoiceStore& store)
{
    QSet<InboxResetSenderKey> keys;
    for (const auto& message : group)
        keys.insert(senderKey(message));
    for (const auto& key : keys) {
        m_pendingSenderChoices.remove(key);
        store.forget(key);
    }
    for (const auto& message : group) {
        const auto locator = message.id();
        // Removes the action only where it was still automatic; one the user set by hand stays
        // staged.
        if (m_automaticSelectionIDs.remove(locator))
            m_actions.remove(locator);
    }
}

// Picks the pending choices that hold for the whole sender. With three messages and archive staged
// on two, the third has no action and the choice is dropped.
InboxResetSenderChoices InboxResetPlan::qualifiedSenderChoices() const
{
    InboxResetSenderChoices qualified;
    const auto list = messages();
    for (auto it = m_pendingSenderChoices.cbegin(); it != m_pendingSenderChoices.cend(); ++it) {
        const InboxResetAction a = it.value();
        if (a == InboxResetAction::markRead || a == InboxResetAction::keep)
            continue;
        qsizetype relevant = 0;
        bool all = true;
        for (qsizetype i = 0; i < list.size() && all; ++i) {
            if (m_index.keyAt(i) != it.key())
                continue;
            // Mail already in junk needs no action, so it does not block a junk choice: of three
            // messages with one in junk, the other two decide.
            if (a == InboxResetAction::junk && list.at(i).isJunk)
                continue;
            ++relevant;
            const auto staged = m_actions.constFind(list.at(i).id());
            all = staged != m_actions.cend() && *staged == a;
        }
        // Without the count, a sender with no relevant message would qualify, since nothing had
        // contradicted the choice.
        if (all && relevant > 0)
            qualified.insert(it.key(), a);
    }
    return qualified;
}

// Keeps a choice when every decision for its sender was applied. If one of three trash decisions
// failed or has no outcome, the sender's choice is dropped, and so is a choice with no decision at
// all.
InboxResetSenderChoices InboxResetPlan::fullyAppliedSenderChoices(const InboxResetSenderChoices& choices,
                                                                  const QList<InboxResetDecision>& decisions,
                                                                  const InboxResetApplyResult& result) const
{
    if (choices.isEmpty())
        return {};
    InboxResetLocatorSet applied;
    for (const auto& outcome : result.outcomes) {
        if (outcome.status == InboxResetApplyStatus::applied)
            applied.insert(outcome.messageID);
    }
    InboxResetSenderChoices kept;
    for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
        qsizetype count = 0;
        bool all = true;
        for (const auto& decision : decisions) {
            if (senderKey(decision.message) != it.key())
                continue;
            ++count;
            if (!applied.contains(decision.message.id())) {
                all = false;
                break;
            }
        }
        if (all && count > 0)
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// Walks the snapshot and not the hash of actions, so the order is that of the messages and
// repeatable.
QList<InboxResetDecision> InboxResetPlan::stagedDecisions() const
{
    QList<InboxResetDecision> decisions;
    for (const auto& message : messages()) {
        const auto it = m_actions.constFind(message.id());
        if (it != m_actions.cend() && *it != InboxResetAction::keep)
            decisions.append({message, *it});
    }
    return decisions;
}

InboxResetPlanCounts InboxResetPlan::planCounts() const
{
    // Only what would be applied counts, so the plan bar, the review totals and whether
    // apply is offered always agree with the decisions.
    InboxResetPlanCounts counts;
    for (const auto& decision : stagedDecisions()) {
        switch (decision.action) {
        case InboxResetAction::archive:
            ++counts.archive;
            break;
        case InboxResetAction::archiveAndMarkRead:
            ++counts.archiveAndMarkRead;
            break;
        case InboxResetAction::markRead:
            ++counts.markRead;
            break;
        case InboxResetAction::junk:
            ++counts.junk;
            break;
        case InboxResetAction::trash:
            ++counts.trash;
            break;
        // Not reached, since stagedDecisions leaves keep out; listed to make the switch complete.
        case InboxResetAction::keep:
            break;
        }
    }
    return counts;
}

// keep covers both an untouched message and a reviewed keep; the reviewed ids tell them apart.
InboxResetAction InboxResetPlan::action(const InboxResetMessage& message) const
{
    return m_actions.value(message.id(), InboxResetAction::keep);
}

// Any choice by hand ends the automatic mark. An id is then either staged or a reviewed keep, not
// both. The sender's pending choice is left alone: if it was archive and one message is set to
// trash, qualifiedSenderChoices drops it on comparing.
void InboxResetPlan::setAction(InboxResetAction action, const InboxResetMessage& message)
{
    const auto locator = message.id();
    m_automaticSelectionIDs.remove(locator);
    // Marking read mail as read leaves nothing to do, so it is recorded as a reviewed keep.
    if (action == InboxResetAction::keep || (action == InboxResetAction::markRead && message.isRead)) {
        m_actions.remove(locator);
        m_reviewedKeepIDs.insert(locator);
    } else {
        m_reviewedKeepIDs.remove(locator);
        m_actions.insert(locator, action);
    }
}

void InboxResetPlan::setAction(InboxResetAction action, const QList<InboxResetMessage>& group)
{
    for (const auto& message : group) {
        const auto key = senderKey(message);
        // markRead is entered too: it replaces an earlier choice for the sender, and
        // qualifiedSenderChoices then skips it.
        if (action == InboxResetAction::keep)
            m_pendingSenderChoices.remove(key);
        else
            m_pendingSenderChoices.insert(key, action);
    }
    for (const auto& message : group)
        setAction(action, message);
}

// Leaves the same state as setAction with archive on the group, so a change to one belongs in the
// other.
void InboxResetPlan::archive(const QList<InboxResetMessage>& group)
{
    for (const auto& message : group)
        m_pendingSenderChoices.insert(senderKey(message), InboxResetAction::archive);
    for (const auto& message : group) {
        const auto locator = message.id();
        m_automaticSelectionIDs.remove(locator);
        m_reviewedKeepIDs.remove(locator);
        m_actions.insert(locator, InboxResetAction::archive);
    }
}

// Returns messages to untouched. Unlike choosing keep, this leaves no reviewed mark, so they count
// as unhandled again. The sender's pending choice goes even if the group holds only some of its
// messages.
void InboxResetPlan::clearReviewState(const QList<InboxResetMessage>& group)
{
    for (const auto& message : group)
        m_pendingSenderChoices.remove(senderKey(message));
    for (const auto& message : group) {
        const auto locator = message.id();
        m_actions.remove(locator);
        m_reviewedKeepIDs.remove(locator);
        m_automaticSelectionIDs.remove(locator);
    }
}

} // namespace quorvane
