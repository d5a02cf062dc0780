#pragma once

// A comparison as one running, selectable text: removed runs struck through in red, added runs
// underlined in green (the underline at 60 % opacity). The runs are written as formatted
// fragments of a text document, so the texts are never read as markup. Main thread, like
// the document it writes.

#include "drafting/InlineDiff.h"

#include <QColor>

class QTextDocument;

namespace quorvane {

namespace InlineDiffView {

struct Colors {
    QColor removed{0xE5, 0x39, 0x35};
    QColor added{0x2E, 0x9D, 0x4F};
};

// Replaces the document's content with the segments, in order; nothing to undo afterwards.
void write(QTextDocument& document, const QList<DiffSegment>& segments, const Colors& colors = {});

} // namespace InlineDiffView

} // namespace quorvane
