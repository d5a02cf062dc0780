#pragma once

#include <QString>

namespace quorvane {

// One diagnostic line to the system log and to stderr, prefixed "[Quorvane]".
// Never pass secrets or message bodies: the system log is readable by other tools.
void logLine(const QString& message);

} // namespace quorvane
