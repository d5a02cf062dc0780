#pragma once

// Whether anyone ever picked the active provider. Without a stored choice the provider is
// the built-in default, which nobody picked: the first start may look for a running server,
// and a default that does not answer is "no model yet" rather than a broken server.

namespace quorvane {

class AppSettings;

// True once an active provider was stored (chosen by the user, or found running on the
// first start).
bool hasChosenProvider(const AppSettings& settings);

} // namespace quorvane
