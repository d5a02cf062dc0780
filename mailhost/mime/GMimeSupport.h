#pragma once

namespace quorvane::mailhost {

// Initializes GMime once for the process (safe from any thread).
void ensureGMime();

} // namespace quorvane::mailhost
