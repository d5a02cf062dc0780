#pragma once

// The plan the user builds over one scanned snapshot: the staged action of each message, the
// messages reviewed and kept, the automatic proposals from remembered sender choices and
// the sender-level choices that may be learned when the plan is applied. Main thread only;
// the view model publishes what this computes and guards every change by its phase.

#include "inboxreset/InboxResetLanes.h"
#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimeZone>

#include <optional>

namespace quorvane {

struct InboxResetPlanCounts {
    qint64 archive = 0;
    qint64 archiveAndMarkRead = 0;
    qint64 markRead = 0;
    qint64 junk = 0;
    qint64 trash = 0;
    qint64 total() const { return archive + archiveAndMarkRead + markRead + junk + trash; }
    bool operator==(const InboxResetPlanCounts&) const = default;
};

using InboxResetStagedActions = QHash<InboxResetMessageLocator, InboxResetAction>;
using InboxResetLocatorSet = QSet<InboxResetMessageLocator>;

class InboxResetPlan {
public:
    explicit InboxResetPlan(QTimeZone zone = QTimeZone::systemTimeZone()) : m_zone(std::move(zone)) {}

    const std::optional<InboxResetSnapshot>& snapshot() const { return m_snapshot; }
    QList<InboxResetMessage> messages() const;
    const InboxResetStagedActions& actions() const { return m_actions; }
    const InboxResetLocatorSet& reviewedKeepIDs() const { return m_reviewedKeepIDs; }
    const InboxResetLocatorSet& automaticSelectionIDs() const { return m_automaticSelectionIDs; }
    const InboxResetSenderChoices& pendingSenderChoices() const { return m_pendingSenderChoices; }
    const InboxResetSenderChoices& learnedChoicesAwaitingConfirmation() const { return m_learned; }
    void setLearnedChoicesAwaitingConfirmation(InboxResetSenderChoices choices) { m_learned = std::move(choices); }
    void clearPendingSenderChoices() { m_pendingSenderChoices.clear(); }
    const std::optional<QString>& lastAutomaticProposalFingerprint() const { return m_lastFingerprint; }

    const QSet<QString>& protectedCorrespondents() const { return m_protected; }
    // From the raw addresses the style learner returns; stored normalized.
    void setProtectedCorrespondents(const QStringList& addresses);

    // Empties the snapshot, the staging and both sender-choice tables (journal check, reset,
    // recovery); the fingerprint and the protected set stay.
    void clear();

    // Classification in the context of the snapshot; `now` stands in for the capture time
    // when there is no snapshot.
    InboxResetClassification classification(const InboxResetMessage& message, const QDateTime& now) const;
    qsizetype count(InboxResetLane lane) const;
    InboxResetSenderKey senderKey(const InboxResetMessage& message) const { return m_index.keyOf(message); }

    // Starts the plan afresh over `snapshot` with the proposals from `store` (read once).
    // Answers true when this set of proposals is new and should be announced.
    bool acceptSnapshot(const InboxResetSnapshot& snapshot, const InboxResetSenderChoiceStore& store,
                        const QDateTime& now);
    void clearAutomaticSelections();
    bool hasLearnedChoice(const QList<InboxResetMessage>& messages, const InboxResetSenderChoiceStore& store,
                          const QDateTime& now) const;
    void forgetLearnedChoice(const QList<InboxResetMessage>& messages, InboxResetSenderChoiceStore& store);
    InboxResetSenderChoices qualifiedSenderChoices() const;
    InboxResetSenderChoices fullyAppliedSenderChoices(const InboxResetSenderChoices& choices,
                                                      const QList<InboxResetDecision>& decisions,
                                                      const InboxResetApplyResult& result) const;

    QList<InboxResetDecision> stagedDecisions() const;
    InboxResetPlanCounts planCounts() const;
    InboxResetAction action(const InboxResetMessage& message) const;
    void setAction(InboxResetAction action, const InboxResetMessage& message);
    void setAction(InboxResetAction action, const QList<InboxResetMessage>& group);
    void archive(const QList<InboxResetMessage>& group);
    void clearReviewState(const QList<InboxResetMessage>& group);

private:
    QString automaticProposalFingerprint(const QString& scopeTitle) const;
    // The classification of each snapshot message, derived once per snapshot and protected
    // set; the screens ask for every row again and again.
    const QList<InboxResetClassification>& snapshotClassifications() const;
    void forgetClassifications() { m_classifications.reset(); }

    QTimeZone m_zone;
    std::optional<InboxResetSnapshot> m_snapshot;
    InboxResetSenderIndex m_index;
    QSet<QString> m_protected;
    InboxResetStagedActions m_actions;
    InboxResetLocatorSet m_reviewedKeepIDs;
    InboxResetLocatorSet m_automaticSelectionIDs;
    InboxResetSenderChoices m_pendingSenderChoices;
    InboxResetSenderChoices m_learned;
    std::optional<QString> m_lastFingerprint;
    mutable std::optional<QList<InboxResetClassification>> m_classifications;
};

} // namespace quorvane
