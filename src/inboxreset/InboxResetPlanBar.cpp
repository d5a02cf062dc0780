/*
 * Turns the plan's counts and the number of kept messages into the bar's wording, and republishes
 * it as one map when the view model signals a change. The text functions hold no state, so the
 * same counts give the same bar. The presenter caches the last texts and map, and refresh()
 * compares against them to drop signals that change nothing visible. review() only asks the view
 * model to open the review; the bar's own reviewing flag is read back from the model in refresh().
 */
#include "inboxreset/InboxResetPlanBar.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetViewModel.h"

namespace quorvane {

QString inboxResetPlanBarTitle(const InboxResetPlanCounts& counts, qint64 keepCount)
{
    // Staged changes win over keeps: with 3 staged and 2 kept the title counts the 3, and the
    // keeps appear only in the detail.
    if (counts.total() >= 1)
        return trCount("inbox_reset.plan.staged", counts.total());
    if (keepCount == 0)
        return quorvane::tr("inbox_reset.plan.no_changes");
    return trFormat("inbox_reset.reviewed.summary", keepCount);
}

QString inboxResetPlanBarDetail(const InboxResetPlanCounts& counts, qint64 keepCount)
{
    const QString breakdown = counts.total() >= 1 ? planBreakdown(counts) : QString();
    if (keepCount == 0)
        return breakdown;
    const QString keeps = trFormat("inbox_reset.reviewed.keep_count", keepCount);
    // The dot separates two non-empty halves; with 0 staged and 2 kept the keep text stands alone.
    return breakdown.isEmpty() ? keeps : breakdown + QStringLiteral(" \u00B7 ") + keeps;
}

InboxResetPlanBarTexts inboxResetPlanBar(const InboxResetPlanCounts& counts, qint64 keepCount, bool opening)
{
    const qint64 total = counts.total();
    InboxResetPlanBarTexts texts;
    texts.title = inboxResetPlanBarTitle(counts, keepCount);
    texts.showsDetail = total > 0 || keepCount > 0;
    texts.detail = texts.showsDetail ? inboxResetPlanBarDetail(counts, keepCount) : QString();
    texts.reviewLabel = trCount("inbox_reset.plan.review", total);
    // A plan of keeps alone has a total of 0, so it shows a detail but cannot be reviewed.
    texts.reviewEnabled = total > 0 && !opening;
    return texts;
}

InboxResetPlanBarPresenter::InboxResetPlanBarPresenter(InboxResetViewModel& model, QObject* parent)
    : QObject(parent)
    , m_model(&model)
{
    // The signals must share one signature, or the braced list would not deduce a single pointer
    // type.
    for (auto signal : {&InboxResetViewModel::actionsChanged, &InboxResetViewModel::reviewedKeepIDsChanged,
                        &InboxResetViewModel::openingMessageIDChanged, &InboxResetViewModel::snapshotChanged,
                        &InboxResetViewModel::isReviewingPlanChanged})
        connect(&model, signal, this, &InboxResetPlanBarPresenter::refresh);
    refresh();
}

void InboxResetPlanBarPresenter::review()
{
    // Asked again at the press, since the button's state dates from the last refresh and does not
    // include canApplyPlan().
    if (m_model && m_model->canApplyPlan())
        m_model->setReviewingPlan(true);
}

void InboxResetPlanBarPresenter::refresh()
{
    if (!m_model)
        return;
    InboxResetPlanBarTexts texts =
        inboxResetPlanBar(m_model->planCounts(), m_model->reviewedKeepIDs().size(), m_model->isOpeningMessage());
    const bool reviewing = m_model->isReviewingPlan();
    // The reviewing flag lives only in the map, so equal texts are not enough to skip; the empty
    // check lets the first fill through.
    if (texts == m_texts && !m_bar.isEmpty() && m_bar.value(QStringLiteral("reviewing")).toBool() == reviewing)
        return;
    m_texts = std::move(texts);
    m_bar = {{QStringLiteral("title"), m_texts.title},
             {QStringLiteral("detail"), m_texts.detail},
             {QStringLiteral("showsDetail"), m_texts.showsDetail},
             {QStringLiteral("reviewLabel"), m_texts.reviewLabel},
             {QStringLiteral("reviewEnabled"), m_texts.reviewEnabled},
             {QStringLiteral("reviewHelp"), quorvane::tr("inbox_reset.plan.review_help")},
             // While the review is open its own Return applies: the bar's stands aside.
             {QStringLiteral("reviewing"), reviewing}};
    Q_EMIT changed();
}

} // namespace quorvane
