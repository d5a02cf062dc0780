#pragma once

// How much of a selected message's text a request to the model may carry. A provider's
// window is finite and some bill by the character: a 200 KB thread sent whole is slow,
// costly, or refused. The text is cut to a budget of characters that depends on the kind of
// provider, quoted history first (oldest quoted text first), then the oldest part of what
// is left, and the cut is marked in the text so that the model knows something is missing.

#include "settings/AIProviderKind.h"

#include <QString>

namespace quorvane::ThreadBudget {

// Stands where text was left out, on a line of its own.
inline const QString marker = QStringLiteral("[\u2026 earlier text left out \u2026]");

// The most characters (UTF-16 units) of message text one request carries.
qsizetype forProvider(AIProviderKind kind);

struct Fitted {
    QString text;
    bool shortened = false;
    bool operator==(const Fitted&) const = default;
};

// The text unchanged when it fits. Otherwise: the newest part (above the first quoted line
// or quote header) whole with as much of the quoted history under it as fits, the rest of
// the history replaced by the marker; and when the newest part alone is over the budget,
// only its latest part, under the marker. Cuts fall at line ends where one is near, and
// never inside a surrogate pair. The result never exceeds max(budget, marker length + 2).
Fitted fit(const QString& content, qsizetype budget);

} // namespace quorvane::ThreadBudget
