// The review sheet on screen with realistic drafts: a dated item, one for the calendar, one
// left out and dimmed, one whose title wraps over three lines; at rest and while an export
// runs (list, close and cancel disabled, the export button busy). Titles stay plain text.

#include "Artifacts.h"
#include "QmlHarness.h"
#include "panel/ActionItemReviewModel.h"
#include "ui/TovrelDesign.h"

#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

namespace quorvane::test {
namespace {

using namespace Qt::StringLiterals;

QQuickItem* find(QQuickItem* under, const QString& name)
{
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = find(child, name))
            return found;
    }
    return nullptr;
}

ActionItemDraft draft(const QString& title)
{
    ActionItemDraft d;
    d.id = QUuid::createUuid();
    d.title = title;
    d.sourceFingerprint = ActionItemFingerprint::make(title);
    return d;
}

TEST(ActionItemReviewQmlTest, TheSheetAtRestAndDuringAnExport)
{
    installTranslations();
    registerDesignModule();
    const QTimeZone zone("Europe/Berlin");
    QList<ActionItemDraft> drafts{
        draft(u"Call the bank tomorrow at 3pm about the <b>credit</b> line"_s),
        draft(u"Plan the quarterly review with Dee"_s),
        draft(u"Send the old deck to Gus"_s),
        draft(u"Collect the signed delivery notes from the warehouse in Bergen, check every pallet count against the "
              "March order, and send the differences to the supplier's account manager with the photos"_s),
    };
    drafts[0].dueDate = QDateTime(QDate(2026, 3, 3), QTime(15, 0), zone);
    drafts[0].owner = u"Ana"_s;
    drafts[2].isSelected = false;
    bool exporting = false;
    int exports = 0;
    ActionItemReviewModel model(drafts, ActionItemReviewHooks{[&] { return exporting; }, [&] { ++exports; }, {}, {},
                                                             [&] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0), zone); },
                                                             zone});
    model.setDestination(drafts[1].id.toString(QUuid::WithoutBraces), u"calendar"_s);

    QmlHarness harness;
    harness.setContextProperty(u"reviewModel"_s, &model);
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/ActionItemReviewProbe.qml"), {632, 600}));
    QQuickItem* root = harness.view().contentItem();
    const auto item = [&](const QString& name) { return find(root, name); };

    QQuickItem* title = find(item(u"actionReviewItem.0"_s), u"actionReviewTitle"_s);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(title->property("text").toString(), drafts[0].title);
    // The dated and the calendar rows show their date; the others do not.
    for (const auto& [row, dated] : {std::pair{0, true}, std::pair{1, true}, std::pair{2, false}, std::pair{3, false}}) {
        QQuickItem* day = find(item(u"actionReviewItem."_s + QString::number(row)), u"actionReviewDueDay"_s);
        ASSERT_TRUE(day);
        EXPECT_EQ(day->isVisible(), dated) << row;
    }
    EXPECT_LT(item(u"actionReviewItem.2"_s)->opacity(), 0.7);
    QQuickItem* longTitle = find(item(u"actionReviewItem.3"_s), u"actionReviewTitle"_s);
    EXPECT_GT(longTitle->height(), 2.5 * title->height());
    EXPECT_EQ(item(u"actionReviewCount"_s)->property("text").toString(), trFormat("actions.selected_count", 3));
    EXPECT_TRUE(item(u"actionReviewExport"_s)->isEnabled());
    EXPECT_FALSE(item(u"actionReviewProgress"_s)->isVisible());
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(u"aiparse-review-rest.png"_s)));

    // Ticking the item left out writes into its draft.
    QMetaObject::invokeMethod(find(item(u"actionReviewItem.2"_s), u"actionReviewSelected"_s), "toggle");
    QMetaObject::invokeMethod(find(item(u"actionReviewItem.2"_s), u"actionReviewSelected"_s), "toggled");
    EXPECT_TRUE(drafts[2].isSelected);
    drafts[2].isSelected = false;
    model.sync();

    exporting = true;
    model.exportStateChanged();
    EXPECT_FALSE(item(u"actionReviewList"_s)->isEnabled());
    EXPECT_FALSE(item(u"actionReviewClose"_s)->isEnabled());
    EXPECT_FALSE(item(u"actionReviewCancel"_s)->isEnabled());
    EXPECT_FALSE(item(u"actionReviewExport"_s)->isEnabled());
    EXPECT_TRUE(item(u"actionReviewProgress"_s)->isVisible());
    // The spinner fades in before it is pictured.
    QQuickItem* spinner = item(u"actionReviewProgress"_s)->property("contentItem").value<QQuickItem*>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner && qFuzzyCompare(spinner->opacity(), 1.0); }));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(u"aiparse-review-exporting.png"_s)));
    EXPECT_EQ(exports, 0);

    // The due day on a month's calendar, opened on the due date's month.
    exporting = false;
    model.exportStateChanged();
    QMetaObject::invokeMethod(find(item(u"actionReviewItem.0"_s), u"actionReviewDueDay"_s), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* grid = item(u"actionReviewMonthGrid"_s);
        return grid && grid->isVisible() && grid->property("month").toInt() == 2;
    }));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(u"aiparse-review-calendar.png"_s)));
    // A picked day keeps the time of day, whatever the zone of the machine.
    QMetaObject::invokeMethod(item(u"actionReviewMonthGrid"_s), "clicked", Q_ARG(QDate, QDate(2026, 3, 10)));
    ASSERT_TRUE(drafts[0].dueDate);
    EXPECT_EQ(drafts[0].dueDate->toTimeZone(zone), QDateTime(QDate(2026, 3, 10), QTime(15, 0), zone));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* grid = item(u"actionReviewMonthGrid"_s);
        return !grid || !grid->isVisible();
    }));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
