#pragma once

// How each kind of store file may be read: its size cap and whether a link is followed.

#include "foundation/FileSystem.h"

namespace quorvane {

// Size caps, checked before a store file is read, so that a huge file in a store's place
// costs a stat at start instead of its whole size in memory and time.
namespace StoreCaps {
// Settings, templates, voice preferences, the time-saved ledger, the style summary, the
// follow-ups (a few dozen per mailbox) and the other small stores: real ones are kilobytes,
// so a few megabytes leave ample room.
inline constexpr qint64 smallStore = 8LL << 20;
// Learned style profiles and the sample index: up to two thousand samples per account, each
// a few hundred bytes, for a handful of accounts.
inline constexpr qint64 styleStore = 64LL << 20;
// Record stores (usage, request log, telemetry, activity): bounded record counts with short
// texts each, far under this.
inline constexpr qint64 recordStore = 64LL << 20;
// A copy left by the earlier product, and the current file it is weighed against: it may be
// any of the stores above, so the largest of their caps.
inline constexpr qint64 adoptedStore = recordStore > styleStore ? recordStore : styleStore;
} // namespace StoreCaps

// How a store may be read: its cap, and whether a symbolic link at its path is followed
// (settings and templates may be a user's dotfile link) or refused (private files).
inline ReadLimits userStoreLimits(qint64 maxBytes)
{
    return {maxBytes, true};
}
inline ReadLimits privateStoreLimits(qint64 maxBytes)
{
    return {maxBytes, false};
}

} // namespace quorvane
