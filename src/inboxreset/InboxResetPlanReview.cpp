/*
 * Builds the contents of the review sheet from the staged decisions and hands them to QML as one
 * map, then passes cancel and apply back to the view model. The pure function
 * inboxResetPlanReview() makes the tiles, rows and apply label; the presenter's refresh() calls it
 * with live data while the review is open and with empty data once it closes. The presenter
 * remembers whether the closed sheet is already built and whether the last sheet allowed applying,
 * and apply() relies on the latter.
 */
#include "inboxreset/InboxResetPlanReview.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetReceiptScreens.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetSenderGroups.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetViewModel.h"

#include <QLocale>

#include <algorithm>

namespace quorvane {

InboxResetPlanReviewSheet inboxResetPlanReview(const QList<InboxResetDecision>& decisions,
                                               const InboxResetPlanCounts& counts,
                                               const InboxResetLocatorSet& automaticSelectionIDs, bool isApplyDisabled)
{
    InboxResetPlanReviewSheet sheet;
    // Tiles come from the counts, not from the decisions, and stay in place at zero, so the view
    // gets five even for an empty plan.
    sheet.tiles = {{inboxResetActionTitle(InboxResetAction::archive), counts.archive},
                   {inboxResetActionTitle(InboxResetAction::archiveAndMarkRead), counts.archiveAndMarkRead},
                   {inboxResetActionTitle(InboxResetAction::markRead), counts.markRead},
                   {inboxResetActionTitle(InboxResetAction::junk), counts.junk},
                   {inboxResetActionTitle(InboxResetAction::trash), counts.trash}};
    for (const InboxResetDecision& decision : decisions) {
        // A kept message changes nothing, so the list can be shorter than the decisions passed in.
        if (decision.action == InboxResetAction::keep)
            continue;
        const InboxResetMessageLocator id = decision.message.id();
        sheet.rows.append({id, inboxResetActionSymbol(decision.action), inboxResetDisplaySubject(decision.message),
                           inboxResetDisplaySender(decision.message), automaticSelectionIDs.contains(id),
                           inboxResetActionTitle(decision.action), inboxResetActionTint(decision.action)});
    }
    // The number the user agrees to is the plan's own total, whatever the list shows.
    sheet.applyLabel = trCount("inbox_reset.plan.apply", counts.total());
    // Decided by the caller's flag alone; the counts are not consulted here.
    sheet.applyEnabled = !isApplyDisabled;
    return sheet;
}

QSize inboxResetPlanSheetSize(const QSize& available)
{
    // Takes the ideal size when it fits, else the space there is, but not less than the minimum.
    // For the width, 1000 gives 620, 550 stays 550, and 400 is raised to 480, wider than the space
    // offered.
    const auto fit = [](int space, int minimum, int ideal, int maximum) {
        return std::clamp(std::min(space, ideal), minimum, maximum);
    };
    return {fit(available.width(), 480, 620, 680), fit(available.height(), 360, 520, 590)};
}

InboxResetPlanReviewPresenter::InboxResetPlanReviewPresenter(InboxResetViewModel& model, QObject* parent)
    : QObject(parent)
    , m_model(&model)
{
    // The order matters: the sheet is rebuilt before reviewingChanged goes out, so a view that
    // opens on that signal finds the rows already filled.
    connect(&model, &InboxResetViewModel::isReviewingPlanChanged, this, [this] {
        refresh();
        Q_EMIT reviewingChanged();
    });
    for (auto signal : {&InboxResetViewModel::actionsChanged, &InboxResetViewModel::automaticSelectionIDsChanged,
                        &InboxResetViewModel::canApplyPlanChanged})
        connect(&model, signal, this, &InboxResetPlanReviewPresenter::refresh);
    refresh();
}

bool InboxResetPlanReviewPresenter::reviewing() const
{
    // Read live from the model instead of cached; once the model is destroyed the QPointer is null
    // and this answers false.
    return m_model && m_model->isReviewingPlan();
}

void InboxResetPlanReviewPresenter::cancel()
{
    if (m_model)
        m_model->setReviewingPlan(false);
}

void InboxResetPlanReviewPresenter::apply()
{
    // Two checks: the flag ties the press to the sheet last shown and is false for a closed one,
    // while canApplyPlan() catches a model that has changed since.
    if (m_model && m_applyEnabled && m_model->canApplyPlan())
        m_model->applyPlan();
}

void InboxResetPlanReviewPresenter::refresh()
{
    // The list is built only while the sheet shows: staging on the results screen costs nothing
    // here.
    if (!m_model)
        return;
    const bool reviewing = m_model->isReviewingPlan();
    // The flag starts false, so the constructor's call builds the empty sheet once. Further
    // signals while closed return here; opening clears the flag, and the next close builds the
    // empty sheet once more, dropping the old rows.
    if (!reviewing && m_builtClosed)
        return;
    m_builtClosed = !reviewing;
    const InboxResetPlanReviewSheet sheet =
        reviewing
            ? inboxResetPlanReview(m_model->stagedDecisions(), m_model->planCounts(), m_model->automaticSelectionIDs(),
                                   !m_model->canApplyPlan())
            : inboxResetPlanReview({}, {}, {}, true);
    QVariantList tiles;
    // The count goes out as text formatted for the user's locale, so the view must not do
    // arithmetic on it.
    for (const InboxResetPlanTile& tile : sheet.tiles)
        tiles.append(QVariantMap{{QStringLiteral("title"), tile.title}, {QStringLiteral("count"), QLocale().toString(tile.count)}});
    QVariantList rows;
    rows.reserve(sheet.rows.size());
    for (const InboxResetPlanReviewRow& row : sheet.rows)
        rows.append(QVariantMap{{QStringLiteral("symbol"), row.symbol},
                                {QStringLiteral("subject"), row.subject},
                                {QStringLiteral("sender"), row.sender},
                                {QStringLiteral("automatic"), row.automatic},
                                {QStringLiteral("actionTitle"), row.actionTitle},
                                {QStringLiteral("tint"), row.tint},
                                {QStringLiteral("tintColor"), inboxResetTintColor(row.tint)}});
    // Stored before sheetChanged so that apply() already agrees with the sheet when the view
    // reacts.
    m_applyEnabled = sheet.applyEnabled;
    m_sheet = {{QStringLiteral("tiles"), tiles},
               {QStringLiteral("rows"), rows},
               {QStringLiteral("applyLabel"), sheet.applyLabel},
               {QStringLiteral("applyEnabled"), sheet.applyEnabled},
               {QStringLiteral("title"), quorvane::tr("inbox_reset.plan.title")},
               {QStringLiteral("body"), quorvane::tr("inbox_reset.plan.body")},
               {QStringLiteral("listTitle"), quorvane::tr("inbox_reset.plan.list_title")},
               {QStringLiteral("automaticBadge"), quorvane::tr("inbox_reset.automatic.badge")},
               {QStringLiteral("note"), quorvane::tr("inbox_reset.plan.reversible_note")},
               {QStringLiteral("cancel"), quorvane::tr("common.cancel")}};
    Q_EMIT sheetChanged();
}

} // namespace quorvane
