/*
 * Rewrites a text document as one run of formatted fragments, with one character format for each
 * kind of segment.
 */
#include "drafting/InlineDiffView.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace quorvane::InlineDiffView {

void write(QTextDocument& document, const QList<DiffSegment>& segments, const Colors& colors)
{
    const bool undo = document.isUndoRedoEnabled();
    // Switching undo off drops the existing history and keeps the new content out of it; the
    // earlier setting comes back at the end.
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextCharFormat plain;
    QTextCharFormat removed;
    removed.setForeground(colors.removed);
    removed.setFontStrikeOut(true);
    QTextCharFormat added;
    added.setForeground(colors.added);
    added.setFontUnderline(true);
    // A copy, so that only the underline turns translucent and the added text keeps its colour as
    // given.
    QColor line = colors.added;
    line.setAlphaF(0.6f);
    added.setUnderlineColor(line);
    for (const DiffSegment& segment : segments) {
        switch (segment.kind) {
        case DiffSegment::Kind::unchanged:
            cursor.insertText(segment.text, plain);
            break;
        case DiffSegment::Kind::removed:
            cursor.insertText(segment.text, removed);
            break;
        case DiffSegment::Kind::added:
            cursor.insertText(segment.text, added);
            break;
        }
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

} // namespace quorvane::InlineDiffView
