#pragma once

#include "foundation/Cancellation.h"
#include "mail/MailBridge.h"
#include "mail/MailMessageRef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvane {

// The user's sent mail, read newest first in small batches, for style learning.
namespace MailBridge {

struct SentAccountDescriptor {
    QString accountID;
    QString displayName;
    std::optional<QString> sentMailboxName;
    bool operator==(const SentAccountDescriptor&) const = default;
};

struct SentMailboxCount {
    QString account;
    QString sentMailboxName;
    qint64 count = -1;
    bool operator==(const SentMailboxCount&) const = default;
};

namespace SentMailboxNames {
// Lower-case sent-mailbox names in many languages.
const QStringList& exact();
// The inside of a list literal: each name without double quotes, quoted, joined by ", ".
QString appleScriptList();
} // namespace SentMailboxNames

inline const QString sentEscapeMarker = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");
inline const QString sentLayoutEscaped = QStringLiteral("__QUORVANE_SENT_V2_ESCAPED__");
inline const QString sentLayoutPlain = QStringLiteral("__QUORVANE_SENT_V2__");
inline constexpr qint64 sentPerAccountMaximum = 2000;
inline constexpr qint64 sentBatchMaximum = 5;
inline constexpr std::chrono::milliseconds sentPause{80};

using ShouldContinue = std::function<bool()>;
using SentBatchFetch = std::function<QList<MailMessageRef>(qint64 offset, qint64 count)>;

// Reads `limit` messages per account (capped at 2000) from every account's sent mailbox,
// or only from the account named `fromAccount`. Blocks; never call on the main thread.
// Throws MailBridgeError, or CancelledError between scripts once `token` is cancelled.
QList<MailMessageRef> sentMessages(qint64 limit, const std::optional<QString>& fromAccount,
                                   const CancellationToken& token = {});
QList<SentMailboxCount> sentMessageCountsByAccount();

MailScript sentAccountDescriptorsScript();
QList<SentAccountDescriptor> parseSentAccountDescriptors(const QString& answer);
// Throws scriptError("style.account_ambiguous") when a name matches no or several accounts.
QList<SentAccountDescriptor> selectSentAccounts(const QList<SentAccountDescriptor>& descriptors,
                                                const std::optional<QString>& matchingName);
// `fetch` reads one account's batch; each batch is checked against its descriptor.
// The 0.08 s pauses go through defaultSleeper().
QList<MailMessageRef> collectSentMessagesAcrossAccounts(
    const QList<SentAccountDescriptor>& descriptors, qint64 limitPerAccount, qint64 batchSize,
    const ShouldContinue& shouldContinue,
    const std::function<QList<MailMessageRef>(const SentAccountDescriptor&, qint64, qint64)>& fetch);
QList<MailMessageRef> collectSentMessageBatches(qint64 limit, qint64 batchSize, const ShouldContinue& shouldContinue,
                                                const SentBatchFetch& fetch);
std::optional<MailScript> sentMessageBatchScript(const SentAccountDescriptor& descriptor, qint64 offset, qint64 count);
QList<MailMessageRef> sentMessageBatch(const SentAccountDescriptor& descriptor, qint64 offset, qint64 count);
QString escapeSentRecordField(const QString& text);
QString unescapeSentRecordField(const QString& text);
QList<MailMessageRef> parseSentRecords(const QString& answer);
MailScript sentMessageCountsScript();
QList<SentMailboxCount> parseSentMessageCounts(const QString& answer);

} // namespace MailBridge
} // namespace quorvane
