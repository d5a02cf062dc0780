// The plan bar's texts and button, the plan review sheet's tiles, rows and apply button, and
// both presenters over a live view model.

#include "InboxResetViewModelFixture.h"
#include "inboxreset/InboxResetPlanBar.h"
#include "inboxreset/InboxResetPlanReview.h"
#include "inboxreset/InboxResetTexts.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using Action = InboxResetAction;

// A single part comes back without a separator, so the expected details that hold only one text
// below are written without this helper.
QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" \u00B7 "));
}

TEST(InboxResetPlanBar, TitleDetailAndButtonFollowTheCountsAndTheKeeps)
{
    // Archive and archive-and-mark-read share one part of the detail. In the rows that use these
    // two texts, 2 and 3 fold into "archive 5", while the single junk message gets its own part,
    // so the parts still add up to the 6 in the title.
    const QString archive5 = trFormat("inbox_reset.plan.breakdown_archive", 5);
    const QString junk1 = trFormat("inbox_reset.plan.breakdown_junk", 1);
    // The counts are filled by position: archive, archive and mark read, mark read, junk, trash.
    // So {2, 3, 0, 1, 0} means five archived messages of two kinds and one junk.
    const struct {
        const char* name;
        InboxResetPlanCounts counts;
        qint64 keeps;
        bool opening;
        QString title;
        QString detail; // empty: no detail line
        // Counts only the messages that would change. Two keeps next to six changes still give 6,
        // and keeps alone give 0, even though they have their own title and detail.
        qint64 reviewNumber;
        // The button needs at least one change and no message being opened. In the last row the
        // label still says 2 while the button is off, so label and state have to be checked apart.
        bool enabled;
    } cases[] = {
        {"nothing", {}, 0, false, tr("inbox_reset.plan.no_changes"), {}, 0, false},
        {"only keeps", {}, 4, false, trFormat("inbox_reset.reviewed.summary", 4),
         trFormat("inbox_reset.reviewed.keep_count", 4), 0, false},
        {"archive family and junk", {2, 3, 0, 1, 0}, 0, false, trCount("inbox_reset.plan.staged", 6),
         joined({archive5, junk1}), 6, true},
        {"with keeps", {2, 3, 0, 1, 0}, 2, false, trCount("inbox_reset.plan.staged", 6),
         joined({archive5, junk1, trFormat("inbox_reset.reviewed.keep_count", 2)}), 6, true},
        {"only mark read", {0, 0, 3, 0, 0}, 0, false, trCount("inbox_reset.plan.staged", 3),
         trFormat("inbox_reset.plan.breakdown_mark_read", 3), 3, true},
        {"a message opening", {0, 0, 0, 0, 2}, 0, true, trCount("inbox_reset.plan.staged", 2),
         trFormat("inbox_reset.plan.breakdown_trash", 2), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InboxResetPlanBarTexts bar = inboxResetPlanBar(c.counts, c.keeps, c.opening);
        EXPECT_EQ(bar.title, c.title);
        EXPECT_EQ(bar.showsDetail, !c.detail.isEmpty());
        EXPECT_EQ(bar.detail, c.detail);
        EXPECT_EQ(bar.reviewLabel, trCount("inbox_reset.plan.review", c.reviewNumber));
        EXPECT_EQ(bar.reviewEnabled, c.enabled);
    }
}

// Overwrites the texts that a review row is built from, so that blank or padded values reach the
// fallbacks under test.
InboxResetMessage message(qint64 id, const QString& sender, const QString& address, const QString& subject)
{
    InboxResetMessage m = mail(id, QStringLiteral("x"));
    m.sender = sender;
    m.senderAddress = address;
    m.subject = subject;
    return m;
}

// Rows keep the order of the list passed in and are not grouped by action: trash, junk, archive
// and mark read, mark read, with the keep in second place dropped. The tiles have a fixed order of
// their own.
TEST(InboxResetPlanReview, ListsTheChangesInPlanOrderWithTheirMarksAndTints)
{
    const InboxResetMessage a = message(1, QStringLiteral(" Ann "), QStringLiteral("ann@x.example"), QStringLiteral("Invoice"));
    // Covers two fallbacks at once: without a sender name the row shows the address with its
    // spaces trimmed, and a subject of spaces alone counts as missing.
    const InboxResetMessage b = message(2, QString(), QStringLiteral(" bob@x.example "), QStringLiteral("   "));
    const InboxResetMessage c = message(3, QString(), QString(), QStringLiteral("Sale"));
    const InboxResetMessage d = message(4, QStringLiteral("Dee"), QString(), QStringLiteral("Hi"));
    const InboxResetMessage e = message(5, QStringLiteral("Eve"), QString(), QStringLiteral("News"));
    // Counts that do not match the list: the apply label still says what the plan holds.
    const InboxResetPlanCounts counts{1, 1, 1, 1, 3};
    // The set holding only the id of b decides the boolean in each expected row, which is why it
    // is true for b and false for the other three.
    const InboxResetPlanReviewSheet sheet = inboxResetPlanReview(
        {{c, Action::trash}, {a, Action::keep}, {b, Action::junk}, {d, Action::archiveAndMarkRead}, {e, Action::markRead}},
        counts, {b.id()}, false);

    // The tile numbers come from the counts, not from the list: trash shows 3 although the list
    // holds one trashed message.
    const QList<InboxResetPlanTile> tiles{{tr("inbox_reset.action.archive"), 1},
                                          {tr("inbox_reset.action.archive_read"), 1},
                                          {tr("inbox_reset.action.mark_read"), 1},
                                          {tr("inbox_reset.action.junk"), 1},
                                          {tr("inbox_reset.action.trash"), 3}};
    EXPECT_EQ(sheet.tiles, tiles) << "five tiles, none for keep";
    const QList<InboxResetPlanReviewRow> rows{
        {c.id(), QStringLiteral("trash"), QStringLiteral("Sale"), tr("inbox_reset.message.unknown_sender"), false,
         tr("inbox_reset.action.trash"), QStringLiteral("red")},
        {b.id(), QStringLiteral("exclamationmark.octagon"), tr("inbox_reset.message.no_subject"),
         QStringLiteral("bob@x.example"), true, tr("inbox_reset.action.junk"), QStringLiteral("orange")},
        {d.id(), QStringLiteral("archivebox.fill"), QStringLiteral("Hi"), QStringLiteral("Dee"), false,
         tr("inbox_reset.action.archive_read"), QStringLiteral("accent")},
        {e.id(), QStringLiteral("envelope.open"), QStringLiteral("News"), QStringLiteral("Eve"), false,
         tr("inbox_reset.action.mark_read"), QStringLiteral("accent")},
    };
    EXPECT_EQ(sheet.rows, rows);
    // 1 + 1 + 1 + 1 + 3 makes 7, although only four rows are listed.
    EXPECT_EQ(sheet.applyLabel, trCount("inbox_reset.plan.apply", 7));
    EXPECT_TRUE(sheet.applyEnabled);

    // With nothing to change the sheet keeps its five tiles, so its layout does not depend on what
    // is staged. Only the rows disappear.
    const InboxResetPlanReviewSheet keepOnly = inboxResetPlanReview({{a, Action::keep}}, {}, {}, true);
    EXPECT_TRUE(keepOnly.rows.isEmpty());
    EXPECT_EQ(keepOnly.tiles.size(), 5);
    EXPECT_EQ(keepOnly.applyLabel, trCount("inbox_reset.plan.apply", 0));
    EXPECT_FALSE(keepOnly.applyEnabled);
}

// Width and height are limited to at most 620 by 520 and at least 480 by 360. The minimum wins
// over the window: for 300 by 200 the sheet is larger than the space available.
TEST(InboxResetPlanReview, TheSheetFitsItsWindowBetweenItsBounds)
{
    const struct {
        QSize available;
        QSize sheet;
    } cases[] = {
        {{1000, 800}, {620, 520}}, // ideal
        {{640, 540}, {620, 520}},
        {{560, 420}, {560, 420}},  // shrinks with the window
        {{300, 200}, {480, 360}},  // never below its minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(inboxResetPlanSheetSize(c.available), c.sheet) << c.available.width() << "x" << c.available.height();
}

// Adds nothing to the fixture. It gives these tests a suite name of their own.
class InboxResetPlanPresentersTest : public ViewModelTest {};

TEST_F(InboxResetPlanPresentersTest, TheBarOpensTheReviewOnlyWhileThePlanCanBeApplied)
{
    // The two presenters are not connected to each other. What one does reaches the other only
    // through the model they share.
    InboxResetPlanBarPresenter bar(*model);
    InboxResetPlanReviewPresenter review(*model);
    presentReady();
    scanTo({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("b")), mail(3, QStringLiteral("c"))});
    bar.review();
    EXPECT_FALSE(model->isReviewingPlan()) << "nothing staged";

    // Attached after the scan, so the signals it records come from the staging below and not from
    // loading the messages.
    QSignalSpy barChanged(&bar, &InboxResetPlanBarPresenter::changed);
    model->setAction(Action::archive, model->messages()[0]);
    model->setAction(Action::keep, model->messages()[1]);
    EXPECT_FALSE(barChanged.isEmpty());
    // The keep is left out of the title's number but does show up in the detail: one staged, then
    // one archive and one keep.
    EXPECT_EQ(bar.texts().title, trCount("inbox_reset.plan.staged", 1));
    EXPECT_EQ(bar.texts().detail, joined({trFormat("inbox_reset.plan.breakdown_archive", 1),
                                           trFormat("inbox_reset.reviewed.keep_count", 1)}));
    bar.review();
    ASSERT_TRUE(model->isReviewingPlan());
    EXPECT_TRUE(review.reviewing());
    EXPECT_TRUE(bar.bar().value(QStringLiteral("reviewing")).toBool()) << "the bar's Return stands aside";
    const QVariantList rows = review.sheet().value(QStringLiteral("rows")).toList();
    ASSERT_EQ(rows.size(), 1) << "the kept message is not listed";
    EXPECT_TRUE(review.sheet().value(QStringLiteral("applyEnabled")).toBool());

    // Cancelling closes the review and leaves the staging alone, so the bar can open it again
    // right away without anything being staged anew.
    review.cancel();
    EXPECT_FALSE(model->isReviewingPlan());
    bar.review();
    review.apply();
    // The apply call reaches the fake asynchronously. The assertion stops the test here if it
    // never arrives, because back() on an empty list is undefined.
    ASSERT_TRUE(settle([&] { return !fake.applyCalls.isEmpty(); }));
    EXPECT_FALSE(model->isReviewingPlan()) << "applying closes the review";
    EXPECT_EQ(fake.applyCalls.back().decisions.size(), 1);
    EXPECT_FALSE(review.sheet().value(QStringLiteral("applyEnabled")).toBool());
    review.apply(); // no second run
    // Gives a wrongly queued second call the chance to arrive before the calls are counted.
    // Without it the count of 1 could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.applyCalls.size(), 1);
}

} // namespace
} // namespace quorvane::test
