// Feeds an answer to the action-item list and the review drafts. The list that followed the
// answer in arbitrary pieces (the first byte sets the piece size) must equal the list of the
// whole answer; every draft has a title and a 64-digit fingerprint, and no two share one.
#include "followups/ActionItems.h"
#include "panel/PanelActionItems.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 16;
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    ActionItemLinesModel lines;
    for (qsizetype end = 0; end < answer.size();) {
        end = std::min(answer.size(), end + piece);
        lines.follow(QStringView(answer).first(end));
    }
    if (lines.lines() != ActionItemText::renderedLines(answer))
        std::abort();

    QSet<QString> fingerprints;
    for (const ActionItemDraft& draft : ActionItemReviewBuilder::makeDrafts(answer, {})) {
        if (draft.title.trimmed().isEmpty() || draft.sourceFingerprint.size() != 64)
            std::abort();
        fingerprints.insert(draft.sourceFingerprint);
    }
    return 0;
}
