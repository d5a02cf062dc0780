#pragma once

#include "mail/MailBridge.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvane::MailBridge {

inline constexpr double kInboxResetReconcileBudget = 60;
inline constexpr double kInboxResetUndoBudget = 45;
inline constexpr double kInboxResetUndoUnprovenBudget = 75;
inline constexpr double kInboxResetRevealBudget = 5;
inline const QString inboxResetReconcilePurpose = QStringLiteral("inbox-reset-reconcile");
inline const QString inboxResetUndoPurpose = QStringLiteral("inbox-reset-undo");
inline const QString inboxResetRevealPurpose = QStringLiteral("inbox-reset-reveal");

// Proves, by looking only, where each receipt item's message is now: at the move's
// destination with the expected state, or back in its inbox mailbox. One mutation per item,
// in order; anything unproven is mutationUncertain. Never throws.
QCoro::Task<QList<InboxResetBackendMutation>> verifyInboxResetMovesAsync(QList<InboxResetUndoItem> items);
// The proven position of one decided move, or nothing.
QCoro::Task<std::optional<InboxResetBackendMutation>> reconcileInboxResetMoveAsync(InboxResetDecision decision);
MailScript inboxResetMoveReconciliationScript(const InboxResetDecision& decision);

// Puts the items' messages back into their inbox mailbox and their original state; one
// row per item (its first five fields are the item's current locator). Throws
// InboxResetBackendError::mailNotRunning, or the runner's MailBridgeError.
QCoro::Task<QList<InboxResetBackendMutation>> undoInboxResetBatchAsync(QList<InboxResetUndoItem> items);
MailScript inboxResetUndoScript(const QList<InboxResetUndoItem>& items);
// 75 s when some item is a move whose position is unproven (its current locator is still
// the original one), else 45 s.
double inboxResetUndoBudget(const QList<InboxResetUndoItem>& items);

// Opens the scanned message in its own window once it is proven to be exactly that
// message. Throws InboxResetBackendError (mailNotRunning, messageMissing, messageChanged,
// malformedResponse) or the runner's MailBridgeError.
QCoro::Task<void> openInboxResetMessageAsync(InboxResetMessage message);
MailScript inboxResetRevealScript(const InboxResetMessage& message);
void parseInboxResetRevealAnswer(const QString& answer);

} // namespace quorvane::MailBridge
