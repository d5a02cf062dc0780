// The action items of an answer: the list that follows the stream, the review and the export
// with a scripted exporter (counters, status, report, activity record, one export at a time,
// each item once per answer).

#include "PostOutputFixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace quorvane::test {
namespace {

using namespace Qt::StringLiterals;

// A fixed UTC time, so comparisons with the exported dates do not depend on the machine's time
// zone.
const QDateTime kDue(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

// Drives one answer through review and export. The steps have to run in that order, since the
// export works on the drafts that the review holds.
struct Export : PostOutputWorld {
    // Opens the review of `text`, then applies `edit` to the drafts.
    void review(const QString& text, const std::function<void(QList<ActionItemDraft>&)>& edit = {})
    {
        answer(PanelAction::extractActions, text);
        items().presentActionReview();
        QList<ActionItemDraft> drafts = items().reviewItems();
        // reviewItems() is copied into a local list, so edits reach the review only once they are
        // set back.
        if (edit) {
            edit(drafts);
            items().setReviewItems(drafts);
        }
    }
    // Returns when the export has ended, so it must not be used while the scripted exporter is
    // held.
    void exportNow() { awaited(items().exportReviewedActionItems()); }
    // Needs at least one record in the history, so call it only after an export that wrote one.
    const QuorvaneActivityRecord& record() const { return world.activity->records().first(); }
    QStringList reviewTitles() const
    {
        QStringList titles;
        for (const ActionItemDraft& d : view->actionItems().reviewItems())
            titles.append(d.title);
        return titles;
    }
};

// The answer arrives three characters at a time, so markers, line breaks and words are cut at
// varying places. It mixes bullet kinds, a numbered item, blank lines, trailing spaces, an inner
// tab and a CRLF ending. The line "12 chairs" keeps its number because no list marker follows the
// digits.
TEST(PanelActionItemsTest, TheListFollowsTheStreamRedoingOnlyTheLastLine)
{
    PostOutputWorld t;
    t.model->setCurrentAction(PanelAction::extractActions);
    t.model->setIsStreaming(true);
    ActionItemLinesModel& lines = t.items().lines();
    QSignalSpy changed(&lines, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&lines, &QAbstractItemModel::rowsRemoved);
    const QString answer = u"- Send the deck\n\n* Call Ann  \n1. Book\tthe room\n12 chairs\r\n\u2022 Pay"_s;
    QString shown;
    for (qsizetype i = 0; i < answer.size(); i += 3) {
        // Taken before the new text is set: with two rows shown, row 1 was the one still being
        // written, so a change to row 0 would fail the check below.
        const int before = lines.count();
        shown += answer.mid(i, 3);
        t.model->setStreamingOutput(shown);
        // Shown within a frame.
        EXPECT_TRUE(testing::spinUntil([&] { return lines.lines() == PanelActionItems::renderedActionItems(shown); }))
            << shown.toStdString();
        // Only the row that was still being written may change; complete lines stay.
        for (const QList<QVariant>& signal : changed)
            EXPECT_GE(signal.at(0).toModelIndex().row(), before - 1);
        // Cleared at each step, so that every signal is judged against the row count of its own
        // step.
        changed.clear();
    }
    // While the text only grows, no row may vanish, not even for a moment between two steps.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(lines.lines(), (QStringList{u"Send the deck"_s, u"Call Ann"_s, u"Book\tthe room"_s, u"12 chairs"_s, u"Pay"_s}));

    // The cleaned answer replaces the text: rows that stay the same are kept.
    t.model->setStreamingOutput(u"- Send the deck\n* Call Ann\n- Book it"_s);
    // The end of the stream shows the final text at once.
    t.model->setIsStreaming(false);
    // Checked without running the event loop, which proves that ending the stream updates the list
    // in the call itself.
    EXPECT_EQ(lines.lines(), (QStringList{u"Send the deck"_s, u"Call Ann"_s, u"Book it"_s}));
    // Another action's answer shows no list.
    t.model->setCurrentAction(PanelAction::summarize);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_FALSE(t.items().shown());
}

// The burst has ten complete lines and one unfinished. Calls limited to four lines show 4 and then
// 8 rows and return false; the third adds the last two complete lines and the unfinished one, 11
// rows in all, and returns true. The loop body therefore runs twice.
TEST(PanelActionItemsTest, ABurstOfLinesIsShownOverSeveralFramesWithoutAReset)
{
    ActionItemLinesModel lines;
    QSignalSpy reset(&lines, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
    QString burst;
    for (int i = 0; i < 10; ++i)
        burst += u"- Item %1\n"_s.arg(i);
    burst += u"- Last, still wri"_s;

    // Four lines per call: the rows grow by at most four, and the unfinished line waits.
    int calls = 0;
    while (!lines.follow(burst, 4)) {
        ++calls;
        EXPECT_EQ(lines.count(), 4 * calls);
        // One insertion signal per call shows that the rows of a call are added as a single batch.
        EXPECT_EQ(inserted.count(), calls);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lines.lines(), PanelActionItems::renderedActionItems(burst));
    // Unbounded, a longer text is shown whole at once.
    burst += u"tten\n- After"_s;
    // The added text completes the unfinished row and starts another, so this call has to change
    // one row and insert one.
    EXPECT_TRUE(lines.follow(burst));
    EXPECT_EQ(lines.lines(), PanelActionItems::renderedActionItems(burst));
    // A model reset would make an attached view rebuild all its rows, so growth must be reported
    // as insertions and changes.
    EXPECT_EQ(reset.count(), 0);
}

TEST(PanelActionItemsTest, AStreamingBurstCatchesUpFrameByFrameAndAtTheEnd)
{
    PostOutputWorld t;
    t.model->setCurrentAction(PanelAction::extractActions);
    t.model->setIsStreaming(true);
    ActionItemLinesModel& lines = t.items().lines();
    QSignalSpy reset(&lines, &QAbstractItemModel::modelReset);
    QString answer;
    for (int i = 0; i < 100; ++i)
        answer += u"- Call supplier %1\n"_s.arg(i);
    t.model->setStreamingOutput(answer);
    EXPECT_TRUE(testing::spinUntil([&] { return lines.count() > 0; }));
    // The wait ends as soon as the first rows appear. Fewer than 100 at that point shows that the
    // burst was not put in by one step.
    EXPECT_LT(lines.count(), 100);
    EXPECT_TRUE(testing::spinUntil([&] { return lines.count() == 100; }));

    // The end shows the rest at once.
    answer += u"- Pay\n- Book\n"_s.repeated(40);
    // Adds 80 lines to the 100 already shown, and the stream ends before the event loop can run
    // another frame. All 180 must then be there at once.
    t.model->setStreamingOutput(answer);
    t.model->setIsStreaming(false);
    EXPECT_EQ(lines.lines(), PanelActionItems::renderedActionItems(answer));
    EXPECT_EQ(reset.count(), 0);
}

TEST(PanelActionItemsTest, ExportOutcomesSetTheReviewTheMessageAndTheRecord)
{
    struct Case {
        const char* name;
        // Per line: destination calendar, with a date, the exporter's answer (none throws).
        QList<std::tuple<bool, bool, std::optional<CalendarExportResult>>> items;
        bool reviewOpen;
        QStringList left;
        // The counts of verified, unverified and failed items, in the order the message takes
        // them. Empty when no message is expected.
        std::optional<std::tuple<int, int, int>> attention;
        std::optional<int> toastCount;
        QuorvaneActivityStatus status;
        int affected;
    };
    const auto verified = std::optional(CalendarExportResult::verified(u"x"_s));
    const auto unverified = std::optional(CalendarExportResult::committedIdentifierUnavailable());
    // An empty answer, which makes the scripted exporter throw for that item.
    const std::optional<CalendarExportResult> thrown;
    // The expected values follow from three counts. Failed items stay and keep the review open;
    // verified and unverified ones count as affected. With 1 verified, 1 unverified and 0 failed,
    // the review closes and 2 are affected, yet the status is partial and the message appears. The
    // toast and full success need every item verified, and the status is failed when nothing was
    // saved. An undated calendar item fails even though its scripted answer is verified.
    const Case cases[] = {
        {"two verified reminders", {{false, false, verified}, {false, false, verified}}, false, {}, std::nullopt, 2,
         QuorvaneActivityStatus::succeeded, 2},
        {"verified reminder and undated calendar item", {{false, false, verified}, {true, false, verified}}, true,
         {u"Item 2"_s}, std::tuple(1, 0, 1), std::nullopt, QuorvaneActivityStatus::partiallySucceeded, 1},
        {"only undated calendar items", {{true, false, verified}, {true, false, verified}}, true,
         {u"Item 1"_s, u"Item 2"_s}, std::tuple(0, 0, 2), std::nullopt, QuorvaneActivityStatus::failed, 0},
        {"saved without an identifier", {{false, false, unverified}, {true, true, verified}}, false, {},
         std::tuple(1, 1, 0), std::nullopt, QuorvaneActivityStatus::partiallySucceeded, 2},
        {"the exporter fails", {{false, false, thrown}, {true, true, verified}}, true, {u"Item 1"_s},
         std::tuple(1, 0, 1), std::nullopt, QuorvaneActivityStatus::partiallySucceeded, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Export t;
        QString text;
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            text += u"- Item "_s + QString::number(i + 1) + u'\n';
            // The answers are looked up by title, so the key is the line without its bullet.
            t.calendar->answers.insert(u"Item "_s + QString::number(i + 1), std::get<2>(c.items[i]));
        }
        t.review(text, [&](QList<ActionItemDraft>& drafts) {
            for (qsizetype i = 0; i < drafts.size(); ++i) {
                if (std::get<0>(c.items[i]))
                    drafts[i].destination = ActionItemDestination::calendar;
                if (std::get<1>(c.items[i]))
                    drafts[i].dueDate = kDue;
            }
        });
        ASSERT_TRUE(t.view->showActionReview());
        // Left over on purpose: an export in which every item is verified has to clear it, and any
        // other outcome has to replace it.
        t.model->setLastError(u"an earlier error"_s);
        t.exportNow();

        EXPECT_EQ(t.view->showActionReview(), c.reviewOpen);
        EXPECT_EQ(t.reviewTitles(), c.left);
        EXPECT_FALSE(t.items().isExporting());
        if (c.attention) {
            const auto [v, u, f] = *c.attention;
            EXPECT_EQ(t.model->lastError(), trFormat("actions.export_attention", v, u, f));
        } else {
            EXPECT_EQ(t.model->lastError(), std::nullopt);
        }
        if (c.toastCount)
            EXPECT_EQ(t.toast(), trFormat("actions.export_done", *c.toastCount));
        else
            EXPECT_EQ(t.toast(), std::nullopt);

        const QuorvaneActivityRecord& record = t.record();
        EXPECT_EQ(record.kind, QuorvaneActivityKind::actionItems);
        EXPECT_EQ(record.title, quorvane::tr("activity.action_items_export"));
        EXPECT_EQ(record.target, u"Quarterly plan"_s);
        EXPECT_EQ(record.account, u"Work"_s);
        EXPECT_EQ(record.destination, QuorvaneActivityDestination::today);
        EXPECT_EQ(record.origin, QuorvaneActivityOrigin::user);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.affectedCount, c.affected);
    }
}

TEST(PanelActionItemsTest, OneExportAtATimeAndNoDismissalWhileItRuns)
{
    Export t;
    t.review(u"- Call Ann\n- Pay"_s);
    // Holds the exporter at its first item, so the export stays under way while the checks run.
    t.calendar->hold();
    QCoro::Task<> running = t.items().exportReviewedActionItems();
    ASSERT_TRUE(testing::spinUntil([&] { return t.calendar->started == 1; }));
    EXPECT_TRUE(t.items().isExporting());
    EXPECT_FALSE(t.post().reviewEnabled());

    // A second press does nothing; neither does a dismissal.
    awaited(t.items().exportReviewedActionItems());
    // The second call returned although the exporter is still held, and no further item was
    // started, so it neither waits for the running export nor queues another.
    EXPECT_EQ(t.calendar->started, 1);
    t.items().setReviewShown(false);
    t.items().closeReview();
    EXPECT_TRUE(t.view->showActionReview());

    t.calendar->release();
    awaited(std::move(running));
    // Each title appears once and in list order, so the ignored second press left nothing behind.
    EXPECT_EQ(t.calendar->reminderTitles, (QStringList{u"Call Ann"_s, u"Pay"_s}));
    EXPECT_FALSE(t.view->showActionReview());
    EXPECT_TRUE(t.items().canDismissReview());
}

TEST(PanelActionItemsTest, ReviewingAgainShowsWhatWasExportedUntilANewAnswer)
{
    Export t;
    t.review(u"- Call Ann\n- Pay\n- Book"_s);
    t.exportNow();
    // Replaces the toast of the export, so the one checked below can only come from presenting the
    // review again.
    t.view->showToast(u"something else"_s, 1);

    t.items().presentActionReview();
    EXPECT_FALSE(t.view->showActionReview());
    EXPECT_EQ(t.toast(), trFormat("actions.export_done", 3));

    // A new run of the action: the same lines can be exported again.
    t.model->setOutputGenerationID(QUuid::createUuid());
    // What was exported is remembered for the answer's generation. With a new ID the three lines
    // count as new, and the second export brings the reminders to six.
    t.items().presentActionReview();
    EXPECT_TRUE(t.view->showActionReview());
    EXPECT_EQ(t.reviewTitles(), (QStringList{u"Call Ann"_s, u"Pay"_s, u"Book"_s}));
    t.exportNow();
    EXPECT_EQ(t.calendar->reminderTitles.size(), 6);
}

TEST(PanelActionItemsTest, OwnersDatesAndTheItemsLeftOut)
{
    Export t;
    // Six drafts, one for each rule: a reminder with owner and date, an event with an owner, an
    // owner of spaces only, a deselected item, a blank title, and an event whose owner is blank.
    // Two reminders and two events should come out.
    t.review(u"- Call Ann\n- Plan review\n- Pay\n- Skip me\n- Blank\n- Spaces"_s, [](QList<ActionItemDraft>& d) {
        d[0].owner = u"Bo"_s;
        d[0].dueDate = kDue;
        d[1].destination = ActionItemDestination::calendar;
        d[1].dueDate = kDue;
        d[1].owner = u"Ann"_s;
        d[2].owner = u" \t "_s;
        d[3].isSelected = false;
        d[4].title = u"  \n "_s;
        d[5].destination = ActionItemDestination::calendar;
        d[5].dueDate = kDue;
        d[5].owner = u"  "_s;
    });
    t.exportNow();

    // A reminder carries its owner in the title, while an event keeps its title and names the
    // owner in the notes. An owner made of spaces counts as none in both.
    EXPECT_EQ(t.calendar->reminderTitles, (QStringList{trFormat("actions.title_with_owner", u"Call Ann"_s, u"Bo"_s), u"Pay"_s}));
    EXPECT_EQ(t.calendar->reminderDates, (QList<std::optional<QDateTime>>{kDue, std::nullopt}));
    ASSERT_EQ(t.calendar->events.size(), 2);
    const CalendarEvent& withOwner = t.calendar->events[0];
    EXPECT_EQ(withOwner.title, u"Plan review"_s);
    EXPECT_EQ(withOwner.notes, trFormat("actions.owner_note", u"Ann"_s));
    EXPECT_EQ(withOwner.start, kDue);
    // A draft holds only one date, so the event's end is set an hour after it.
    EXPECT_EQ(withOwner.start.secsTo(withOwner.end), 3600);
    EXPECT_TRUE(withOwner.attendees.isEmpty());
    EXPECT_EQ(withOwner.location, std::nullopt);
    EXPECT_EQ(t.calendar->events[1].notes, std::nullopt);
    // The deselected and the blank drafts were neither exported nor counted, and stay.
    EXPECT_EQ(t.record().affectedCount, 4);
    EXPECT_EQ(t.record().detail, trFormat("actions.export_result", 4, 0, 0));
    EXPECT_EQ(t.toast(), trFormat("actions.export_done", 4));
    EXPECT_EQ(t.reviewTitles(), (QStringList{u"Skip me"_s, u"  \n "_s}));
}

TEST(PanelActionItemsTest, NothingToReviewOrExport)
{
    Export t;
    t.answer(PanelAction::extractActions, u"\n  \n\t\n"_s);
    t.items().presentActionReview();
    // An answer of blank lines yields no drafts, so the user gets a message instead of an empty
    // sheet.
    EXPECT_EQ(t.model->lastError(), quorvane::tr("actions.none_found"));
    EXPECT_FALSE(t.view->showActionReview());

    // Everything deselected: the export ends at once, without a record.
    const qsizetype records = t.world.activity->records().size();
    t.review(u"- Call Ann"_s, [](QList<ActionItemDraft>& d) { d[0].isSelected = false; });
    t.exportNow();
    EXPECT_FALSE(t.items().isExporting());
    // Compared with the count taken before the review, which shows that an export with nothing
    // selected adds no record.
    EXPECT_EQ(t.world.activity->records().size(), records);
    EXPECT_TRUE(t.calendar->reminderTitles.isEmpty());
}

TEST(PanelActionItemsTest, ANewerAnswerGetsNoReportButTheHistoryKeepsTheOutcome)
{
    Export t;
    t.review(u"- Call Ann"_s);
    t.calendar->hold();
    QCoro::Task<> running = t.items().exportReviewedActionItems();
    ASSERT_TRUE(testing::spinUntil([&] { return t.calendar->started == 1; }));
    // The answer changes while its export is held at the first item. Once released, the export
    // must finish its work without putting a toast or an error on the newer answer.
    t.model->setOutputGenerationID(QUuid::createUuid());
    t.calendar->release();
    awaited(std::move(running));
    EXPECT_FALSE(t.view->showActionReview());
    EXPECT_EQ(t.toast(), std::nullopt);
    EXPECT_EQ(t.model->lastError(), std::nullopt);
    // The item was saved all the same, so the history has to show the success that the panel no
    // longer reports.
    EXPECT_EQ(t.record().status, QuorvaneActivityStatus::succeeded);
}

} // namespace
} // namespace quorvane::test
