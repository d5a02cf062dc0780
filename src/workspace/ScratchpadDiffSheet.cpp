/*
 * Compares an original and a revised text once on construction, keeps the resulting segments, and
 * writes them into whichever text document the view attaches.
 */
#include "workspace/ScratchpadDiffSheet.h"

#include "drafting/InlineDiffView.h"
#include "foundation/Localization.h"

#include <QQuickTextDocument>

namespace quorvane {

// The comparison reads the members, as the parameters have already been moved from by then;
// m_segments must therefore stay declared after both strings.
ScratchpadDiffSheet::ScratchpadDiffSheet(QString original, QString revised, QObject* parent)
    : QObject(parent)
    , m_original(std::move(original))
    , m_revised(std::move(revised))
    , m_segments(InlineDiff::compute(m_original, m_revised))
{
}

QVariantMap ScratchpadDiffSheet::texts()
{
    // Qualified, because a plain tr inside a QObject class finds QObject::tr.
    return {
        {QStringLiteral("title"), quorvane::tr("scratchpad.diff_title")},
        {QStringLiteral("removed"), quorvane::tr("scratch.diff_removed")},
        {QStringLiteral("added"), quorvane::tr("scratch.diff_added")},
        {QStringLiteral("keep"), quorvane::tr("scratchpad.diff_keep")},
        {QStringLiteral("apply"), quorvane::tr("scratchpad.diff_apply")},
        // The legend's sample word, as it stands in every language.
        {QStringLiteral("sample"), QStringLiteral("abc")},
    };
}

void ScratchpadDiffSheet::attachDiffDocument(QQuickTextDocument* document)
{
    // A null wrapper becomes a null document, which the other overload ignores.
    attachDiffDocument(document ? document->textDocument() : nullptr);
}

void ScratchpadDiffSheet::attachDiffDocument(QTextDocument* document)
{
    if (document)
        InlineDiffView::write(*document, m_segments);
}

} // namespace quorvane
