#pragma once

#include <QList>
#include <QString>

namespace quorvane {

// Counts user-perceived characters (extended grapheme clusters): an emoji ZWJ sequence,
// a flag, a letter with its combining marks and CR LF each count as one.
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of `text` (all of it when shorter);
// never splits a cluster or a surrogate pair.
QString graphemePrefix(const QString& text, qsizetype count);

// The UTF-16 offset where each user-perceived character of `text` ends, in order (the last is
// the text's size; none for an empty text).
QList<qsizetype> graphemeEnds(const QString& text);

} // namespace quorvane
