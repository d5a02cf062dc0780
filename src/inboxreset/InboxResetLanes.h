#pragma once

// How one scanned message is sorted into act, review or clear, and the sender key that ties
// one sender's messages together. Pure functions, plus a per-snapshot index that derives
// every sender key and per-sender count once so that classifying a whole snapshot stays
// linear.

#include "inboxreset/InboxResetSenderChoiceStore.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>

namespace quorvane {

enum class InboxResetLane { act, review, clear };

inline constexpr std::array allInboxResetLanes = {InboxResetLane::act, InboxResetLane::review,
                                                  InboxResetLane::clear};
QString inboxResetLaneRawValue(InboxResetLane lane);
// Exact raw values only.
std::optional<InboxResetLane> inboxResetLaneFromRawValue(const QString& text);
const char* inboxResetLaneTitleKey(InboxResetLane lane);
const char* inboxResetLaneSubtitleKey(InboxResetLane lane);
QString inboxResetLaneTitle(InboxResetLane lane);
QString inboxResetLaneSubtitle(InboxResetLane lane);

struct InboxResetClassification {
    InboxResetLane lane = InboxResetLane::review;
    QString reasonKey; // "inbox_reset.reason.*", not yet localized
    bool operator==(const InboxResetClassification&) const = default;
};

namespace InboxResetLanes {

// Trimmed and lower-cased (Unicode, whatever the user's locale); empty unless it is one
// plausible address.
QString normalizedAddress(const QString& text);
// The display name before any "<address>", unquoted, its whitespace collapsed, lower-cased,
// cut to 200 user-perceived characters; the fallback when no name remains.
QString normalizedSenderIdentity(const QString& displaySender, const QString& fallbackAddress);
InboxResetSenderKey senderKey(const InboxResetMessage& message);

// Whole calendar days from `sent` to `now` in `zone` (negative for a date after now); none
// without a date.
std::optional<qint64> ageInDays(const QDateTime& sent, const QDateTime& now, const QTimeZone& zone);

// The lane rule. `protectedAddresses` holds normalized addresses; `senderMessageCount` is
// the number of snapshot messages with the message's sender key.
InboxResetClassification classify(const InboxResetMessage& message, const QDateTime& now,
                                  const QSet<QString>& protectedAddresses, qsizetype senderMessageCount,
                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace InboxResetLanes

// The sender key of every snapshot message and the number of messages per key, derived once
// per snapshot; answers exactly what the rule would with counts derived afresh.
class InboxResetSenderIndex {
public:
    InboxResetSenderIndex() = default;
    explicit InboxResetSenderIndex(const QList<InboxResetMessage>& messages);

    // The key of the snapshot message at `index`.
    const InboxResetSenderKey& keyAt(qsizetype index) const { return m_keys.at(index); }
    // The key of any message: taken from the index when the message is the snapshot's.
    InboxResetSenderKey keyOf(const InboxResetMessage& message) const;
    qsizetype count(const InboxResetSenderKey& key) const { return m_counts.value(key, 0); }
    // The position of a snapshot message, or -1.
    qsizetype indexOf(const InboxResetMessageLocator& locator) const { return m_positions.value(locator, -1); }

private:
    QList<InboxResetMessage> m_messages;
    QList<InboxResetSenderKey> m_keys;
    QHash<InboxResetSenderKey, qsizetype> m_counts;
    QHash<InboxResetMessageLocator, qsizetype> m_positions;
};

} // namespace quorvane
