#pragma once

// The decisions of the Inbox Reset screens as plain functions of the published state, so that
// QML holds only layout and bindings and every rule is tested here.

#include "inboxreset/InboxResetPlan.h"
#include "inboxreset/InboxResetViewModel.h"
#include "records/ActivityRecord.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

enum class InboxCleanupMode { cleanNow, keepClean, reviewFiltered };
enum class InboxResetListFilter { all, staged, kept, unreviewed };

// The mode of an exact (case-sensitive) name; nothing for any other text.
std::optional<InboxCleanupMode> cleanupModeFromName(const QString& name);
QString cleanupModeName(InboxCleanupMode mode);
QString cleanupModeTitle(InboxCleanupMode mode);
QString listFilterTitle(InboxResetListFilter filter);

// "2 to archive · 1 to mark read"; empty when nothing is staged. Archive counts both archive
// actions.
QString planBreakdown(const InboxResetPlanCounts& counts);

// How an action is shown: its title, symbol and tint ("secondary", "accent", "orange", "red").
QString inboxResetActionTitle(InboxResetAction action);
QString inboxResetActionSymbol(InboxResetAction action);
QString inboxResetActionTint(InboxResetAction action);
QString cleanupHistoryStatus(QuorvaneActivityStatus status);
QString cleanupHistorySymbol(QuorvaneActivityStatus status);

// What the root view reads of the view model, gathered once per decision.
struct InboxResetScreenState {
    using Phase = InboxResetViewModel::Phase;
    Phase phase = Phase::start;
    std::optional<QString> errorMessage;
    bool hasDamagedRecoveryJournal = false;
    bool hasSnapshot = false;
    QString scopeTitle;
    qint64 omittedCount = 0;
    qint64 messageCount = 0;
    qint64 planTotal = 0;
    bool isRecoveryFlow = false;
    bool hasRecoveryReceipt = false;
    bool hasUnresolvedReceipt = false;
    bool hasUncertainReceipt = false;
    bool hasUndoResult = false;
    bool hasApplyResult = false;

    static InboxResetScreenState of(const InboxResetViewModel& model);
};

// The text announced on entering the state's phase.
QString inboxResetAnnouncement(const InboxResetScreenState& state);
QString inboxResetSubtitle(const InboxResetScreenState& state);
// The error strip; the corrupt-journal text is left to the damaged-journal card.
bool inboxResetShowsErrorStrip(const InboxResetScreenState& state);
// The header's rescan: on results and on a settled receipt of a normal run.
bool inboxResetShowsRescan(const InboxResetScreenState& state);
// Whether rescan must ask first. A plan already applied stays staged on the receipt, yet there
// is nothing left to discard: only the results phase asks.
bool inboxResetRescanAsks(const InboxResetScreenState& state);
// The name of the page the content switch shows.
QString inboxResetContentPage(InboxResetViewModel::Phase phase);

struct InboxResetSelectionCard {
    enum class Extra { none, openMail, requestAccess };
    QString symbol;
    QString tint;    // "green", "brand" (the brand purple)
    QString outline; // "green", "orange", "neutral"
    QString title;
    QString reason;  // the unavailable reason, shown in orange; empty otherwise
    QString body;
    Extra extra = Extra::none;
    bool operator==(const InboxResetSelectionCard&) const = default;
};
InboxResetSelectionCard inboxResetSelectionCard(InboxResetViewModel::MailboxSelection selection,
                                                const QString& mailboxTitle, const QString& unavailableReason,
                                                bool mailHostRunning, bool mailAutomation);

struct InboxResetProgressScreen {
    QString title;
    QString body;
    bool cancellable = false;
    bool stoppable = false;
    QString progressLine; // empty while the total is unknown
    QString stopTitle;
    bool stopEnabled = false;
};
// Nothing for a phase without a progress screen.
std::optional<InboxResetProgressScreen> inboxResetProgressScreen(InboxResetViewModel::Phase phase, qint64 completed,
                                                                 qint64 total, bool stopRequested);

struct InboxResetEmptyTexts {
    QString title;
    QString body;
};
InboxResetEmptyTexts inboxResetEmptyTexts(bool hasSnapshot, qint64 omittedCount);

// Fitting the window to the usable part of a screen.
struct InboxResetWindowFit {
    QSize minimum;
    QSize maximum;
    QRect frame;
    bool operator==(const InboxResetWindowFit&) const = default;
};
struct InboxResetFitInput {
    std::optional<QRect> panelScreen;  // the available geometry of the floating panel's screen
    std::optional<QRect> windowScreen; // of the window's own screen
    std::optional<QRect> primaryScreen;
    std::optional<QRect> firstScreen;
    QRect frame; // the window's current frame
    bool resetToPreferredSize = false;
    bool ensurePreferredHeight = false;
};
inline constexpr int inboxResetScreenMargin = 24;
inline constexpr QSize inboxResetPreferredFrame{1020, 820};
inline constexpr QSize inboxResetMinimumFrame{820, 600};
inline constexpr QSize inboxResetContentSize{1020, 790};
// Nothing when no screen is known or the usable area is empty: nothing changes then.
std::optional<InboxResetWindowFit> fitInboxResetWindow(const InboxResetFitInput& input);

} // namespace quorvane
