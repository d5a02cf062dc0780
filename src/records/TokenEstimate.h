#pragma once

#include <QString>

namespace quorvane {

// The on-device token estimate of a text: its user-perceived characters divided by 4,
// rounded down, and at least 1 (so an empty text counts as one token).
qint64 estimateTokens(const QString& text);

} // namespace quorvane
