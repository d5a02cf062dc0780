#pragma once

// Which stored keys have passed a test: per provider kind, a digest of the last key that
// answered. A key counts as connected only while it is the one that passed; any failed
// test of the kind forgets it. Only digests are kept, in memory, for this run. Any thread.

#include "settings/AIProviderKind.h"

#include <QString>

namespace quorvane {

class ProviderKeyVerdicts {
public:
    ProviderKeyVerdicts() = delete;

    static void passed(AIProviderKind kind, const QString& key);
    static void failed(AIProviderKind kind);
    // Whether `key` (trimmed, not blank) is the kind's last key to pass a test.
    static bool hasPassed(AIProviderKind kind, const QString& key);
    // Forgets every verdict (tests).
    static void reset();
};

} // namespace quorvane
