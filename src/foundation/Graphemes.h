#pragma once

#include <QString>

namespace quorvane {

// Counts user-perceived characters (extended grapheme clusters): an emoji ZWJ sequence,
// a flag, a letter with its combining marks and CR LF each count as one.
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of `text` (all of it when shorter);
// never splits a cluster or a surrogate pair.
QString graphemePrefix(const QString& text, qsizetype count);

} // namespace quorvane
