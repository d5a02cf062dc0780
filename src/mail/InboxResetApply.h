#pragma once

#include "mail/MailBridge.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvane::MailBridge {

inline constexpr double kInboxResetApplyBudget = 12;
inline constexpr double kInboxResetSourceAbsenceBudget = 5;
inline const QString inboxResetApplyPurpose = QStringLiteral("inbox-reset-apply");
inline const QString inboxResetSourceAbsencePurpose = QStringLiteral("inbox-reset-source-absence");

// Marks and moves the decided messages, each re-bound by its stored identity and checked
// against the scan first; one mutation per decision, in order. A move the program could not
// prove is looked at once more (is it gone from its inbox mailbox?). Throws
// InboxResetBackendError::mailNotRunning only from the check before the script (nothing was
// sent); other runner errors only for a batch that holds a keep or markRead decision (also
// when the program goes away during the script).
QCoro::Task<QList<InboxResetBackendMutation>> applyInboxResetBatchAsync(QList<InboxResetDecision> decisions);

MailScript inboxResetApplyScript(const QList<InboxResetDecision>& decisions);

// The rows of a mutating Inbox Reset answer; rows that name no valid original are dropped.
QList<InboxResetBackendMutation> parseInboxResetMutations(const QString& answer);

// Exactly one mutation per decision, in order: a move without a row, or with an uncertain
// one, becomes moveAcceptedLocatorUnknown when its message is provably gone from its inbox
// mailbox, else stays (or becomes) mutationUncertain. Never throws.
QCoro::Task<QList<InboxResetBackendMutation>>
classifyUnconfirmedInboxResetMoves(QList<InboxResetDecision> decisions, QList<InboxResetBackendMutation> initialMutations);

// Answers "absent", "present" or "unknown": whether the decision's message (by library id)
// is still in its inbox mailbox.
MailScript inboxResetSourceAbsenceScript(const InboxResetDecision& decision);

// The lines that follow a move: find the moved message (held in the variable `result`) at
// the mailbox `destination` and prove it, or raise an error. With the reply-less search the
// destination is also searched by Message-ID. Uses the enclosing program's
// originalAccountID and originalRFCID.
QString inboxResetReacquireMoveResultScript(const InboxResetMessage& message, const QString& result,
                                            const QString& destination, bool allowReplylessRFCFallback);

} // namespace quorvane::MailBridge
