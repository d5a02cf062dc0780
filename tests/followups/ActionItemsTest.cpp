// Action items from an answer: the shown lines, the drafts and their fingerprints, which of
// them were exported per answer, and the exporter that never claims a save it did not make.

#include "followups/ActionItems.h"
#include "followups/CalendarExporter.h"
#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QCoreApplication>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

TEST(ActionItemsTest, ShownLinesLoseTheirMarkersAndBlankLines)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u"- Send the deck\n* Call Ann\n\u2022 Book the room\n1. Pay\n12.  Ship"_s, {u"Send the deck"_s, u"Call Ann"_s, u"Book the room"_s, u"Pay"_s, u"Ship"_s}},
        {u"1 apple a day\n2nd round"_s, {u"1 apple a day"_s, u"2nd round"_s}},
        {u"\n\n  \t \nonly this\n\n"_s, {u"only this"_s}},
        {u"\t- indented\t"_s, {u"indented"_s}},
        {u"a\r\nb\u2028c\u2029d\re\u0085f\x0bg\x0ch"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}},
        {u"--double"_s, {u"-double"_s}},
        {u"-\u00a0no-break space"_s, {u"no-break space"_s}},
        {u"\u0661\u0662. Arabic-Indic digits"_s, {u"Arabic-Indic digits"_s}},
        {u"<b>plain</b> & more"_s, {u"<b>plain</b> & more"_s}},
        {u""_s, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionItemText::renderedLines(c.text), c.lines) << c.text.toStdString();
}

TEST(ActionItemsTest, DraftsAreOnePerDistinctLineInTheOrderOfTheText)
{
    const QDateTime reference(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QList<ActionItemDraft> drafts = ActionItemReviewBuilder::makeDrafts(
        u"- Send  the deck\n- send the DECK\n\n* Café order\n* cafe ORDER\n1. Call Ann"_s, reference);
    ASSERT_EQ(drafts.size(), 3);
    EXPECT_EQ(drafts[0].title, u"Send  the deck"_s);
    EXPECT_EQ(drafts[1].title, u"Café order"_s);
    EXPECT_EQ(drafts[2].title, u"Call Ann"_s);
    for (const ActionItemDraft& d : drafts) {
        EXPECT_TRUE(d.isSelected);
        EXPECT_FALSE(d.dueDate);
        EXPECT_TRUE(d.owner.isEmpty());
        EXPECT_EQ(d.destination, ActionItemDestination::reminders);
        EXPECT_EQ(d.sourceFingerprint, ActionItemFingerprint::make(d.title));
        EXPECT_FALSE(d.id.isNull());
    }
    EXPECT_NE(drafts[0].id, drafts[1].id);
    EXPECT_TRUE(ActionItemReviewBuilder::makeDrafts(u"\n \t\n"_s, reference).isEmpty());
}

TEST(ActionItemsTest, FingerprintsIgnoreCaseAccentsAndSpacing)
{
    const QString abc = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s;
    EXPECT_EQ(ActionItemFingerprint::make(u"  ABC "_s), abc);
    EXPECT_EQ(ActionItemFingerprint::make(u"abc"_s), abc);
    EXPECT_EQ(ActionItemFingerprint::make(u"Call   Zoë\ttoday"_s), ActionItemFingerprint::make(u"call zoe today"_s));
    EXPECT_NE(ActionItemFingerprint::make(u"call zoe today"_s), ActionItemFingerprint::make(u"call zoe tomorrow"_s));
}

TEST(ActionItemsTest, ExportStateRunsOneExportAndRemembersWhatEachAnswerExported)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    ActionItemDraft a;
    a.sourceFingerprint = u"fa"_s;
    ActionItemDraft b;
    b.sourceFingerprint = u"fb"_s;
    b.isSelected = false;

    ActionItemExportState state;
    EXPECT_TRUE(state.canDismissReview());
    EXPECT_TRUE(state.beginExport(first));
    EXPECT_TRUE(state.isExporting());
    EXPECT_FALSE(state.canDismissReview());
    EXPECT_FALSE(state.beginExport(first));
    EXPECT_FALSE(state.beginExport(second));
    state.finishExport(second);
    EXPECT_EQ(state.exportingGeneration, first);
    state.markCommitted(a, first);
    state.finishExport(first);
    EXPECT_FALSE(state.isExporting());

    // Selection plays no part; another answer has exported nothing.
    EXPECT_EQ(state.pendingItems({a, b}, first), QList<ActionItemDraft>{b});
    EXPECT_EQ(state.pendingItems({a, b}, second), (QList<ActionItemDraft>{a, b}));
    EXPECT_EQ(state.committedCount(first), 1);
    EXPECT_EQ(state.committedCount(second), 0);
}

TEST(ActionItemsTest, TheUnavailableExporterFailsEveryExport)
{
    installTranslations();
    UnavailableCalendarExporter exporter;
    // Awaits the export as a caller does; it must end in the error, never in a result.
    const auto expectNoCalendar = [](auto task) {
        bool failedAsExpected = false;
        auto awaiting = [&](auto export_) -> QCoro::Task<> {
            try {
                (void)co_await std::move(export_);
            } catch (const CalendarError& error) {
                failedAsExpected = error.kind() == CalendarError::Case::noDefaultCalendar
                    && error.localizedDescription() == quorvane::tr("calendar.error.noDefaultCalendar")
                    && error.localizedDescription() != u"calendar.error.noDefaultCalendar"_s;
            }
        };
        QCoro::Task<> checking = awaiting(std::move(task));
        QCoreApplication::processEvents();
        EXPECT_TRUE(failedAsExpected);
    };
    expectNoCalendar(exporter.exportTasks({u"Call Ann"_s}, std::nullopt));
    CalendarEvent event;
    event.title = u"Review"_s;
    expectNoCalendar(exporter.exportEvent(event));
    // Until another is installed, the process's exporter is this one.
    expectNoCalendar(CalendarExporter::shared()->exportTasks({u"Call Ann"_s}, std::nullopt));
}

} // namespace
