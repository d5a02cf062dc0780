#pragma once

// The two read-only programs that report the user's recent sent and received messages for
// follow-up tracking, their structured requests, and the parser of their marker-framed
// answer. Every field value is escaped by the programs (the escape marker followed by E, F,
// R or A), so text that a sender put in a subject, a name or a header can never pass for a
// marker.

#include "mail/FollowUpMailMetadata.h"
#include "mail/MailBridge.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace quorvane::MailBridge {

inline const QString followUpFieldSeparator = QStringLiteral("<<<|WAITING_ON_FIELD|>>>");
inline const QString followUpRecordSeparator = QStringLiteral("<<<|WAITING_ON_RECORD|>>>");
inline const QString followUpAddressSeparator = QStringLiteral("<<<|WAITING_ON_ADDRESS|>>>");
inline const QString followUpSentFamily = QStringLiteral("followUpSentMetadata");
inline const QString followUpReceivedFamily = QStringLiteral("followUpReceivedMetadata");
inline constexpr double kFollowUpSentBudget = 6;
inline constexpr double kFollowUpReceivedBudget = 7;
inline constexpr int kFollowUpMaximumScan = 60;

// Trimmed, blanks dropped, unique, sorted.
QStringList followUpNormalizedAccountIDs(const QStringList& accountIDs);
// The program's list literal of account ids.
QString followUpScriptList(const QStringList& accountIDs);
// 1 ... 60.
int followUpClampedLimit(int limit);

// The programs for already normalized ids; the request carries the ids and the clamped limit.
MailScript followUpSentMetadataScript(const QStringList& accountIDs, int limitPerAccount);
MailScript followUpReceivedMetadataScript(const QStringList& accountIDs, int limitPerMailbox);

// A field value escaped as the programs escape it, and undone.
QString escapeFollowUpField(const QString& text);
QString unescapeFollowUpField(const QString& text);

// Mail not running → mailNotRunning before anything is built; no usable id → an empty list
// without a run; otherwise the program runs on the serial script queue (6 s and 7 s) and
// its answer is parsed on a worker thread. Runner errors pass through unchanged.
QCoro::Task<QList<FollowUpMailMetadata>> followUpRecentSentMetadataAsync(QStringList accountIDs, int limitPerAccount);
QCoro::Task<QList<FollowUpMailMetadata>> followUpRecentReceivedMetadataAsync(QStringList accountIDs,
                                                                             int limitPerMailbox);

} // namespace quorvane::MailBridge

namespace quorvane::FollowUpMailBridgeParser {

// The records of an answer, in answer order; malformed and repeated records are dropped.
// Date parts are combined by a lenient Gregorian calendar in `timeZoneID` (an IANA id; empty
// means the local zone), so out-of-range parts roll over.
QList<FollowUpMailMetadata> parse(const QString& answer, const QString& fieldSeparator,
                                  const QString& recordSeparator, const QString& addressSeparator,
                                  const QByteArray& timeZoneID = {});

} // namespace quorvane::FollowUpMailBridgeParser
