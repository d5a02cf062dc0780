#pragma once

#include "mail/MailBridge.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <array>
#include <optional>

namespace quorvane::MailBridge {

inline constexpr qint64 inboxResetScanMaximum = 150;

// The mailbox selected in the mail program's front viewer, refused unless it is exactly one
// account's real Inbox. Throws InboxResetBackendError, or the runner's MailBridgeError.
QCoro::Task<InboxResetMailboxScope> inboxResetMailboxScopeAsync();
// The first `limit` (1...150) messages of that mailbox, in the program's order. With an
// expected scope, a selection that moved elsewhere fails with scopeChanged.
QCoro::Task<InboxResetSnapshot> inboxResetSnapshotAsync(qint64 limit,
                                                        std::optional<InboxResetMailboxScope> expectedScope);

MailScript inboxResetMailboxScopeScript();
InboxResetMailboxScope parseInboxResetMailboxScope(const QString& answer);
MailScript inboxResetScanScript(qint64 limit, const std::optional<InboxResetMailboxScope>& expectedScope);
// `now` becomes the snapshot's capture time.
InboxResetSnapshot parseInboxResetSnapshot(const QString& answer, qint64 limit,
                                           const QDateTime& now = QDateTime::currentDateTimeUtc());

// The instant that the six parts name in the Gregorian calendar and the local time zone;
// nothing for parts that name no date or roll over (a thirtieth of February).
std::optional<QDateTime> gregorianLocalDate(qint64 year, qint64 month, qint64 day, qint64 hours, qint64 minutes,
                                            qint64 seconds);

// The year, month, day, hours, minutes and seconds of a date sent, in the Gregorian
// calendar and the local time zone (a missing part counts as 0).
std::array<int, 6> inboxResetDateParts(const QDateTime& dateSent);

// The lines that prove a candidate message `target` is still `message` (same subject,
// sender and date sent to the second) into the Boolean `result`. The date parts are taken
// in the Gregorian calendar, like the scan's.
QString inboxResetIdentityCheckScript(const InboxResetMessage& message, const QString& target, const QString& result);

// The address part of a sender text: between the first "<" and the last ">" when both
// stand in that order, else the whole text trimmed.
QString senderAddressOf(const QString& sender);

} // namespace quorvane::MailBridge
