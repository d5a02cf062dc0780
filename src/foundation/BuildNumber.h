#pragma once

#include <QString>

#include <optional>

namespace quorvane {

// A build number as a 64-bit decimal integer: an optional "+" or "-", then digits only (no
// white space); nothing for anything else or a value beyond 64 bits.
std::optional<qint64> parseBuildNumber(const QString& build);

} // namespace quorvane
