#pragma once

// Decides what the mail program's recent messages say about each follow-up: whether the
// user's reply has been sent (and which message it is), whether the other side answered it,
// and otherwise whether the follow-up is pending, waiting or due. Pure functions over values.

#include "followups/FollowUp.h"
#include "mail/FollowUpMailMetadata.h"

#include <QList>

#include <optional>

namespace quorvane::FollowUpReconciler {

// One result per follow-up, in order. Replied and dismissed follow-ups come back unchanged;
// the tracking mode never changes; a sent message, once identified, is kept. Check stamps
// move only for reply-aware follow-ups of a successful check.
QList<FollowUp> reconcile(const QList<FollowUp>& followUps, const QList<FollowUpMailMetadata>& sentCandidates,
                          const QList<FollowUpMailMetadata>& receivedCandidates, const QDateTime& now,
                          bool metadataCheckSucceeded);

// The one sent message that answers the anchored conversation; nothing when none or
// several qualify.
std::optional<FollowUpSentMessageIdentity> resolveSentMessage(const FollowUpPendingAnchor& anchor,
                                                              const QList<FollowUpMailMetadata>& candidates,
                                                              const QDateTime& now);

// The earliest received message from one of the reply's recipients that refers to it.
std::optional<FollowUpReplyReceipt> resolveReply(const FollowUpSentMessageIdentity& sent,
                                                 const QList<FollowUpMailMetadata>& candidates);

} // namespace quorvane::FollowUpReconciler
