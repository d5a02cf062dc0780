#pragma once

// Mail's version, as the mail area knows it, for the User-Agent of model requests. The
// mail area installs its source at start-up; until then the version is unknown. A source
// answers at once with the version known so far: building a request never waits for the
// mail program.

#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

using MailVersionSource = std::function<std::optional<QString>()>;

// Replaces the source (an empty function: unknown). Any thread.
void setMailVersionSource(MailVersionSource source);

// The version the source gives, or nothing (also for an empty text).
std::optional<QString> currentMailVersion();

} // namespace quorvane
