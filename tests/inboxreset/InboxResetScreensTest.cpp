// The rules of the Inbox Reset screens, as tables over the published state.

#include "foundation/Localization.h"
#include "inboxreset/InboxResetReceiptPieces.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetSenderGroups.h"
#include "inboxreset/InboxResetTexts.h"
#include "inboxreset/InboxResetWindowController.h"
#include "shell/AlertPresenter.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

// Translations are installed before each test, because expected texts are mostly looked up by key
// through the same tr, trCount and trFormat calls as the code under test.
class InboxResetScreensTest : public ::testing::Test {
protected:
    void SetUp() override { installTranslations(); }
};

TEST_F(InboxResetScreensTest, CountTextsTakeTheSingularOrPluralFormOfTheirNumber)
{
    // The default locale is process-wide state, so it is saved here and put back in the last line
    // of the test. The checks between are EXPECT and not ASSERT: a failed ASSERT would return at
    // once and leave US English set for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(trCount("inbox_reset.message_count", 1), QStringLiteral("1 message"));
    // Zero takes the plural form in English, so the singular belongs to 1 alone.
    EXPECT_EQ(trCount("inbox_reset.message_count", 0), QStringLiteral("0 messages"));
    EXPECT_EQ(trCount("inbox_reset.message_count", 12345), QStringLiteral("12,345 messages")) << "digits grouped";
    EXPECT_EQ(trCount("inbox_reset.plan.apply", 1), QStringLiteral("Apply 1 change"));
    EXPECT_EQ(trCount("inbox_reset.scope.omitted", 1),
              QStringLiteral("1 message was left out because it could not be read safely."));
    // The first number chooses the form and the two after it fill the text. With 3, 1, 3 the form
    // is plural although one message is shown; choosing by the shown count would give "1 of 3
    // message".
    EXPECT_EQ(trCount("inbox_reset.sender.section_shown", 3, 1, 3), QStringLiteral("1 of 3 messages shown here"))
        << "the form follows the total, not the shown count";
    QLocale::setDefault(before);
}

// The five counts are positional. The first two are both archive counts and are added into one
// part; the third is mark read, the fourth junk and the fifth trash. Thus {1, 1, 0, 5, 0} reads as
// archive 2 and junk 5, and {2, 0, 1, 0, 4} as archive 2, mark read 1 and trash 4.
TEST_F(InboxResetScreensTest, PlanBreakdownJoinsTheNonZeroPartsInOrder)
{
    // The separator stands between parts only, so a single part has no dot and counts that are all
    // zero give an empty string.
    const QString dot = QStringLiteral(" \u00B7 ");
    struct Case {
        InboxResetPlanCounts counts;
        QString expected;
    };
    const Case cases[] = {
        {{}, QString()},
        {{0, 3, 0, 0, 0}, trFormat("inbox_reset.plan.breakdown_archive", 3)},
        {{2, 0, 1, 0, 4}, trFormat("inbox_reset.plan.breakdown_archive", 2) + dot +
                              trFormat("inbox_reset.plan.breakdown_mark_read", 1) + dot +
                              trFormat("inbox_reset.plan.breakdown_trash", 4)},
        {{1, 1, 0, 5, 0}, trFormat("inbox_reset.plan.breakdown_archive", 2) + dot +
                              trFormat("inbox_reset.plan.breakdown_junk", 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planBreakdown(c.counts), c.expected);
    // The table above compares two lookups, which would also agree if both gave back the bare key.
    // This check makes sure that a real text stands behind it.
    EXPECT_NE(trFormat("inbox_reset.plan.breakdown_archive", 3), QStringLiteral("inbox_reset.plan.breakdown_archive"))
        << "the key has an English text";
}

TEST_F(InboxResetScreensTest, HistoryStatusAndModeNames)
{
    // Each status is paired with its own key, so two statuses swapped in the mapping fail here. A
    // new status needs a row of its own, since nothing in the loop notices a missing one.
    const std::pair<QuorvaneActivityStatus, const char*> statuses[] = {
        {QuorvaneActivityStatus::proposed, "activity.status.proposed"},
        {QuorvaneActivityStatus::working, "activity.status.working"},
        {QuorvaneActivityStatus::succeeded, "activity.status.succeeded"},
        {QuorvaneActivityStatus::partiallySucceeded, "activity.status.partiallySucceeded"},
        {QuorvaneActivityStatus::failed, "activity.status.failed"},
        {QuorvaneActivityStatus::undone, "activity.status.undone"},
        {QuorvaneActivityStatus::dismissed, "activity.status.dismissed"},
    };
    for (const auto& [status, key] : statuses)
        EXPECT_EQ(cleanupHistoryStatus(status), quorvane::tr(key)) << key;

    // Names must match exactly, letter case included: "keepClean" gives a mode while "keepclean"
    // gives none. Unknown and empty names also give no value instead of falling back to a default
    // mode.
    EXPECT_EQ(cleanupModeFromName(QStringLiteral("keepClean")), InboxCleanupMode::keepClean);
    EXPECT_EQ(cleanupModeFromName(QStringLiteral("reviewFiltered")), InboxCleanupMode::reviewFiltered);
    for (const char* other : {"keepclean", "CleanNow", "", "all"})
        EXPECT_FALSE(cleanupModeFromName(QLatin1String(other))) << other;
}

TEST_F(InboxResetScreensTest, AnnouncementPerPhase)
{
    // Starts from a default state, sets the phase and lets the caller change just the fields that
    // matter. An expectation therefore depends on nothing but what its own line sets.
    const auto with = [](Phase phase, auto change) {
        InboxResetScreenState state;
        state.phase = phase;
        change(state);
        return inboxResetAnnouncement(state);
    };
    const auto none = [](InboxResetScreenState&) {};
    EXPECT_EQ(with(Phase::start, none), quorvane::tr("inbox_reset.start.title"));
    EXPECT_EQ(with(Phase::scanning, none), quorvane::tr("inbox_reset.scan.title"));
    EXPECT_EQ(with(Phase::applying, none), quorvane::tr("inbox_reset.apply.title"));
    EXPECT_EQ(with(Phase::verifying, none), quorvane::tr("inbox_reset.verify.title"));
    EXPECT_EQ(with(Phase::undoing, none), quorvane::tr("inbox_reset.undo.title"));
    // Empty: the unsafe title whenever the scan left messages out, even with no message listed.
    EXPECT_EQ(with(Phase::empty, none), quorvane::tr("inbox_reset.empty.title"));
    // A snapshot alone does not change the title; the count of omitted messages does, as the next
    // check shows with 2.
    EXPECT_EQ(with(Phase::empty, [](auto& s) { s.hasSnapshot = true; }), quorvane::tr("inbox_reset.empty.title"));
    EXPECT_EQ(with(Phase::empty, [](auto& s) { s.hasSnapshot = true, s.omittedCount = 2; }),
              quorvane::tr("inbox_reset.empty.unsafe_title"));
    // Results: staged changes, else the scanned messages, 0 included.
    EXPECT_EQ(with(Phase::results, [](auto& s) { s.planTotal = 3, s.messageCount = 40; }),
              trCount("inbox_reset.plan.staged", 3));
    // With no staged changes the title falls back to the message count, here 40. In the check
    // before, the same 40 messages lose to 3 staged changes.
    EXPECT_EQ(with(Phase::results, [](auto& s) { s.messageCount = 40; }), trCount("inbox_reset.message_count", 40));
    EXPECT_EQ(with(Phase::results, none), trCount("inbox_reset.message_count", 0));
    // Receipts.
    EXPECT_EQ(with(Phase::receipt, [](auto& s) { s.isRecoveryFlow = s.hasRecoveryReceipt = s.hasUncertainReceipt = true; }),
              quorvane::tr("inbox_reset.error.pending_recovery"));
    // Same recovery state as above without the uncertain receipt. Uncertainty is what turns the
    // title into the pending recovery text; a recovery flow by itself keeps the ordinary receipt
    // title.
    EXPECT_EQ(with(Phase::receipt, [](auto& s) { s.isRecoveryFlow = s.hasRecoveryReceipt = true; }),
              quorvane::tr("inbox_reset.receipt.title"));
    // An undo result outranks an apply result. Both are set here because the apply result can
    // still be present when the undo has finished, and the newer outcome must be announced.
    EXPECT_EQ(with(Phase::receipt, [](auto& s) { s.hasUndoResult = s.hasApplyResult = true; }),
              quorvane::tr("inbox_reset.undo.complete_title"));
    EXPECT_EQ(with(Phase::receipt, none), quorvane::tr("inbox_reset.receipt.title"));
}

TEST_F(InboxResetScreensTest, HeaderAndErrorStripRules)
{
    // Rescan is offered in results, and in a receipt when it is neither part of a recovery flow
    // nor unresolved. The question before a rescan belongs to results with staged changes: a plan
    // total of 2 asks there and 0 does not.
    struct Case {
        Phase phase;
        bool recoveryFlow, unresolved;
        qint64 planTotal;
        bool rescan, asks;
    };
    const Case cases[] = {
        {Phase::start, false, false, 0, false, false},
        {Phase::scanning, false, false, 0, false, false},
        {Phase::results, false, false, 0, true, false},
        {Phase::results, false, false, 2, true, true},
        // A settled receipt of a normal run rescans at once, though the applied plan stays staged.
        {Phase::receipt, false, false, 2, true, false},
        {Phase::receipt, true, false, 0, false, false},
        {Phase::receipt, false, true, 0, false, false},
        {Phase::empty, false, false, 0, false, false},
    };
    // Each row starts from a fresh state, so no flag leaks from one case into the next. The
    // streamed values name the failing row.
    for (const Case& c : cases) {
        InboxResetScreenState state;
        state.phase = c.phase;
        state.isRecoveryFlow = c.recoveryFlow;
        state.hasUnresolvedReceipt = c.unresolved;
        state.planTotal = c.planTotal;
        EXPECT_EQ(inboxResetShowsRescan(state), c.rescan) << int(c.phase) << c.recoveryFlow << c.unresolved;
        EXPECT_EQ(inboxResetRescanAsks(state), c.asks) << int(c.phase) << c.planTotal;
    }

    // The strip is hidden when there is no error, or when the journal is marked damaged and the
    // error is exactly this text. Both conditions are needed: the same text without the flag is
    // shown, and so is any other error with the flag.
    const QString corrupt = quorvane::tr("inbox_reset.error.recovery_journal_corrupt");
    struct Strip {
        std::optional<QString> error;
        bool damaged, shown;
    };
    // The last row adds one space to the text and expects the strip to appear, so the comparison
    // covers the whole string without trimming.
    const Strip strips[] = {
        {std::nullopt, false, false}, {corrupt, true, false}, {corrupt, false, true},
        {QStringLiteral("Moving failed"), true, true}, {corrupt + QStringLiteral(" "), true, true},
    };
    for (const Strip& s : strips) {
        InboxResetScreenState state;
        state.errorMessage = s.error;
        state.hasDamagedRecoveryJournal = s.damaged;
        EXPECT_EQ(inboxResetShowsErrorStrip(state), s.shown) << s.error.value_or(QString()).toStdString() << s.damaged;
    }

    // One state is built up step by step here, so order matters: the snapshot flag set in the
    // second step is still set when the scope title arrives. A snapshot without a scope title
    // keeps the general subtitle.
    InboxResetScreenState subtitle;
    EXPECT_EQ(inboxResetSubtitle(subtitle), quorvane::tr("inbox_reset.subtitle"));
    subtitle.hasSnapshot = true;
    EXPECT_EQ(inboxResetSubtitle(subtitle), quorvane::tr("inbox_reset.subtitle"));
    subtitle.scopeTitle = QStringLiteral("Inbox — Work");
    EXPECT_EQ(inboxResetSubtitle(subtitle), QStringLiteral("Inbox — Work"));
}

TEST_F(InboxResetScreensTest, SelectionCardByStateHostAndAutomation)
{
    using Extra = InboxResetSelectionCard::Extra;
    const QString reason = QStringLiteral("No mailbox is selected.");
    // The selection decides the outline, and the two flags decide the extra button. A ready
    // mailbox needs none. Otherwise openMail comes first while running is false, even with
    // automation granted; once running, requestAccess appears until automation is true, and then
    // no button is left.
    struct Case {
        Selection selection;
        bool running, automation;
        QString outline;
        Extra extra;
    };
    const Case cases[] = {
        {Selection::ready, false, false, QStringLiteral("green"), Extra::none},
        {Selection::checking, false, true, QStringLiteral("neutral"), Extra::openMail},
        {Selection::unavailable, false, false, QStringLiteral("orange"), Extra::openMail},
        {Selection::unavailable, true, false, QStringLiteral("orange"), Extra::requestAccess},
        {Selection::unavailable, true, true, QStringLiteral("orange"), Extra::none},
        {Selection::checking, true, false, QStringLiteral("neutral"), Extra::requestAccess},
    };
    for (const Case& c : cases) {
        // The reason is passed in every case, which lets the check below prove that the card
        // carries it for an unavailable mailbox and drops it in the other states.
        const InboxResetSelectionCard card =
            inboxResetSelectionCard(c.selection, QStringLiteral("Inbox"), reason, c.running, c.automation);
        EXPECT_EQ(card.outline, c.outline) << int(c.selection);
        EXPECT_EQ(card.extra, c.extra) << int(c.selection) << c.running << c.automation;
        EXPECT_EQ(card.reason, c.selection == Selection::unavailable ? reason : QString());
        EXPECT_EQ(card.symbol, c.selection == Selection::ready ? QStringLiteral("checkmark.circle.fill")
                                                               : QStringLiteral("sidebar.left"));
    }
    const InboxResetSelectionCard ready = inboxResetSelectionCard(Selection::ready, QStringLiteral("Inbox"), {}, true, true);
    EXPECT_EQ(ready.title, trFormat("inbox_reset.selection.ready", QStringLiteral("Inbox")));
    // The check above formats both sides the same way and would pass even if the mailbox name were
    // never filled in. This one requires the name to be in the title.
    EXPECT_TRUE(ready.title.contains(QStringLiteral("Inbox")));
}

TEST_F(InboxResetScreensTest, ProgressScreenPerPhaseWithLineAndStop)
{
    // A phase without a progress screen gives an empty optional. That is why the later checks
    // assert a value before they read through the pointer.
    EXPECT_FALSE(inboxResetProgressScreen(Phase::results, 0, 0, false));
    const auto scan = inboxResetProgressScreen(Phase::scanning, 0, 0, false);
    ASSERT_TRUE(scan);
    // Cancelling and stopping are separate abilities: scanning can be cancelled, applying and
    // undoing can be stopped, and verifying allows neither.
    EXPECT_TRUE(scan->cancellable);
    EXPECT_FALSE(scan->stoppable);
    // The counts 2 and 5 are passed on purpose: verifying shows no progress line even when usable
    // numbers are there.
    const auto verify = inboxResetProgressScreen(Phase::verifying, 2, 5, false);
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->cancellable || verify->stoppable);
    EXPECT_TRUE(verify->progressLine.isEmpty());

    // The progress line needs a total above zero, so 0 of 0 and 1 of -1 both give an empty line
    // while 3 of 10 gives a text. A stop request changes the button title and disables the button,
    // so it cannot be pressed twice, but leaves the line as it was.
    struct Case {
        Phase phase;
        qint64 completed, total;
        bool stopRequested;
        QString line, stopTitle;
        bool stopEnabled;
    };
    const Case cases[] = {
        {Phase::applying, 0, 0, false, QString(), quorvane::tr("inbox_reset.operation.stop"), true},
        {Phase::applying, 3, 10, false, trFormat("inbox_reset.operation.progress", 3, 10),
         quorvane::tr("inbox_reset.operation.stop"), true},
        {Phase::applying, 3, 10, true, trFormat("inbox_reset.operation.progress", 3, 10),
         quorvane::tr("inbox_reset.operation.stopping"), false},
        {Phase::undoing, 1, -1, true, QString(), quorvane::tr("inbox_reset.operation.stopping"), false},
    };
    for (const Case& c : cases) {
        const auto screen = inboxResetProgressScreen(c.phase, c.completed, c.total, c.stopRequested);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->stoppable);
        EXPECT_FALSE(screen->cancellable);
        EXPECT_EQ(screen->progressLine, c.line);
        EXPECT_EQ(screen->stopTitle, c.stopTitle);
        EXPECT_EQ(screen->stopEnabled, c.stopEnabled);
    }
}

TEST_F(InboxResetScreensTest, EmptyTexts)
{
    const InboxResetEmptyTexts plain = inboxResetEmptyTexts(true, 0);
    EXPECT_EQ(plain.title, quorvane::tr("inbox_reset.empty.title"));
    EXPECT_EQ(plain.body, quorvane::tr("inbox_reset.empty.body"));
    // Omitted messages change both title and body, and the body must name their number, here 4.
    const InboxResetEmptyTexts unsafe = inboxResetEmptyTexts(true, 4);
    EXPECT_EQ(unsafe.title, quorvane::tr("inbox_reset.empty.unsafe_title"));
    EXPECT_EQ(unsafe.body, trCount("inbox_reset.empty.unsafe_body", 4));
    EXPECT_TRUE(unsafe.body.contains(QLatin1Char('4')));
    // Without a snapshot the texts are the plain ones.
    const InboxResetEmptyTexts none = inboxResetEmptyTexts(false, 0);
    EXPECT_EQ(none.title, plain.title);
    EXPECT_EQ(none.body, plain.body);
}

TEST_F(InboxResetScreensTest, WindowFitsTheUsableArea)
{
    struct Case {
        const char* name;
        // The first four fields are candidate screens, then come the current window frame, the
        // reset flag and the shown-again flag. A reset takes the first screen ahead of the second;
        // otherwise the second wins, as the screen change case shows. The third is used before the
        // fourth when the first two are empty.
        InboxResetFitInput input;
        // The expected fit holds the minimum size, the maximum size and the frame, in that order.
        // The maximum is the usable area; the minimum is 820 × 600, cut down to the usable area
        // where that is smaller.
        std::optional<InboxResetWindowFit> expected;
    };
    // A margin of 24 is taken off every side, so this screen leaves 700 - 48 = 652 by 500 - 48 =
    // 452, starting at (24, 24).
    const QRect small(0, 0, 700, 500);
    const QRect large(0, 0, 2000, 1400);
    const QRect medium(100, 50, 1248, 948); // usable 1200 × 900 at (124, 74)
    // A reset ignores the old frame and centres 1020 × 820: on the large screen x is 24 + 466 =
    // 490 and y is 24 + 266 = 290. Showing again raises a height of 700 to 820 but leaves the
    // width of 900. A plain screen change does not raise to the preferred height: 500 × 300 grows
    // just to the minimum, and (10, 10) moves to (24, 24). A width of 48 leaves 0 after the
    // margins, so no fit is given.
    const Case cases[] = {
        {"small screen, reset: minimum and frame are the usable area, centred",
         {small, std::nullopt, std::nullopt, std::nullopt, QRect(0, 0, 100, 100), true, false},
         InboxResetWindowFit{QSize(652, 452), QSize(652, 452), QRect(24, 24, 652, 452)}},
        {"shown again: grows to the preferred height and keeps its origin",
         {std::nullopt, large, std::nullopt, std::nullopt, QRect(300, 200, 900, 700), false, true},
         InboxResetWindowFit{QSize(820, 600), QSize(1952, 1352), QRect(300, 200, 900, 820)}},
        {"shown again above the area: moved into it",
         {std::nullopt, large, std::nullopt, std::nullopt, QRect(300, -50, 900, 700), false, true},
         InboxResetWindowFit{QSize(820, 600), QSize(1952, 1352), QRect(300, 24, 900, 820)}},
        {"too large: shrinks to the usable area",
         {std::nullopt, medium, std::nullopt, std::nullopt, QRect(124, 74, 1400, 1000), false, true},
         InboxResetWindowFit{QSize(820, 600), QSize(1200, 900), QRect(124, 74, 1200, 900)}},
        {"reset prefers the panel's screen",
         {large, small, std::nullopt, std::nullopt, QRect(0, 0, 10, 10), true, false},
         InboxResetWindowFit{QSize(820, 600), QSize(1952, 1352), QRect(24 + (1952 - 1020) / 2, 24 + (1352 - 820) / 2, 1020, 820)}},
        {"a screen change keeps the size within the limits",
         {small, large, std::nullopt, std::nullopt, QRect(10, 10, 500, 300), false, false},
         InboxResetWindowFit{QSize(820, 600), QSize(1952, 1352), QRect(24, 24, 820, 600)}},
        {"no screen at all", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, QRect(0, 0, 900, 700), true, false},
         std::nullopt},
        {"a screen smaller than the margins",
         {QRect(0, 0, 48, 400), std::nullopt, std::nullopt, std::nullopt, QRect(0, 0, 900, 700), true, false},
         std::nullopt},
        {"the primary screen when nothing else is known",
         {std::nullopt, std::nullopt, small, large, QRect(0, 0, 100, 100), true, false},
         InboxResetWindowFit{QSize(652, 452), QSize(652, 452), QRect(24, 24, 652, 452)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitInboxResetWindow(c.input), c.expected) << c.name;
}

TEST_F(InboxResetScreensTest, CloseAlerts)
{
    // The first flag alone refuses the close. The second check sets it together with a receipt
    // that would otherwise raise an alert, and expects none, since refusal is tested first.
    EXPECT_TRUE(inboxResetCloseRefused({true, Phase::applying, false, false, 3}));
    EXPECT_FALSE(inboxResetCloseAlert({true, Phase::receipt, true, true, 3})) << "a refused close asks nothing";
    EXPECT_FALSE(inboxResetCloseAlert({false, Phase::results, false, false, 0}));
    // Staged changes raise the discard question in results but not in a receipt, where 5 of them
    // are still counted.
    EXPECT_FALSE(inboxResetCloseAlert({false, Phase::receipt, false, false, 5}));
    EXPECT_FALSE(inboxResetCloseAlert({false, Phase::start, false, false, 0}));

    // The third field marks a receipt that still needs attention and the fourth makes its outcome
    // uncertain. Both together give a warning; the third alone gives the milder informational
    // alert below.
    const auto uncertain = inboxResetCloseAlert({false, Phase::receipt, true, true, 0});
    ASSERT_TRUE(uncertain);
    EXPECT_EQ(uncertain->style, AlertSpec::Style::warning);
    EXPECT_EQ(uncertain->id, QStringLiteral("inbox_reset.close.verification_title"));
    // Button order is part of the rule, since a button is known by its position: keeping the
    // window open comes first and leaving comes second.
    EXPECT_EQ(uncertain->buttons, QStringList({quorvane::tr("inbox_reset.close.keep_open"),
                                               quorvane::tr("inbox_reset.close.review_later")}));
    const auto review = inboxResetCloseAlert({false, Phase::receipt, true, false, 0});
    ASSERT_TRUE(review);
    EXPECT_EQ(review->style, AlertSpec::Style::informational);
    EXPECT_EQ(review->id, QStringLiteral("inbox_reset.close.review_title"));

    const auto plan = inboxResetCloseAlert({false, Phase::results, false, false, 7});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->style, AlertSpec::Style::warning);
    EXPECT_EQ(plan->id, QStringLiteral("inbox_reset.plan.discard_title"));
    EXPECT_EQ(plan->informativeText, trCount("inbox_reset.plan.discard_body", 7));
    // value(1) gives an empty string when the list is too short, so a missing button fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(plan->buttons.value(1), quorvane::tr("inbox_reset.plan.discard_action"));
}


// Builds a message in one fixed account and mailbox. The date counts back from a fixed noon in
// UTC, so results do not depend on the day or time zone of the run. Ids must be unique within a
// test, because groupsOf finds messages by them.
InboxResetMessage from(qint64 id, const QString& name, const QString& address, int daysAgo = 0)
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("ACC");
    m.accountName = QStringLiteral("Work");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = id;
    m.rfcMessageID = QStringLiteral("m%1@x").arg(id);
    m.sender = name;
    m.senderAddress = address;
    m.dateSent = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC).addDays(-daysAgo);
    return m;
}

// The groups of `shown` (messages of `all`, found by library id) drawn from all of them.
QList<InboxResetSenderGroup> groupsOf(InboxResetLane lane, const QList<InboxResetMessage>& shown,
                                      const QList<InboxResetMessage>& all)
{
    // The senders are built from the whole snapshot, and groups then receives positions in it. The
    // grouping can thus tell the shown messages of a sender from all of that sender's messages.
    const InboxResetSenders senders(all, [](const InboxResetMessage& m) { return InboxResetViewModel::senderKey(m); });
    // Positions follow the order of the shown messages. A shown message that is not in the
    // snapshot adds no position and silently drops out, so tests must take theirs from it.
    QList<qsizetype> positions;
    for (const auto& m : shown)
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].libraryID == m.libraryID)
                positions.append(i);
    return senders.groups(lane, positions);
}

QStringList names(const QList<InboxResetSenderGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out.append(g.displayName);
    return out;
}

TEST_F(InboxResetScreensTest, SenderGroupsOrder)
{
    QList<InboxResetMessage> all;
    qint64 id = 0;
    // Ids run on across senders, and each further message of a sender is one day older than the
    // one before.
    const auto add = [&](const QString& name, const QString& address, int count) {
        for (int i = 0; i < count; ++i)
            all.append(from(++id, name, address, i));
    };
    add(QStringLiteral("beta"), QStringLiteral("beta@x.example"), 3);
    add(QStringLiteral("Alpha"), QStringLiteral("alpha@x.example"), 3);
    add(QStringLiteral("Item 10"), QStringLiteral("i10@x.example"), 1);
    add(QStringLiteral("Item 2"), QStringLiteral("i2@x.example"), 1);
    add(QStringLiteral("Four"), QStringLiteral("four@x.example"), 4);
    // Larger groups come first, so Four leads with 4 messages. Equal sizes are ordered by name,
    // with Alpha before beta at 3 each. Numbers in names compare by value, which puts Item 2
    // before Item 10 although it was added later and "1" sorts before "2".
    EXPECT_EQ(names(groupsOf(InboxResetLane::review, all, all)),
              QStringList({"Four", "Alpha", "beta", "Item 2", "Item 10"}));

    // The shown messages decide, not all of the sender's: 1 shown of 9 sorts after 2 shown.
    QList<InboxResetMessage> many;
    for (int i = 0; i < 9; ++i)
        many.append(from(100 + i, QStringLiteral("Many"), QStringLiteral("many@x.example"), i));
    // Both messages have the same date, which sets up the tie checked further down.
    const QList<InboxResetMessage> two = {from(200, QStringLiteral("Zed"), QStringLiteral("zed@x.example")),
                                          from(201, QStringLiteral("Zed"), QStringLiteral("zed@x.example"))};
    const QList<InboxResetMessage> snapshot = many + two;
    const auto groups = groupsOf(InboxResetLane::clear, {many[3], two[0], two[1]}, snapshot);
    // Asserted because the lines below index into both groups.
    ASSERT_EQ(names(groups), QStringList({"Zed", "Many"}));
    // The group keeps two lists: the one message shown in this lane, and all 9 of the sender in
    // the snapshot.
    EXPECT_EQ(groups[1].messages.size(), 1);
    EXPECT_EQ(groups[1].allMessages.size(), 9);
    // The id starts with lane, account and address, so the same sender in another lane or account
    // gets a different id. Just the prefix is checked; what follows the last bar is left open.
    EXPECT_TRUE(groups[1].id.startsWith(QStringLiteral("clear|ACC|many@x.example|")));
    // Equal dates keep snapshot order.
    EXPECT_EQ(groups[0].messages[0].libraryID, 200);
    EXPECT_EQ(groups[0].messages[1].libraryID, 201);

    // Messages without an address never share a group, whatever their names; ties keep the
    // order the snapshot produced.
    const QList<InboxResetMessage> anonymous = {from(300, QStringLiteral("Same"), QStringLiteral(" ")),
                                                from(301, QStringLiteral("Same"), QString())};
    // An address of one space counts as missing, just like a null one. Two messages with the name
    // Same therefore give two groups.
    const auto alone = groupsOf(InboxResetLane::act, anonymous, anonymous);
    ASSERT_EQ(alone.size(), 2);
    EXPECT_EQ(alone[0].messages[0].libraryID, 300);
    EXPECT_EQ(alone[1].messages[0].libraryID, 301);
}

TEST_F(InboxResetScreensTest, DisplaySenderAndSubject)
{
    // The texts are trimmed and tried in order: sender name, then address, then the unknown sender
    // text. The test clears one field after the other to walk down that chain.
    InboxResetMessage m = from(1, QStringLiteral("  Ann \n"), QStringLiteral(" ann@x.example "));
    // A subject made of spaces counts as empty, so the placeholder is shown instead of a blank
    // line.
    m.subject = QStringLiteral("   ");
    EXPECT_EQ(inboxResetDisplaySender(m), QStringLiteral("Ann"));
    EXPECT_EQ(inboxResetDisplaySubject(m), quorvane::tr("inbox_reset.message.no_subject"));
    m.sender.clear();
    EXPECT_EQ(inboxResetDisplaySender(m), QStringLiteral("ann@x.example"));
    m.senderAddress.clear();
    EXPECT_EQ(inboxResetDisplaySender(m), quorvane::tr("inbox_reset.message.unknown_sender"));
}


TEST_F(InboxResetScreensTest, ReceiptActionPlaces)
{
    using Kind = InboxResetReceiptAction::Kind;
    using A = InboxResetReceiptAction;
    // The expected list fixes which actions appear and their order. The two booleans of an action
    // go together in these rows, and every non-empty row has exactly one action with both set, the
    // default.
    struct Case {
        const char* name;
        InboxResetReceiptFlags flags;
        QList<A> expected;
    };
    // canVerify, uncertain, canUndo, canKeep, canRescan, primaryUndo
    const Case cases[] = {
        {"uncertain and verifiable: verify is the default", {true, true, true, true, false, false},
         {{Kind::verify, true, true}, {Kind::undo, false, false}, {Kind::keep, false, false}}},
        {"uncertain, no longer verifiable: undo is the default", {false, true, true, true, false, true},
         {{Kind::undo, true, true}, {Kind::keep, false, false}}},
        {"certain: finish is the default", {true, false, true, true, false, false},
         {{Kind::undo, false, false}, {Kind::verify, false, false}, {Kind::finish, true, true}}},
        {"only rescan", {false, false, false, false, true, false}, {{Kind::rescan, true, true}}},
        {"nothing possible", {}, {}},
    };
    // Keep is offered while the outcome is uncertain. In the certain row canKeep is true as well,
    // yet finish appears in its place and stands last, after undo and verify.
    for (const Case& c : cases)
        EXPECT_EQ(inboxResetReceiptActions(c.flags), c.expected) << c.name;
}

TEST_F(InboxResetScreensTest, ReceiptRowDisplay)
{
    // Two texts come from the same message: name is the short form used in receipt rows, shown is
    // the full trimmed sender.
    struct Case {
        QString sender, address, name, shown;
    };
    const QString unknown = quorvane::tr("inbox_reset.message.unknown_sender");
    const Case cases[] = {
        {QStringLiteral(" \"Ann Lee\" <ann@x.example> "), QStringLiteral("ann@x.example"), QStringLiteral("Ann Lee"),
         QStringLiteral("\"Ann Lee\" <ann@x.example>")},
        {QStringLiteral("<ann@x.example>"), QStringLiteral(" ann@x.example "), QStringLiteral("ann@x.example"),
         QStringLiteral("<ann@x.example>")},
        {QStringLiteral("<ann@x.example>"), QString(), unknown, QStringLiteral("<ann@x.example>")},
        {QStringLiteral("ann@x.example"), QStringLiteral("a2@x.example"), QStringLiteral("a2@x.example"),
         QStringLiteral("ann@x.example")},
        {QStringLiteral(" Ann "), QStringLiteral("ann@x.example"), QStringLiteral("Ann"), QStringLiteral("Ann")},
        {QString(), QString(), unknown, unknown},
    };
    for (const Case& c : cases) {
        const InboxResetMessage m = from(1, c.sender, c.address);
        EXPECT_EQ(inboxResetDisplaySenderName(m), c.name) << c.sender.toStdString();
        EXPECT_EQ(inboxResetDisplaySender(m), c.shown) << c.sender.toStdString();
    }

    // A row can be built without a message. It keeps its detail text and has a placeholder
    // subject, but the identity line stays empty rather than naming an unknown sender.
    const InboxResetReceiptRow none(std::nullopt, QStringLiteral("Gone"));
    EXPECT_EQ(none.subject, quorvane::tr("inbox_reset.message.no_subject"));
    EXPECT_TRUE(none.identityMetadata().isEmpty());
    EXPECT_EQ(none.detail, QStringLiteral("Gone"));

    InboxResetMessage m = from(1, QStringLiteral("Ann <ann@x.example>"), QStringLiteral("ann@x.example"));
    m.accountName = QStringLiteral(" Work \n");
    m.subject = QStringLiteral("  ");
    const InboxResetReceiptRow row(m, QStringLiteral("Archived"));
    EXPECT_EQ(row.subject, quorvane::tr("inbox_reset.message.no_subject"));
    // The identity line is sender, account and date, in that order and each trimmed. The count is
    // asserted before the parts are indexed.
    const QStringList parts = row.identityMetadata().split(QStringLiteral(" \u00B7 "));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("Ann"));
    EXPECT_EQ(parts[1], QStringLiteral("Work"));
    // The date is checked by its year alone, which leaves its format free. Noon UTC at the end of
    // June falls in 2026 in every time zone.
    EXPECT_TRUE(parts[2].contains(QStringLiteral("2026"))) << parts[2].toStdString();

    // The fields are cleared after the row is built, which shows that the identity line is put
    // together from their current values. Empty parts are skipped together with their separator,
    // so the date stands alone without a leading dot.
    InboxResetReceiptRow dateOnly(m, QString());
    dateOnly.sender.clear();
    dateOnly.account.clear();
    EXPECT_EQ(dateOnly.identityMetadata(), parts[2]);
    // Rows compare by content: two built separately from the same input are equal, and the same
    // detail without a message is different.
    EXPECT_EQ(InboxResetReceiptRow(m, QStringLiteral("x")), InboxResetReceiptRow(m, QStringLiteral("x")));
    EXPECT_NE(InboxResetReceiptRow(m, QStringLiteral("x")), InboxResetReceiptRow(std::nullopt, QStringLiteral("x")));
}

} // namespace
} // namespace quorvane
