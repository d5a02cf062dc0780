// Which receipt shows and what it says: the recovery receipt's sections, badge, title, body and
// buttons; the apply receipt's attention, title, stats and sections; the undo receipt.

#include "InboxResetViewModelFixture.h"
#include "inboxreset/InboxResetReceiptScreens.h"
#include "inboxreset/InboxResetTexts.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using Action = InboxResetAction;
using Status = InboxResetApplyStatus;
using Kind = InboxResetReceiptView::Kind;

// The subject carries the id, so an expectation such as "Subject 4" tells which item landed in a
// row. The uncertain flag and the accepted value are set independently, and accepted has three
// states: true, false and std::nullopt are separate inputs that the section test below sorts.
InboxResetUndoItem item(qint64 id, bool uncertain, std::optional<bool> accepted, Action action = Action::archive)
{
    InboxResetUndoItem i;
    i.originalMessage = mail(id, QStringLiteral("s%1").arg(id));
    i.originalMessage.subject = QStringLiteral("Subject %1").arg(id);
    // Current and original locator are equal, so the item looks like a message that has kept its
    // place.
    i.currentLocator = i.originalMessage.id();
    i.action = action;
    i.outcomeUncertain = uncertain;
    i.commandAccepted = accepted;
    return i;
}

// Reducing the sections to their titles lets one comparison check the order, the presence and the
// absence of extra sections.
QStringList titles(const QList<InboxResetOutcomeSection>& sections)
{
    QStringList list;
    for (const InboxResetOutcomeSection& s : sections)
        list << s.title;
    return list;
}

// Works like titles() for the rows of one section: a single list comparison covers which items are
// in it and in what order.
QStringList subjects(const InboxResetOutcomeSection& section)
{
    QStringList list;
    for (const InboxResetReceiptRow& r : section.rows)
        list << r.subject;
    return list;
}

// The receipt flags are passed in rather than worked out from the items, so a caller must keep the
// two consistent itself. Verification is possible and the receipt unresolved by default; a test
// that needs something else changes the returned value, as the table below does.
InboxResetReceiptInput recovery(const QList<InboxResetUndoItem>& items, bool uncertain, bool pending)
{
    InboxResetReceiptInput in;
    in.isRecoveryFlow = true;
    // A random id is enough here because no expectation looks at the receipt's id.
    in.recoveryReceipt = InboxResetUndoReceipt{QUuid::createUuid(), now, items};
    in.hasUncertainReceipt = uncertain;
    in.hasVerificationPendingReceipt = pending;
    in.hasUnresolvedReceipt = true;
    in.canVerify = true;
    return in;
}

TEST(InboxResetRecoveryReceipt, ItemsFallIntoTheirSectionsConfirmedFirst)
{
    // Items 4, 5 and 6 come last in the input but are expected in the first section, so the
    // section order cannot simply be the input order. Within a section the items do keep it: 4, 5,
    // 6 and then 2, 3.
    const InboxResetReceiptInput in = recovery(
        {item(1, true, true), item(2, false, true), item(3, false, true), item(4, false, std::nullopt),
         item(5, false, std::nullopt, Action::trash), item(6, false, false)},
        true, true);
    const InboxResetReceiptView view = inboxResetReceiptView(in);
    EXPECT_EQ(view.kind, Kind::recovery);
    // This must be an ASSERT: the lines below index sections 0 to 2 and would read past the end of
    // a shorter list.
    ASSERT_EQ(titles(view.sections), (QStringList{tr("inbox_reset.receipt.confirmed_title"),
                                                  tr("inbox_reset.receipt.accepted_title"),
                                                  tr("inbox_reset.receipt.verify_title")}));
    EXPECT_EQ(subjects(view.sections[0]), (QStringList{"Subject 4", "Subject 5", "Subject 6"}))
        << "accepted false or absent, and certain: confirmed";
    EXPECT_EQ(subjects(view.sections[1]), (QStringList{"Subject 2", "Subject 3"}));
    EXPECT_EQ(subjects(view.sections[2]), (QStringList{"Subject 1"})) << "uncertain wins over accepted";
    // Row 1 of the confirmed section is item 5, the one item with a trash action. Confirmed rows
    // show the bare action name, while the other two sections wrap it in a phrase of their own.
    EXPECT_EQ(view.sections[0].rows[1].detail, tr("inbox_reset.action.trash"));
    EXPECT_EQ(view.sections[1].rows[0].detail, trFormat("inbox_reset.receipt.accepted_action", tr("inbox_reset.action.archive")));
    EXPECT_EQ(view.sections[2].rows[0].detail, trFormat("inbox_reset.receipt.verify_action", tr("inbox_reset.action.archive")));
    EXPECT_EQ((QStringList{view.sections[0].tint, view.sections[1].tint, view.sections[2].tint}),
              (QStringList{"green", "blue", "orange"}));
    // The last body line counts the whole receipt across its sections: 3 confirmed, 2 accepted and
    // 1 to verify make 6.
    EXPECT_EQ(view.body.last(), trCount("inbox_reset.message_count", 6));
    EXPECT_TRUE(view.stats.isEmpty());
    EXPECT_FALSE(view.showsInspection);
}

TEST(InboxResetRecoveryReceipt, BadgeTitleBodyAndButtonsFollowTheReceiptsState)
{
    const QList<InboxResetUndoItem> items{item(1, false, std::nullopt)};
    // One restored and one skipped item give the summary its arguments 1 and 1, and also the two
    // stats checked after the loop.
    InboxResetUndoResult undone;
    undone.outcomes = {{item(1, false, std::nullopt), InboxResetUndoStatus::restored, std::nullopt},
                       {item(2, false, std::nullopt), InboxResetUndoStatus::skipped, std::nullopt}};
    // Each row holds one input and the complete expectation for it, so a changed rule shows up in
    // the rows it touches. The lambdas in the table adjust a recovery() input in place where its
    // arguments are not enough.
    const struct {
        const char* name;
        InboxResetReceiptInput in;
        bool attention;
        QString title;
        QStringList body;
        bool primaryUndo;
        bool canRescan;
    } cases[] = {
        {"uncertain", recovery(items, true, true), true, tr("inbox_reset.receipt.attention_title"),
         {tr("inbox_reset.error.pending_recovery"), tr("inbox_reset.error.mutation_uncertain"),
          trCount("inbox_reset.message_count", 1)},
         false, false},
        {"uncertain, no longer verifiable",
         [&] {
             // With verification ruled out, undo becomes the primary button. The title and body
             // stay those of the uncertain case above, since they follow the uncertainty and not
             // the available buttons.
             auto in = recovery(items, true, false);
             in.canVerify = false;
             return in;
         }(),
         true, tr("inbox_reset.receipt.attention_title"),
         {tr("inbox_reset.error.pending_recovery"), tr("inbox_reset.error.mutation_uncertain"),
          trCount("inbox_reset.message_count", 1)},
         true, false},
        {"verification pending", recovery(items, false, true), false, tr("inbox_reset.receipt.accepted_title"),
         {tr("inbox_reset.receipt.accepted_recovery_body"), trCount("inbox_reset.message_count", 1)}, false, false},
        {"settled", recovery(items, false, false), false, tr("inbox_reset.receipt.title"),
         {tr("inbox_reset.receipt.pending_undo_body"), trCount("inbox_reset.message_count", 1)}, false, false},
        {"undone, nothing left",
         [&] {
             // Built from a default input instead of recovery(), so there is no receipt left and
             // no unresolved flag. The recovery flow flag alone keeps the screen in its recovery
             // kind, and a rescan is offered.
             InboxResetReceiptInput in;
             in.isRecoveryFlow = true;
             in.undoResult = undone;
             return in;
         }(),
         false, tr("inbox_reset.undo.complete_title"), {trFormat("inbox_reset.undo.summary", 1, 1)}, false, true},
        {"an apply result does not change the recovery screen",
         [&] {
             auto in = recovery(items, false, false);
             // A lone skipped outcome would turn the apply screen into "nothing applied" with
             // attention, as the apply table below expects. In the recovery flow the result must
             // equal the settled row.
             in.applyResult = InboxResetApplyResult{{{items[0].originalMessage.id(), Action::archive, Status::skipped, {}}}, {}};
             return in;
         }(),
         false, tr("inbox_reset.receipt.title"),
         {tr("inbox_reset.receipt.pending_undo_body"), trCount("inbox_reset.message_count", 1)}, false, false},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, which would otherwise show just the shared
        // line inside the loop.
        SCOPED_TRACE(c.name);
        const InboxResetReceiptView view = inboxResetReceiptView(c.in);
        EXPECT_EQ(view.kind, Kind::recovery);
        EXPECT_EQ(view.attention, c.attention);
        // Attention has a question mark on the recovery screen; the apply screen uses a warning
        // triangle for it.
        EXPECT_EQ(view.symbol, c.attention ? QStringLiteral("questionmark.circle.fill") : QStringLiteral("checkmark.circle.fill"));
        EXPECT_EQ(view.title, c.title);
        EXPECT_EQ(view.body, c.body);
        EXPECT_EQ(view.primaryUndo, c.primaryUndo);
        EXPECT_EQ(view.canRescan, c.canRescan);
    }
    // Index 4 is the "undone, nothing left" row. The link is by position, so a row inserted above
    // it in the table means changing this number.
    const InboxResetReceiptView undoneView = inboxResetReceiptView(cases[4].in);
    // Restored items are counted in the stats but get no section; the one section lists what was
    // skipped.
    EXPECT_EQ(undoneView.stats, (QList<InboxResetReceiptStat>{{tr("inbox_reset.undo.restored"), 1},
                                                              {tr("inbox_reset.undo.skipped"), 1}}));
    ASSERT_EQ(titles(undoneView.sections), QStringList{tr("inbox_reset.undo.skipped_title")});
    // The skipped item has std::nullopt as its detail, so the generic sentence takes its place.
    EXPECT_EQ(undoneView.sections[0].rows[0].detail, tr("inbox_reset.undo.skipped_generic"));
}

// The locator is taken from mail() with the same "s" sender that applied() uses for its messages.
// That match is what lets a row find its message, so both places must change together.
InboxResetApplyOutcome outcome(qint64 id, Status status, std::optional<QString> detail = std::nullopt)
{
    return {mail(id, QStringLiteral("s")).id(), Action::archive, status, std::move(detail)};
}

// Puts messages 1 to scanned into the input. An outcome whose id lies outside that range has no
// message to show, which the stats test uses on purpose.
InboxResetReceiptInput applied(QList<InboxResetApplyOutcome> outcomes, bool uncertain = false, qint64 scanned = 10)
{
    InboxResetReceiptInput in;
    for (qint64 i = 1; i <= scanned; ++i)
        in.messages.append(mail(i, QStringLiteral("s")));
    in.applyResult = InboxResetApplyResult{std::move(outcomes), {}};
    in.hasUncertainReceipt = uncertain;
    in.hasUnresolvedReceipt = true;
    return in;
}

TEST(InboxResetApplyReceipt, TitleAndAttentionFollowTheOutcomes)
{
    // Title and attention are separate results and do not always move together: an unverified
    // outcome alone keeps the plain title yet asks for attention. An uncertain receipt overrides
    // the title whatever was applied, and kept or absent outcomes leave the screen calm.
    const struct {
        const char* name;
        InboxResetReceiptInput in;
        QString title;
        bool attention;
    } cases[] = {
        {"all applied", applied({outcome(1, Status::applied), outcome(2, Status::applied)}), tr("inbox_reset.receipt.title"), false},
        {"only skipped", applied({outcome(1, Status::skipped)}), tr("inbox_reset.receipt.nothing_applied"), true},
        {"a verification found the move never happened",
         applied({outcome(1, Status::skipped, tr("inbox_reset.verify.not_moved"))}), tr("inbox_reset.receipt.nothing_applied"), true},
        {"applied and skipped", applied({outcome(1, Status::applied), outcome(2, Status::skipped)}),
         tr("inbox_reset.receipt.partial_title"), true},
        {"accepted", applied({outcome(1, Status::accepted)}), tr("inbox_reset.receipt.partial_title"), true},
        {"uncertain whatever the counts", applied({outcome(1, Status::applied)}, true),
         tr("inbox_reset.receipt.attention_title"), true},
        {"only unverified", applied({outcome(1, Status::unverified)}), tr("inbox_reset.receipt.title"), true},
        {"kept only", applied({outcome(1, Status::kept)}), tr("inbox_reset.receipt.title"), false},
        {"empty", applied({}), tr("inbox_reset.receipt.title"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InboxResetReceiptView view = inboxResetReceiptView(c.in);
        EXPECT_EQ(view.kind, Kind::apply);
        EXPECT_EQ(view.title, c.title);
        EXPECT_EQ(view.attention, c.attention);
        EXPECT_EQ(view.symbol, c.attention ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill"));
        EXPECT_EQ(view.symbolTint, c.attention ? QStringLiteral("orange") : QStringLiteral("brand"));
    }
}

TEST(InboxResetApplyReceipt, StatsInspectionAndSections)
{
    QList<InboxResetApplyOutcome> outcomes;
    // Starts with 36 applied and 4 kept outcomes. Three of the kept ones are then replaced, which
    // leaves a single kept outcome, number 40.
    for (qint64 i = 1; i <= 40; ++i)
        outcomes.append(outcome(i, i <= 36 ? Status::applied : Status::kept));
    // Outcome ids start at 1 and list indexes at 0, so index 36 holds the outcome of message 37.
    outcomes[36] = outcome(37, Status::accepted);
    outcomes[37] = outcome(38, Status::unverified, QString()); // an empty detail stays empty
    outcomes[38] = outcome(999, Status::skipped);               // not among the scanned messages
    const InboxResetReceiptView view = inboxResetReceiptView(applied(outcomes, false, 150));
    // The unchanged figure is a subtraction of sizes, 150 messages minus 40 outcomes, which gives
    // 110. The kept outcome and the one for the unknown message 999 are both part of those 40. The
    // kept one has no stat of its own and appears in no section.
    EXPECT_EQ(view.stats, (QList<InboxResetReceiptStat>{{tr("inbox_reset.receipt.applied"), 36},
                                                        {tr("inbox_reset.receipt.accepted"), 1},
                                                        {tr("inbox_reset.receipt.unchanged"), 110},
                                                        {tr("inbox_reset.receipt.unverified"), 1},
                                                        {tr("inbox_reset.receipt.skipped"), 1}}));
    EXPECT_TRUE(view.showsInspection);
    EXPECT_EQ(view.inspected, trCount("inbox_reset.receipt.inspected", 150));
    EXPECT_EQ(view.body, QStringList{trFormat("inbox_reset.receipt.result_summary", 36, 1, 1, 1)});
    ASSERT_EQ(titles(view.sections),
              (QStringList{tr("inbox_reset.receipt.confirmed_title"), tr("inbox_reset.receipt.accepted_title"),
                           tr("inbox_reset.receipt.unverified_title"), tr("inbox_reset.receipt.skipped_title")}));
    EXPECT_EQ(view.sections[0].rows.size(), 36);
    EXPECT_EQ(view.sections[0].rows[0], InboxResetReceiptRow(mail(1, QStringLiteral("s")), tr("inbox_reset.action.archive")));
    // An empty string counts as a given detail; the generic text is a fallback for std::nullopt
    // alone, as the skipped row below shows.
    EXPECT_EQ(view.sections[2].rows[0].detail, QString());
    // Message 999 was not scanned, so the row is equal to one made without a message and falls
    // back to the text for a missing subject.
    EXPECT_EQ(view.sections[3].rows[0], InboxResetReceiptRow(std::nullopt, tr("inbox_reset.receipt.skipped_generic")));
    EXPECT_EQ(view.sections[3].rows[0].subject, tr("inbox_reset.message.no_subject"));

    // Without outcomes the five stats remain, so index 2 is still the unchanged one: 12 minus 0.
    const InboxResetReceiptView empty = inboxResetReceiptView(applied({}, false, 12));
    EXPECT_EQ(empty.stats[2], (InboxResetReceiptStat{tr("inbox_reset.receipt.unchanged"), 12}));
    EXPECT_EQ(empty.stats.size(), 5);
    EXPECT_TRUE(empty.sections.isEmpty());
    // Five outcomes over three messages would give 3 minus 5, or -2; the count stops at 0 instead.
    QList<InboxResetApplyOutcome> many;
    for (qint64 i = 1; i <= 5; ++i)
        many.append(outcome(i, Status::applied));
    EXPECT_EQ(inboxResetReceiptView(applied(many, false, 3)).stats[2].count, 0) << "never below 0";
}

TEST(InboxResetApplyReceipt, AnUndoShowsItsTwoStatsAndOnlyItsSkippedSection)
{
    // Applied and skipped together would give a partial title with attention, so the calm view
    // below shows that the undo result takes over.
    InboxResetReceiptInput in = applied({outcome(1, Status::applied), outcome(2, Status::skipped)});
    InboxResetUndoResult undo;
    undo.outcomes = {{item(1, false, std::nullopt), InboxResetUndoStatus::restored, std::nullopt}};
    in.undoResult = undo;
    // The receipt counts as resolved after the undo, and the view then allows a rescan.
    in.hasUnresolvedReceipt = false;
    InboxResetReceiptView view = inboxResetReceiptView(in);
    EXPECT_EQ(view.kind, Kind::apply);
    EXPECT_EQ(view.symbol, QStringLiteral("arrow.uturn.backward.circle.fill"));
    EXPECT_FALSE(view.attention);
    EXPECT_EQ(view.title, tr("inbox_reset.undo.complete_title"));
    // A zero stat is kept in the list, so the two undo figures appear even when nothing was
    // skipped.
    EXPECT_EQ(view.stats, (QList<InboxResetReceiptStat>{{tr("inbox_reset.undo.restored"), 1},
                                                       {tr("inbox_reset.undo.skipped"), 0}}));
    EXPECT_TRUE(view.sections.isEmpty()) << "no apply section once undone";
    EXPECT_TRUE(view.showsInspection);
    EXPECT_TRUE(view.canRescan);

    // Extends the same input with a skipped item, whose section must now appear. This item brings
    // its own detail, so "Gone" is shown and not the generic sentence.
    in.undoResult->outcomes.append({item(2, false, std::nullopt), InboxResetUndoStatus::skipped, QStringLiteral("Gone")});
    view = inboxResetReceiptView(in);
    ASSERT_EQ(titles(view.sections), QStringList{tr("inbox_reset.undo.skipped_title")});
    EXPECT_EQ(view.sections[0].rows[0].subject, QStringLiteral("Subject 2")) << "the message as it was scanned";
    EXPECT_EQ(view.sections[0].rows[0].detail, QStringLiteral("Gone"));
}

TEST(InboxResetReceiptScreen, NoResultOutsideRecoveryIsTheEmptyScreen)
{
    // A default input has neither the recovery flag nor an apply result, which leaves the empty
    // kind.
    EXPECT_EQ(inboxResetReceiptView({}).kind, Kind::empty);
}

} // namespace
} // namespace quorvane::test
