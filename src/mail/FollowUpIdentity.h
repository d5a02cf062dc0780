#pragma once

// The normal forms a follow-up is matched by: addresses and Message-IDs, so that one person
// or one message written in two ways is recognised as the same.

#include <QStringList>

namespace quorvane::FollowUpIdentity {

// Each address normalized (see ComposeWindowResolver::normalizedAddress), nothing-left
// entries dropped, duplicates removed, first occurrence kept.
QStringList normalizedAddresses(const QStringList& addresses);
// Each id trimmed of white space and angle brackets and lower-cased; empty results dropped,
// duplicates removed, first occurrence kept.
QStringList normalizedMessageIDs(const QStringList& messageIDs);

} // namespace quorvane::FollowUpIdentity
