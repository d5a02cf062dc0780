/*
 * Turns Inbox Reset state into what the views show: page names, titles, symbols, tints, button
 * choices, spoken announcements and a window frame. InboxResetScreenState::of copies the view
 * model into a plain value, and the announcement, subtitle, error strip and rescan functions
 * decide from that copy alone, so they can be run without a live model. The remaining functions
 * work straight from the enums, counts or rectangles passed in. Nothing here is kept between
 * calls, so the caller has to ask again after each model change. Enum names and page names are
 * fixed identifiers, while titles and bodies go through translation keys.
 */
#include "inboxreset/InboxResetScreens.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetTexts.h"
#include "records/ActivityHistoryViewModel.h"

#include <algorithm>

namespace quorvane {

// Inverse of cleanupModeName, found by naming each listed mode and comparing. The match is exact
// and case sensitive, so "keepClean" is found but "keepclean" is not. A mode added to the enum has
// to be added to this list too, or its own name will not be recognised.
std::optional<InboxCleanupMode> cleanupModeFromName(const QString& name)
{
    for (const InboxCleanupMode mode : {InboxCleanupMode::cleanNow, InboxCleanupMode::keepClean,
                                        InboxCleanupMode::reviewFiltered})
        if (cleanupModeName(mode) == name)
            return mode;
    // Unknown and empty names end here, which leaves the caller to choose what happens instead of
    // falling back to some mode.
    return std::nullopt;
}

QString cleanupModeName(InboxCleanupMode mode)
{
    switch (mode) {
    case InboxCleanupMode::cleanNow:
        return QStringLiteral("cleanNow");
    case InboxCleanupMode::keepClean:
        return QStringLiteral("keepClean");
    case InboxCleanupMode::reviewFiltered:
        return QStringLiteral("reviewFiltered");
    }
    // Reached only with a value outside the enum. The switch has no default label, so a compiler
    // can warn when a new mode has no case; the other switches in this style work the same way.
    return {};
}

QString cleanupModeTitle(InboxCleanupMode mode)
{
    switch (mode) {
    case InboxCleanupMode::cleanNow:
        return quorvane::tr("inbox_cleanup.mode.cleanNow");
    case InboxCleanupMode::keepClean:
        return quorvane::tr("inbox_cleanup.mode.keepClean");
    case InboxCleanupMode::reviewFiltered:
        return quorvane::tr("inbox_cleanup.mode.reviewFiltered");
    }
    return {};
}

QString listFilterTitle(InboxResetListFilter filter)
{
    switch (filter) {
    case InboxResetListFilter::all:
        return quorvane::tr("inbox_reset.filter.all");
    case InboxResetListFilter::staged:
        return quorvane::tr("inbox_reset.filter.staged");
    case InboxResetListFilter::kept:
        return quorvane::tr("inbox_reset.filter.kept");
    case InboxResetListFilter::unreviewed:
        return quorvane::tr("inbox_reset.filter.unreviewed");
    }
    return {};
}

// Joins the non-zero counts with a middle dot, in the fixed order archive, mark read, junk, trash.
// With archive 2, archiveAndMarkRead 1, markRead 0, junk 0 and trash 4 it gives two parts, one for
// 3 and one for 4. When all of these are zero the result is an empty string.
QString planBreakdown(const InboxResetPlanCounts& counts)
{
    QStringList parts;
    const auto add = [&parts](qint64 count, const char* key) {
        if (count > 0)
            parts.append(trFormat(key, count));
    };
    // Messages that are archived and marked read count once, under archive; the mark-read part
    // below covers only those that are marked read without being archived.
    add(counts.archive + counts.archiveAndMarkRead, "inbox_reset.plan.breakdown_archive");
    add(counts.markRead, "inbox_reset.plan.breakdown_mark_read");
    add(counts.junk, "inbox_reset.plan.breakdown_junk");
    add(counts.trash, "inbox_reset.plan.breakdown_trash");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString inboxResetActionTitle(InboxResetAction action)
{
    switch (action) {
    case InboxResetAction::keep:
        return quorvane::tr("inbox_reset.action.keep");
    case InboxResetAction::archive:
        return quorvane::tr("inbox_reset.action.archive");
    case InboxResetAction::archiveAndMarkRead:
        return quorvane::tr("inbox_reset.action.archive_read");
    case InboxResetAction::markRead:
        return quorvane::tr("inbox_reset.action.mark_read");
    case InboxResetAction::junk:
        return quorvane::tr("inbox_reset.action.junk");
    case InboxResetAction::trash:
        return quorvane::tr("inbox_reset.action.trash");
    }
    return {};
}

QString inboxResetActionSymbol(InboxResetAction action)
{
    switch (action) {
    case InboxResetAction::keep:
        return QStringLiteral("hand.raised");
    case InboxResetAction::archive:
        return QStringLiteral("archivebox");
    case InboxResetAction::archiveAndMarkRead:
        return QStringLiteral("archivebox.fill");
    case InboxResetAction::markRead:
        return QStringLiteral("envelope.open");
    case InboxResetAction::junk:
        return QStringLiteral("exclamationmark.octagon");
    case InboxResetAction::trash:
        return QStringLiteral("trash");
    }
    return {};
}

// Only keep, junk and trash have a tint of their own. Because of the default label, a newly added
// action silently gets the accent colour here, while the title and symbol functions would return
// an empty string for it.
QString inboxResetActionTint(InboxResetAction action)
{
    switch (action) {
    case InboxResetAction::keep:
        return QStringLiteral("secondary");
    case InboxResetAction::junk:
        return QStringLiteral("orange");
    case InboxResetAction::trash:
        return QStringLiteral("red");
    default:
        return QStringLiteral("accent");
    }
}

QString cleanupHistoryStatus(QuorvaneActivityStatus status)
{
    // The activity page's own chip texts: the same "activity.status." keys.
    return ActivityHistoryViewModel::statusLabel(status);
}

QString cleanupHistorySymbol(QuorvaneActivityStatus status)
{
    switch (status) {
    case QuorvaneActivityStatus::proposed:
        return QStringLiteral("lightbulb.fill");
    case QuorvaneActivityStatus::working:
        return QStringLiteral("hourglass");
    case QuorvaneActivityStatus::succeeded:
        return QStringLiteral("checkmark.circle.fill");
    case QuorvaneActivityStatus::partiallySucceeded:
        return QStringLiteral("exclamationmark.triangle.fill");
    case QuorvaneActivityStatus::failed:
        return QStringLiteral("xmark.octagon.fill");
    case QuorvaneActivityStatus::undone:
        return QStringLiteral("arrow.uturn.backward.circle.fill");
    case QuorvaneActivityStatus::dismissed:
        return QStringLiteral("minus.circle.fill");
    }
    return {};
}

// Reads everything in one go, so the functions that take the state see one consistent moment.
// Later model changes do not reach a state already made.
InboxResetScreenState InboxResetScreenState::of(const InboxResetViewModel& model)
{
    InboxResetScreenState state;
    state.phase = model.phase();
    state.errorMessage = model.errorMessage();
    state.hasDamagedRecoveryJournal = model.hasDamagedRecoveryJournal();
    // Without a snapshot the scope title and both counts keep their defaults, so readers test
    // hasSnapshot before relying on them.
    if (const auto& snapshot = model.snapshot()) {
        state.hasSnapshot = true;
        state.scopeTitle = snapshot->scopeTitle;
        state.omittedCount = snapshot->omittedCount;
        state.messageCount = snapshot->messages.size();
    }
    state.planTotal = model.planCounts().total();
    state.isRecoveryFlow = model.isRecoveryFlow();
    state.hasRecoveryReceipt = model.hasRecoveryReceipt();
    state.hasUnresolvedReceipt = model.hasUnresolvedReceipt();
    state.hasUncertainReceipt = model.hasUncertainReceipt();
    state.hasUndoResult = model.hasUndoResult();
    state.hasApplyResult = model.hasApplyResult();
    return state;
}

// Gives one sentence per phase for the screen's announcer. Phases that share the progress page
// still get different texts, so moving from applying to verifying is heard even though the page
// stays the same.
QString inboxResetAnnouncement(const InboxResetScreenState& state)
{
    using Phase = InboxResetViewModel::Phase;
    switch (state.phase) {
    case Phase::start:
        return quorvane::tr("inbox_reset.start.title");
    case Phase::scanning:
        return quorvane::tr("inbox_reset.scan.title");
    case Phase::empty:
        // Uses the same condition as inboxResetEmptyTexts, so the spoken title matches the one on
        // the page. The two have to change together.
        return quorvane::tr(state.hasSnapshot && state.omittedCount > 0 ? "inbox_reset.empty.unsafe_title"
                                                                        : "inbox_reset.empty.title");
    case Phase::results:
        // A plan takes precedence over the size of the list: with 40 messages and 3 planned
        // actions the count spoken is 3, and with nothing planned it is 40.
        if (state.planTotal >= 1)
            return trCount("inbox_reset.plan.staged", state.planTotal);
        return trCount("inbox_reset.message_count", state.messageCount);
    case Phase::applying:
        return quorvane::tr("inbox_reset.apply.title");
    case Phase::verifying:
        return quorvane::tr("inbox_reset.verify.title");
    case Phase::receipt:
        // The order matters: a recovery receipt is announced before an undo result, so an
        // uncertain recovery is still reported as pending when an undo result is present as well.
        if (state.isRecoveryFlow && state.hasRecoveryReceipt)
            return quorvane::tr(state.hasUncertainReceipt ? "inbox_reset.error.pending_recovery"
                                                          : "inbox_reset.receipt.title");
        if (state.hasUndoResult)
            return quorvane::tr("inbox_reset.undo.complete_title");
        // The screen object puts the apply receipt's own title in its place.
        return quorvane::tr("inbox_reset.receipt.title");
    case Phase::undoing:
        return quorvane::tr("inbox_reset.undo.title");
    }
    return {};
}

QString inboxResetSubtitle(const InboxResetScreenState& state)
{
    // An empty scope title counts as none, so the subtitle line is never blank on account of a
    // snapshot without a title.
    if (state.hasSnapshot && !state.scopeTitle.isEmpty())
        return state.scopeTitle;
    return quorvane::tr("inbox_reset.subtitle");
}

// Hides the strip for the corrupt-journal error while the damaged journal flag is set, since the
// screen reports that flag separately as its damaged card. Any other error still shows, even with
// a damaged journal.
bool inboxResetShowsErrorStrip(const InboxResetScreenState& state)
{
    if (!state.errorMessage)
        return false;
    // The error is recognised by its translated text, not by a code, so this works only while the
    // model builds its message from the same key.
    return !(state.hasDamagedRecoveryJournal &&
             *state.errorMessage == quorvane::tr("inbox_reset.error.recovery_journal_corrupt"));
}

// Results always offer a rescan. A receipt does so only outside the recovery flow and once no
// receipt is unresolved; the start, empty and progress pages never do.
bool inboxResetShowsRescan(const InboxResetScreenState& state)
{
    using Phase = InboxResetViewModel::Phase;
    return state.phase == Phase::results ||
           (state.phase == Phase::receipt && !state.isRecoveryFlow && !state.hasUnresolvedReceipt);
}

// True when a rescan from the results would meet at least one planned action. A receipt can offer
// a rescan too, but gets false here.
bool inboxResetRescanAsks(const InboxResetScreenState& state)
{
    return state.phase == InboxResetViewModel::Phase::results && state.planTotal >= 1;
}

// The four phases mapped to "progress" are exactly those for which inboxResetProgressScreen
// returns a value. A new working phase needs a case in both, or the progress page would open with
// nothing to show.
QString inboxResetContentPage(InboxResetViewModel::Phase phase)
{
    using Phase = InboxResetViewModel::Phase;
    switch (phase) {
    case Phase::start:
        return QStringLiteral("start");
    case Phase::scanning:
    case Phase::applying:
    case Phase::verifying:
    case Phase::undoing:
        return QStringLiteral("progress");
    case Phase::empty:
        return QStringLiteral("empty");
    case Phase::results:
        return QStringLiteral("results");
    case Phase::receipt:
        return QStringLiteral("receipt");
    }
    return {};
}

// Builds the card for the mailbox selection on the start page. A ready selection is complete by
// itself; the other two share a symbol and tint and may carry one extra button.
InboxResetSelectionCard inboxResetSelectionCard(InboxResetViewModel::MailboxSelection selection,
                                                const QString& mailboxTitle, const QString& unavailableReason,
                                                bool mailHostRunning, bool mailAutomation)
{
    using Selection = InboxResetViewModel::MailboxSelection;
    using Extra = InboxResetSelectionCard::Extra;
    InboxResetSelectionCard card;
    card.body = quorvane::tr("inbox_reset.start.current_view_body");
    switch (selection) {
    case Selection::ready:
        card.symbol = QStringLiteral("checkmark.circle.fill");
        card.tint = card.outline = QStringLiteral("green");
        card.title = trFormat("inbox_reset.selection.ready", mailboxTitle);
        // Returns early so that a ready card gets neither a reason nor an extra button, whatever
        // the two mail flags say.
        return card;
    case Selection::unavailable:
        card.outline = QStringLiteral("orange");
        card.title = quorvane::tr("inbox_reset.start.current_view_title");
        card.reason = unavailableReason;
        break;
    case Selection::checking:
        card.outline = QStringLiteral("neutral");
        card.title = quorvane::tr("inbox_reset.selection.checking");
        break;
    }
    card.symbol = QStringLiteral("sidebar.left");
    card.tint = QStringLiteral("brand");
    // Only one extra is offered, and a mail host that is not running comes first. With both flags
    // false the card offers openMail; once the host runs without automation it offers
    // requestAccess, and with both true it offers none.
    if (!mailHostRunning)
        card.extra = Extra::openMail;
    else if (!mailAutomation)
        card.extra = Extra::requestAccess;
    return card;
}

// Returns nothing for phases without running work. The braced values are assigned by position, so
// reordering the fields of InboxResetProgressScreen could swap the two flags without an error.
std::optional<InboxResetProgressScreen> inboxResetProgressScreen(InboxResetViewModel::Phase phase, qint64 completed,
                                                                 qint64 total, bool stopRequested)
{
    using Phase = InboxResetViewModel::Phase;
    InboxResetProgressScreen screen;
    switch (phase) {
    case Phase::scanning:
        screen = {quorvane::tr("inbox_reset.scan.title"), quorvane::tr("inbox_reset.scan.body"), true, false};
        break;
    case Phase::applying:
        screen = {quorvane::tr("inbox_reset.apply.title"), quorvane::tr("inbox_reset.apply.body"), false, true};
        break;
    case Phase::verifying:
        screen = {quorvane::tr("inbox_reset.verify.title"), quorvane::tr("inbox_reset.verify.body"), false, false};
        break;
    case Phase::undoing:
        screen = {quorvane::tr("inbox_reset.undo.title"), quorvane::tr("inbox_reset.undo.body"), false, true};
        break;
    default:
        return std::nullopt;
    }
    if (screen.stoppable) {
        // With a total of zero the progress line is left unset, so no "0 of 0" appears before the
        // amount of work is known.
        if (total > 0)
            screen.progressLine = trFormat("inbox_reset.operation.progress", completed, total);
        screen.stopTitle = quorvane::tr(stopRequested ? "inbox_reset.operation.stopping" : "inbox_reset.operation.stop");
        // After a stop request the button stays visible but disabled with its stopping text, so
        // the request cannot be repeated while the work winds down.
        screen.stopEnabled = !stopRequested;
    }
    return screen;
}

InboxResetEmptyTexts inboxResetEmptyTexts(bool hasSnapshot, qint64 omittedCount)
{
    if (hasSnapshot && omittedCount > 0)
        return {quorvane::tr("inbox_reset.empty.unsafe_title"), trCount("inbox_reset.empty.unsafe_body", omittedCount)};
    return {quorvane::tr("inbox_reset.empty.title"), quorvane::tr("inbox_reset.empty.body")};
}

// Picks a screen, shrinks it by the margin and fits the window inside, returning the minimum size,
// the largest size and the frame. It returns nothing when no screen is known or when the margin
// leaves no room.
std::optional<InboxResetWindowFit> fitInboxResetWindow(const InboxResetFitInput& input)
{
    // A reset prefers the panel's screen, while an ordinary fit keeps the window on its own; each
    // falls back to the other, then to the primary and first screens. Only the first screen
    // present is tried, so one that is too small ends the fit instead of passing on to the next.
    const std::optional<QRect> order[] = {
        input.resetToPreferredSize ? input.panelScreen : input.windowScreen,
        input.resetToPreferredSize ? input.windowScreen : input.panelScreen,
        input.primaryScreen,
        input.firstScreen,
    };
    const auto chosen = std::find_if(std::begin(order), std::end(order), [](const auto& s) { return s.has_value(); });
    if (chosen == std::end(order))
        return std::nullopt;
    const int m = inboxResetScreenMargin;
    const QRect usable = chosen->value().adjusted(m, m, -m, -m);
    if (usable.width() <= 0 || usable.height() <= 0)
        return std::nullopt;
    // Capped to the usable area so that the minimum can never exceed the largest size, even on a
    // screen smaller than the normal minimum frame.
    const QSize minimum(std::min(usable.width(), inboxResetMinimumFrame.width()),
                        std::min(usable.height(), inboxResetMinimumFrame.height()));
    QSize desired = input.frame.size();
    if (input.resetToPreferredSize)
        desired = inboxResetPreferredFrame;
    else if (input.ensurePreferredHeight)
        desired.setHeight(std::max(desired.height(), inboxResetPreferredFrame.height()));
    // Growing to the minimum comes before cutting to the usable area. As the minimum already fits,
    // the result lies between the two in both directions.
    const QSize size = desired.expandedTo(minimum).boundedTo(usable.size());
    QPoint origin;
    if (input.resetToPreferredSize) {
        origin = QPoint(usable.x() + (usable.width() - size.width()) / 2, usable.y() + (usable.height() - size.height()) / 2);
    } else {
        // Moves the window only as far as needed. With usable x 10, usable width 980 and window
        // width 700, the largest x is 290: a frame at 500 moves to 290, one at -50 moves to 10,
        // and one at 100 stays. The edge is computed as x plus width because QRect::right() is one
        // less.
        origin = QPoint(std::min(usable.x() + usable.width() - size.width(), std::max(input.frame.x(), usable.x())),
                        std::min(usable.y() + usable.height() - size.height(), std::max(input.frame.y(), usable.y())));
    }
    return InboxResetWindowFit{minimum, usable.size(), QRect(origin, size)};
}

} // namespace quorvane
