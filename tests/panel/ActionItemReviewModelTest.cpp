// The review sheet's rows: the count the export uses, the due-date rules, the proposed date
// and edits bound to draft ids.

#include "panel/ActionItemReviewModel.h"

#include "foundation/Localization.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// The model works on the drafts held here and its hooks capture this object, so a Review must not
// be copied or moved. The model is declared last because its initialiser uses the members above
// it.
struct Review {
    QTimeZone zone{"Europe/Berlin"};
    QDateTime now{QDate(2026, 3, 2), QTime(14, 30), zone};
    QList<ActionItemDraft> drafts;
    // The model reads this through a hook and cannot see it change; after flipping it, a test
    // calls exportStateChanged().
    bool exporting = false;
    int exports = 0;
    int closes = 0;
    int edits = 0;
    ActionItemReviewModel model{drafts, ActionItemReviewHooks{[this] { return exporting; }, [this] { ++exports; },
                                                              [this] { ++closes; }, [this] { ++edits; },
                                                              [this] { return now; }, zone}};

    explicit Review(const QStringList& titles)
    {
        for (const QString& title : titles) {
            ActionItemDraft d;
            d.id = QUuid::createUuid();
            d.title = title;
            d.sourceFingerprint = ActionItemFingerprint::make(title);
            drafts.append(d);
        }
        // The drafts were added behind the model's back; sync() makes its rows match them.
        model.sync();
    }
    // The setters take the id in this form, without braces.
    QString id(int row) const { return drafts.at(row).id.toString(QUuid::WithoutBraces); }
    QVariant role(int row, ActionItemReviewModel::Role role) const { return model.data(model.index(row), role); }
    // Formats the date in the review's zone, so the result does not depend on the machine. No date
    // gives an empty string.
    QString due(int row) const
    {
        return drafts.at(row).dueDate ? drafts.at(row).dueDate->toTimeZone(zone).toString(u"yyyy-MM-dd HH:mm"_s) : QString();
    }
};

} // namespace

TEST(ActionItemReviewModel, CountDueDatesAndEditsByDraftId)
{
    installTranslations();
    // The clock stands at 14:30 on 2 March, so the proposed date is 09:00 on 3 March.
    const QString tomorrowNine = u"2026-03-03 09:00"_s;
    const struct {
        const char* name;
        QStringList titles;
        std::function<void(Review&)> check;
    } rows[] = {
        {"all unselected", {u"A"_s, u"B"_s},
         [](Review& r) {
             r.model.setSelected(r.id(0), false);
             r.model.setSelected(r.id(1), false);
             EXPECT_EQ(r.model.selectedCount(), 0);
             EXPECT_FALSE(r.model.canExport());
             // With nothing selected the request is dropped inside the model, not merely greyed
             // out in the view.
             r.model.requestExport();
             EXPECT_EQ(r.exports, 0);
         }},
        {"only blank titles", {u"  "_s, u"\n"_s},
         [](Review& r) {
             // A title of spaces or line breaks does not count, although its draft was never
             // unselected.
             EXPECT_EQ(r.model.selectedCount(), 0);
             EXPECT_FALSE(r.model.canExport());
         }},
        {"clearing a selected title lowers the count", {u"A"_s, u"B"_s},
         [](Review& r) {
             // Blanking one of two titles takes the count from 2 to 1 and must announce it once.
             QSignalSpy counted(&r.model, &ActionItemReviewModel::selectedCountChanged);
             EXPECT_EQ(r.model.selectedCount(), 2);
             r.model.setTitle(r.id(1), u" "_s);
             EXPECT_EQ(r.model.selectedCount(), 1);
             EXPECT_EQ(counted.count(), 1);
             // The selection itself is untouched; the count leaves out blank titles when it is
             // worked out.
             EXPECT_TRUE(r.drafts[1].isSelected);
             EXPECT_EQ(r.model.selectedCountText(), u"1 selected"_s);
             r.model.requestExport();
             EXPECT_EQ(r.exports, 1);
         }},
        {"calendar without a date, then reminders", {u"A"_s},
         [&](Review& r) {
             // Choosing the calendar fills in the proposed date when there is none. Going back to
             // reminders does not take it away again.
             r.model.setDestination(r.id(0), u"calendar"_s);
             EXPECT_EQ(r.due(0), tomorrowNine);
             EXPECT_TRUE(r.role(0, ActionItemReviewModel::HasDueDateRole).toBool());
             r.model.setDestination(r.id(0), u"reminders"_s);
             EXPECT_EQ(r.drafts[0].destination, ActionItemDestination::reminders);
             EXPECT_EQ(r.due(0), tomorrowNine);
         }},
        {"calendar keeps a date", {u"A"_s},
         [](Review& r) {
             // No sync() is needed here, because setDestination looks at the draft itself and
             // finds the date.
             r.drafts[0].dueDate = QDateTime(QDate(2026, 5, 1), QTime(16, 0), r.zone);
             r.model.setDestination(r.id(0), u"calendar"_s);
             EXPECT_EQ(r.due(0), u"2026-05-01 16:00"_s);
         }},
        {"untick, then tick", {u"A"_s},
         [&](Review& r) {
             r.drafts[0].dueDate = QDateTime(QDate(2026, 5, 1), QTime(16, 0), r.zone);
             r.model.sync();
             // Unticking discards the date and does not merely hide it, so ticking again proposes
             // tomorrow and not 1 May.
             r.model.setHasDueDate(r.id(0), false);
             EXPECT_EQ(r.due(0), QString());
             EXPECT_FALSE(r.role(0, ActionItemReviewModel::HasDueDateRole).toBool());
             r.model.setHasDueDate(r.id(0), true);
             EXPECT_EQ(r.due(0), tomorrowNine);
         }},
        {"an extracted date shows ticked", {u"A"_s},
         [](Review& r) {
             r.drafts[0].dueDate = QDateTime(QDate(2026, 3, 4), QTime(15, 30), r.zone);
             r.model.sync();
             EXPECT_TRUE(r.role(0, ActionItemReviewModel::HasDueDateRole).toBool());
             EXPECT_EQ(r.role(0, ActionItemReviewModel::DueYearRole).toInt(), 2026);
             // The role counts months from 0, so March is 2, while setDueDay below takes the same
             // month as 3.
             EXPECT_EQ(r.role(0, ActionItemReviewModel::DueMonthRole).toInt(), 2);
             EXPECT_EQ(r.role(0, ActionItemReviewModel::DueDayRole).toInt(), 4);
             EXPECT_EQ(r.role(0, ActionItemReviewModel::DueHourRole).toInt(), 15);
             EXPECT_EQ(r.role(0, ActionItemReviewModel::DueMinuteRole).toInt(), 30);
             r.model.setDueDay(r.id(0), 2026, 3, 10);
             // Changes the time alone; the day set just before is kept.
             r.model.setDueTime(r.id(0), 8, 5);
             EXPECT_EQ(r.due(0), u"2026-03-10 08:05"_s);
         }},
        {"a removed draft moves no edit", {u"A"_s, u"B"_s, u"C"_s},
         [](Review& r) {
             // The removal must arrive as one removed row. A reset would rebuild all rows and take
             // the field being typed in with them.
             QSignalSpy removed(&r.model, &QAbstractItemModel::rowsRemoved);
             QSignalSpy reset(&r.model, &QAbstractItemModel::modelReset);
             // Both ids are read before the removal, since B then moves from row 1 to row 0.
             const QString idOfB = r.id(1);
             const QString idOfA = r.id(0);
             // An export commits A while the user types into B.
             r.drafts.removeFirst();
             r.model.sync();
             EXPECT_EQ(removed.count(), 1);
             EXPECT_EQ(reset.count(), 0);
             r.model.setTitle(idOfB, u"B edited"_s);
             // The id of A matches no draft any more, so this edit is dropped. It touches no other
             // row and does not call the edit hook, hence one edit in total.
             r.model.setOwner(idOfA, u"nobody"_s);
             EXPECT_EQ(r.drafts[0].title, u"B edited"_s);
             EXPECT_EQ(r.drafts[1].title, u"C"_s);
             EXPECT_TRUE(r.drafts[0].owner.isEmpty());
             EXPECT_EQ(r.role(0, ActionItemReviewModel::TitleRole).toString(), u"B edited"_s);
             EXPECT_EQ(r.edits, 1);
         }},
        {"nothing moves while exporting", {u"A"_s},
         [](Review& r) {
             r.exporting = true;
             r.model.exportStateChanged();
             EXPECT_TRUE(r.model.isExporting());
             EXPECT_FALSE(r.model.canExport());
             // While an export runs, selecting, closing and exporting are all ignored; closing
             // works again once the state has changed back.
             r.model.setSelected(r.id(0), false);
             r.model.requestClose();
             r.model.requestExport();
             EXPECT_TRUE(r.drafts[0].isSelected);
             EXPECT_EQ(r.closes, 0);
             EXPECT_EQ(r.exports, 0);
             r.exporting = false;
             r.model.exportStateChanged();
             r.model.requestClose();
             EXPECT_EQ(r.closes, 1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new Review per row, so counters and drafts start afresh.
        Review review(row.titles);
        row.check(review);
    }
}

TEST(ActionItemReviewModel, TheProposedDateIsTomorrowAtNineOnTheCalendar)
{
    // A zone whose clocks jump from 09:00 to 10:00 on the last Sunday of March.
    const QTimeZone nineGap("XST-1XDT,M3.5.0/9,M10.5.0/3");
    const QTimeZone berlin("Europe/Berlin");
    // A zone the platform could not build from the rule string would be invalid, and the gap row
    // would prove nothing.
    ASSERT_TRUE(nineGap.isValid());
    // The day advances on the calendar and the time is then set to 09:00, so it stays 09:00 when
    // Berlin's offset goes from +01:00 to +02:00. At 23:50 the proposal is little more than nine
    // hours away. Where 09:00 does not exist, the time moves forward to 10:00.
    const struct {
        const char* name;
        QTimeZone zone;
        QDateTime now;
        QString expected;
    } cases[] = {
        {"ordinary day", berlin, QDateTime(QDate(2026, 3, 2), QTime(23, 50), berlin), u"2026-03-03 09:00 +01:00"_s},
        {"across a change", berlin, QDateTime(QDate(2026, 3, 28), QTime(8, 0), berlin), u"2026-03-29 09:00 +02:00"_s},
        {"09:00 in a gap", nineGap, QDateTime(QDate(2026, 3, 28), QTime(12, 0), nineGap), u"2026-03-29 10:00 +02:00"_s},
        {"end of the year", berlin, QDateTime(QDate(2026, 12, 31), QTime(18, 0), berlin), u"2027-01-01 09:00 +01:00"_s},
    };
    for (const auto& c : cases) {
        const QDateTime due = ActionItemReviewModel::defaultDueDate(c.now, c.zone);
        // Taken at the due moment and not at the present one, since a clock change may lie between
        // them.
        const int offset = c.zone.offsetFromUtc(due);
        // The offset is part of the text, so an hour on the wrong side of a change shows up. The
        // sign is printed apart from the absolute value: 7200 seconds become +02:00.
        const QString text = due.toTimeZone(c.zone).toString(u"yyyy-MM-dd HH:mm"_s)
            + QString::asprintf(" %c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 3600, std::abs(offset) % 3600 / 60);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}
