#pragma once

// A word-level comparison of two texts, for the screens that show what a rewrite changed.
// Tokens are words and single separator characters, cut at user-perceived characters; letter
// case alone is no change. The quadratic matching looks at no more than the first
// `tokenCap` tokens of each text, so a long text costs what an 800-token one does. Pure: any
// thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace quorvane {

struct DiffSegment {
    enum class Kind { unchanged, removed, added };
    // Fresh per segment, for list identity only.
    QUuid id;
    Kind kind = Kind::unchanged;
    // The run's exact characters, spaces and line breaks included.
    QString text;
};

namespace InlineDiff {

inline constexpr qsizetype tokenCap = 800;

// The runs that turn `original` into `revised`; within one step removed comes before added,
// and unchanged runs carry the revised text's letter case.
QList<DiffSegment> compute(const QString& original, const QString& revised);

// Words and single separators (white space and `. , ; : ! ? " ' ( ) [ ] { } — -`), in order;
// joined they give the text back. A character counts by its first code point, so a
// combining mark or an emoji modifier stays inside its word.
QStringList tokenize(const QString& text);

// Joins neighbours of the same kind; every joined segment gets a new id.
QList<DiffSegment> mergeAdjacent(const QList<DiffSegment>& segments);

} // namespace InlineDiff

} // namespace quorvane
