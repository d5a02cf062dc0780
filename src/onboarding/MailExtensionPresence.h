#pragma once

// Whether the compose plug-in runs in the mail program, from the mail program's launch time
// and the last time the plug-in reported itself.

#include <QDateTime>

#include <chrono>
#include <optional>

namespace quorvane {

enum class MailExtensionPresence {
    enabled,        // reported since the mail program last started
    mailNotRunning, // nothing can be told
    unknown,        // running, but no report since it started
};

namespace mailextensionpresence {

// How far a report may lie before the launch or after now (clocks and the report's own
// rounding differ a little).
inline constexpr std::chrono::seconds tolerance{5};

// Pure. Both bounds are inclusive.
MailExtensionPresence resolve(const std::optional<QDateTime>& lastSeen, const std::optional<QDateTime>& mailLaunchedAt,
                              const QDateTime& now);

} // namespace mailextensionpresence

} // namespace quorvane
