/*
 * Tests the Today page at two levels. The first two tests call TodayViewModel directly, for its
 * derived numbers and for its column rule. The last two load the real QML page over a
 * FakeRootModel, which hands the page the fixture's follow-up, activity and ledger stores and
 * records each navigation request in its calls list. Data has to be in the stores before a model's
 * values are read, and the root model has to outlive the harness that shows it.
 */
#include "PageFixture.h"
#include "QmlHarness.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using S = FollowUpState;
using Status = QuorvaneActivityStatus;

// The page gets the root model as a bare pointer, so a test declares the root before the harness
// and the harness is destroyed first.
class TodayPageTest : public PageFixture {
protected:
    // Loads the page over the fixture's stores.
    std::unique_ptr<QmlHarness> loadPage(FakeRootModel& root, QSize size = {980, 1000})
    {
        // Initial properties take effect when the root item is created, so they are set before
        // load. The load check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        auto harness = std::make_unique<QmlHarness>();
        harness->view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        EXPECT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/TodayPage.qml")), size));
        return harness;
    }
    void click(QmlHarness& harness, const QString& objectName)
    {
        // A missing item ends only this helper, not the calling test. Nothing scrolls here, so the
        // item's centre must already lie inside the window.
        QQuickItem* item = findVisual(harness.rootItem(), objectName);
        ASSERT_TRUE(item) << objectName.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    }
};

TEST_F(TodayPageTest, DerivesCountsTimeSavedAndRecentActivity)
{
    // The counts are in the order due, waiting, replied, the same order as the three tiles.
    struct Row {
        const char* name;
        QList<FollowUp> items;
        double savedSeconds;
        int records;
        TodayCounts counts;
        const char* dueTone;
        bool timeSaved;
    };
    const Row rows[] = {
        {"nothing at all", {}, 0, 0, {0, 0, 0}, "green", false},
        {"one due", {followUp(1, S::due, -2)}, 0, 0, {1, 0, 0}, "orange", false},
        {"each state only where it belongs",
         {followUp(1, S::pending, 5), followUp(2, S::waiting, 9), followUp(3, S::due, -1), followUp(4, S::dismissed, 2)},
         0, 0, {1, 2, 0}, "orange", false},
        {"replied 6 days ago counts, 8 days ago or without a receipt does not",
         {followUp(1, S::replied, -24, {}, {}, 6), followUp(2, S::replied, -24, {}, {}, 8),
          followUp(3, S::replied, -24, {}, {}, -1)},
         0, 0, {0, 0, 1}, "green", false},
        {"599 s saved: no panel", {}, 599, 0, {0, 0, 0}, "green", false},
        {"600 s saved: the panel", {}, 600, 0, {0, 0, 0}, "green", true},
        {"seven records: five, newest first", {}, 0, 7, {0, 0, 0}, "green", false},
    };
    // All rows run on one fixture, so each reopens the follow-ups and ledger and clears the
    // activity; otherwise records of an earlier row would be counted again.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        openFollowUps(row.items);
        openLedger(row.savedSeconds, 14);
        activity->clear();
        // With seven records, Record 0 is 70 minutes old and Record 6 is 10 minutes old. Odd
        // numbers succeeded, even ones failed.
        for (int i = 0; i < row.records; ++i)
            addRecord(QStringLiteral("Record %1").arg(i), i % 2 ? Status::succeeded : Status::failed, 70 - i * 10);

        TodayViewModel model(*followUps, *activity, *ledger, {});
        EXPECT_EQ(model.counts(), row.counts);
        const QVariantList tiles = model.metricTiles();
        ASSERT_EQ(tiles.size(), 3);
        EXPECT_EQ(tiles[0].toMap().value("value").toInt(), row.counts.due);
        EXPECT_EQ(tiles[0].toMap().value("tone").toString(), QLatin1String(row.dueTone));
        EXPECT_EQ(tiles[1].toMap().value("value").toInt(), row.counts.waiting);
        EXPECT_EQ(tiles[2].toMap().value("value").toInt(), row.counts.replied);

        // The panel starts at exactly 600 seconds, which the headline gives as 10 minutes; 599 is
        // still too little.
        EXPECT_EQ(model.showsTimeSaved(), row.timeSaved);
        if (row.timeSaved) {
            EXPECT_EQ(model.timeSavedHeadline(), QStringLiteral("10 min saved so far"));
            EXPECT_TRUE(model.timeSavedSubtitle().contains(QStringLiteral("14"))) << model.timeSavedSubtitle().toStdString();
        }

        const ActivityHistoryRows& recent = model.recentRows();
        // This must stop the test on a mismatch, as the loop below trusts the row count.
        ASSERT_EQ(recent.rowCount(), std::min(row.records, 5));
        EXPECT_EQ(model.hasRecentActivity(), row.records > 0);
        for (int i = 0; i < recent.rowCount(); ++i) {
            // For seven records, row 0 is Record 6 (red, 10 min ago) and row 4 is Record 2 (red,
            // 50 min ago); Records 1 and 0 are cut off.
            const int n = row.records - 1 - i; // the newest was added last
            const QModelIndex at = recent.index(i, 0);
            EXPECT_EQ(at.data(ActivityHistoryRows::TitleRole).toString(), QStringLiteral("Record %1").arg(n));
            EXPECT_EQ(at.data(ActivityHistoryRows::StatusToneRole).toString(),
                      n % 2 ? QStringLiteral("green") : QStringLiteral("red"));
            EXPECT_EQ(at.data(ActivityHistoryRows::RelativeTimeRole).toString(),
                      QStringLiteral("%1 min ago").arg(70 - n * 10));
        }
    }
}

TEST_F(TodayPageTest, QuickActionColumnsFollowTheWidth)
{
    // Even a width of 100 must give one column, never zero.
    const std::pair<double, int> widths[] = {{300, 2}, {700, 5}, {1000, 7}, {100, 1}};
    for (const auto& [width, columns] : widths)
        EXPECT_EQ(TodayViewModel::columnsForWidth(width), columns) << width;
}

TEST_F(TodayPageTest, EveryTileAndActionLeadsWhereItSays)
{
    FakeRootModel root(*followUps, *activity, *ledger);
    auto harness = loadPage(root);
    const std::pair<const char*, const char*> routes[] = {
        {"metricTile0", "select:waitingOn"}, {"metricTile1", "select:waitingOn"}, {"metricTile2", "select:waitingOn"},
        {"quickAction0", "assistant"},       {"quickAction1", "inboxReset"},      {"quickAction2", "select:myActions"},
        {"quickAction3", "select:memory"},   {"quickAction4", "select:voice"},    {"viewAllButton", "select:activity"},
    };
    for (const auto& [button, call] : routes) {
        // Cleared before each click, so the comparison proves that this click made exactly one
        // call.
        root.calls.clear();
        click(*harness, QString::fromLatin1(button));
        EXPECT_EQ(root.calls, QStringList{QString::fromLatin1(call)}) << button;
    }
}

TEST_F(TodayPageTest, FollowsTheStoresAndShowsTitlesAsPlainText)
{
    // The due time has already passed, yet the item first counts as waiting: the counts go by the
    // stored state, not by the clock.
    openFollowUps({followUp(1, S::pending, -1)});
    FakeRootModel root(*followUps, *activity, *ledger);
    auto harness = loadPage(root);
    ASSERT_TRUE(root.today);
    EXPECT_TRUE(findVisual(harness->rootItem(), QStringLiteral("noActivity"))->isVisible());
    EXPECT_EQ(root.today->counts(), (TodayCounts{0, 1, 0}));

    // The overdue pass of the workspace makes it due; the page follows at once.
    followUps->advanceOverdue(now());
    // No events are processed before this check, so the counts must be up to date as soon as
    // advanceOverdue returns.
    EXPECT_EQ(root.today->counts(), (TodayCounts{1, 0, 0}));

    addRecord(QStringLiteral("<b>Reply</b> to Dana"), Status::succeeded, 3);
    // Lets queued updates reach the QML items before they are looked up.
    QCoreApplication::processEvents();
    EXPECT_FALSE(findVisual(harness->rootItem(), QStringLiteral("noActivity"))->isVisible());
    QQuickItem* title = findVisual(harness->rootItem(), QStringLiteral("recentTitle"));
    ASSERT_TRUE(title);
    // The title must keep its markup as literal characters, so both the format and the unchanged
    // text are checked.
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("<b>Reply</b> to Dana"));
}

} // namespace
} // namespace quorvane::test
