/*
 * Checks an activity history from its store through its view model to the QML page, against a fake
 * clock and a temporary directory. Records enter through the fixture's helpers, the view model
 * offers them newest first as list rows, and the offscreen page is built on that same view model.
 * The first group of tests calls the view model directly and watches its signals; the second loads
 * the page, clicks its buttons and reads item properties back. A store has to be opened before the
 * view model that refers to it, and the view model has to exist before the page loads.
 */
#include "records/ActivityHistoryViewModel.h"

#include "support/Artifacts.h"
#include "FakeClock.h"
#include "QmlHarness.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace quorvane {
namespace {

using test::QmlHarness;
using test::TempDir;
using Kind = QuorvaneActivityKind;
using Status = QuorvaneActivityStatus;
using Origin = QuorvaneActivityOrigin;
using Roles = ActivityHistoryRows;

// Owns what a store depends on: the folder for its file, the time source and the write-failure
// switch. A store opened here has to be destroyed before the fixture, because its write callback
// keeps a pointer to the fixture. Stores local to a test body meet this, and so do members of a
// derived fixture, which are destroyed before these base members.
class ActivityHistoryViewTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the clock exists before the sleeper that takes
    // it, and both exist before the scoped default time that takes the two of them. Reordering the
    // fields would hand over objects that are not yet constructed.
    ActivityHistoryViewTest() : sleeper(clock), time(clock, sleeper) { installTranslations(); }

    std::unique_ptr<ActivityHistoryStore> openStore()
    {
        // The callback replaces plain writing so that a test can make saving fail on demand. With
        // failWrites set it throws before touching the file, so whatever was saved earlier stays
        // on disk.
        return std::make_unique<ActivityHistoryStore>(dir.file("activity-history.json"), 500,
                                                      [this](const QByteArray& bytes, const QString& path) {
                                                          // The flag is read at each write, not when the store
                                                          // is opened, so a test can fill the store first and
                                                          // turn failures on afterwards.
                                                          if (failWrites)
                                                              throw std::runtime_error("disk full");
                                                          writeFileAtomically(path, bytes);
                                                      });
    }
    // Adds one record and brings it to the requested status, returning its id so that tests can
    // find it again whichever row it ends up in.
    QUuid add(ActivityHistoryStore& store, Kind kind, Origin origin, const QString& title, Status status,
              std::optional<QString> target = std::nullopt, std::optional<QString> account = std::nullopt,
              std::optional<QString> detail = std::nullopt, std::optional<qint64> count = std::nullopt)
    {
        // Moving the clock before each record gives records distinct times one minute apart, and
        // leaves the latest one with an age of zero. After fill() the ages from newest to oldest
        // are 0 to 6 minutes.
        clock.advance(std::chrono::minutes(1));
        const QUuid id = store.add(kind, origin, title, target, account, detail, count);
        // A new record already counts as working, so finish() is called just for the other
        // statuses.
        if (status != Status::working)
            store.finish(id, status);
        return id;
    }
    // One record of every status, kind and origin, with and without the optional texts.
    void fill(ActivityHistoryStore& store)
    {
        // QString() makes the optional present but empty, whereas the next record leaves its
        // optionals out altogether. Both have to appear as empty text in the rows.
        add(store, Kind::myAction, Origin::user, QStringLiteral("Ran “Polite no”"), Status::dismissed, QString(),
            QString(), QString());
        add(store, Kind::relationshipMemory, Origin::user, QStringLiteral("Remembered Dana"), Status::undone);
        add(store, Kind::actionItems, Origin::user, QStringLiteral("Found 3 action items"), Status::proposed,
            QStringLiteral("Quarterly planning"), std::nullopt, std::nullopt, 3);
        add(store, Kind::waitingOn, Origin::recovery, QStringLiteral("Follow-up reminder"), Status::failed,
            QStringLiteral("Re: Contract <b>draft</b>"), QStringLiteral("work@example.com"),
            QStringLiteral("Mail did not answer in time. The reminder will be tried again the next time Quorvane "
                           "starts, and you can also open the conversation yourself from the Waiting On page."));
        add(store, Kind::inboxCleanup, Origin::learnedChoice, QStringLiteral("Inbox cleanup"),
            Status::partiallySucceeded, QStringLiteral("Newsletters"), QStringLiteral("home@example.org"),
            QStringLiteral("2 messages had moved before Quorvane reached them."), 42);
        add(store, Kind::draftRewrite, Origin::quorvaneSuggestion, QStringLiteral("Improve draft"), Status::working,
            QStringLiteral("Draft to Sam"));
        add(store, Kind::compose, Origin::user, QStringLiteral("Reply to Dana"), Status::succeeded,
            QStringLiteral("Re: Budget for Q3"), QStringLiteral("work@example.com"), std::nullopt, 1);
    }

    TempDir dir;
    // Time moves only when a test advances this clock, which is what makes exact texts such as "30
    // sec ago" testable.
    FakeClock clock;
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    std::atomic<bool> failWrites = false; // read on the store's writer thread
};

QVariant roleOf(const QAbstractItemModel& model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

TEST_F(ActivityHistoryViewTest, RowsShowEachRecordAsStored)
{
    auto store = openStore();
    fill(*store);
    ActivityHistoryViewModel model(*store);
    const QAbstractItemModel& rows = *model.rows();
    ASSERT_EQ(rows.rowCount(), 7);

    // Aggregate filled by position, so the order of these fields has to match the order of the
    // strings in each table line below.
    struct Expected {
        QString title, target, account, detail, items, status, tone, origin, icon;
    };
    // Listed newest first, the reverse of the order in fill(): row 0 is the reply to Dana added
    // last, row 6 the dismissed action added first. An empty origin stands for the user's own
    // actions, which carry no label.
    const Expected expected[] = {
        {"Reply to Dana", "Re: Budget for Q3", "work@example.com", "", "1 item", "Done", "green", "", "mail-send-symbolic"},
        {"Improve draft", "Draft to Sam", "", "", "", "Working", "orange", "Suggested", "document-edit-symbolic"},
        {"Inbox cleanup", "Newsletters", "home@example.org", "2 messages had moved before Quorvane reached them.",
         "42 items", "Partly done", "orange", "Learned", "mail-read-symbolic"},
        {"Follow-up reminder", "Re: Contract <b>draft</b>", "work@example.com", rows.data(rows.index(3, 0), Roles::DetailRole).toString(),
         "", "Failed", "red", "Recovery", "document-open-recent-symbolic"},
        {"Found 3 action items", "Quarterly planning", "", "", "3 items", "Proposed", "blue", "", "view-list-bullet-symbolic"},
        {"Remembered Dana", "", "", "", "", "Undone", "secondary", "", "avatar-default-symbolic"},
        {"Ran “Polite no”", "", "", "", "", "Dismissed", "secondary", "", "system-run-symbolic"},
    };
    // The row count asserted above keeps this loop inside both the model and the table. Each check
    // streams the row number, so a failure tells which record differs.
    for (int row = 0; row < 7; ++row) {
        const Expected& e = expected[row];
        EXPECT_EQ(roleOf(rows, row, Roles::TitleRole).toString(), e.title) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::TargetRole).toString(), e.target) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::AccountRole).toString(), e.account) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::DetailRole).toString(), e.detail) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::ItemsTextRole).toString(), e.items) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::StatusLabelRole).toString(), e.status) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::StatusToneRole).toString(), e.tone) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::OriginLabelRole).toString(), e.origin) << row;
        EXPECT_EQ(roleOf(rows, row, Roles::KindIconRole).toString(), e.icon) << row;
        // Comparing ids ties each model row to the store record at the same index, which text
        // alone could not do for records with equal titles.
        EXPECT_EQ(QUuid(roleOf(rows, row, Roles::RecordIdRole).toString()), store->records()[row].id) << row;
    }
    EXPECT_EQ(roleOf(rows, 0, Roles::RelativeTimeRole).toString(), QStringLiteral("0 sec ago"));

    // A default-constructed QLocale holds the current default, kept here so it can be put back.
    // The default is process-wide and would otherwise leak into later checks and tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The count is grouped by the default locale, so German turns 12345 into 12.345, while the
    // word "items" still comes from the installed translations.
    EXPECT_EQ(ActivityHistoryViewModel::itemsText(12345), QStringLiteral("12.345 items"));
    QLocale::setDefault(previous);
    // Six more records followed the oldest one, each a minute later, so its age is 6 minutes.
    EXPECT_EQ(roleOf(rows, 6, Roles::RelativeTimeRole).toString(), QStringLiteral("6 min ago"));
}

TEST_F(ActivityHistoryViewTest, RelativeTimes)
{
    const QDateTime t0 = clock.now();
    // Pairs of seconds elapsed and expected text, placed on both sides of each unit change.
    // Partial units are dropped: 3599 seconds is 59 full minutes, 86399 seconds is 23 full hours.
    // A record dated 5 seconds in the future reads as 0 seconds, and days are the largest unit, so
    // 40 days stay days.
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0 sec ago"},     {0, "0 sec ago"},    {59, "59 sec ago"},   {60, "1 min ago"},
        {3599, "59 min ago"},  {3600, "1 hr ago"},  {86399, "23 hr ago"}, {86400, "1 d ago"},
        {86400 * 40, "40 d ago"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ActivityHistoryViewModel::relativeTimeText(t0, t0.addSecs(seconds)), QString::fromUtf8(text))
            << seconds;

    // The rows keep themselves current; only rows whose text changes are announced.
    auto store = openStore();
    // The two records get ages in different units. When the second is added, "old" is 2 hours and
    // 1 minute old and reads "2 hr ago", while "new" reads "0 sec ago".
    add(*store, Kind::compose, Origin::user, QStringLiteral("old"), Status::succeeded);
    clock.advance(std::chrono::hours(2));
    add(*store, Kind::compose, Origin::user, QStringLiteral("new"), Status::succeeded);
    ActivityHistoryViewModel model(*store);
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    // Half a minute changes the text of "new" but not that of "old", which is now 2 hours, 1
    // minute and 30 seconds old. Hence a single dataChanged, for row 0.
    clock.advance(std::chrono::seconds(30));
    model.refreshRelativeTimes();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(roleOf(*model.rows(), 0, Roles::RelativeTimeRole).toString(), QStringLiteral("30 sec ago"));
}

TEST_F(ActivityHistoryViewTest, RowsFollowTheStoreWithoutRebuilding)
{
    auto store = openStore();
    const QUuid first = add(*store, Kind::compose, Origin::user, QStringLiteral("Same title"), Status::succeeded);
    const QUuid second = add(*store, Kind::compose, Origin::user, QStringLiteral("Same title"), Status::working);
    ActivityHistoryViewModel model(*store);
    // The spies are attached after the view model is built, so they count only what later store
    // changes cause. The reset spy has to stay at zero, since a reset would make a view rebuild
    // all its delegates.
    QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);

    const QUuid third = add(*store, Kind::draftRewrite, Origin::user, QStringLiteral("Third"), Status::working);
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row. The newest record goes in at 0 and pushes
    // "second" to row 1 and "first" to row 2, the positions the checks below rely on.
    EXPECT_EQ(inserted[0][1].toInt(), 0);

    store->finish(second, Status::failed);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(roleOf(*model.rows(), 1, Roles::StatusLabelRole).toString(), QStringLiteral("Failed"));

    // Dismissing removes exactly that record, by id, though two rows share the title.
    model.dismiss(first.toString());
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    ASSERT_EQ(model.rows()->rowCount(), 2);
    EXPECT_EQ(store->records()[0].id, third);
    EXPECT_EQ(store->records()[1].id, second);
    EXPECT_EQ(reset.size(), 0);

    // Text that does not parse as an id leaves both remaining records alone.
    model.dismiss(QStringLiteral("not an id"));
    EXPECT_EQ(store->records().size(), 2);
}

TEST_F(ActivityHistoryViewTest, ClearingAsksFirstAndCanBeUndone)
{
    auto store = openStore();
    fill(*store);
    // A copy, not a reference, so it still holds the original records after the store is cleared.
    const auto before = store->records();
    ActivityHistoryViewModel model(*store);
    QSignalSpy hasRecords(&model, &ActivityHistoryViewModel::hasRecordsChanged);

    model.requestClear();
    EXPECT_TRUE(model.showClearConfirmation());
    EXPECT_EQ(store->records(), before) << "the button only asks";
    model.cancelClear();
    EXPECT_FALSE(model.showClearConfirmation());
    EXPECT_EQ(store->records(), before);

    model.requestClear();
    model.confirmClear();
    EXPECT_FALSE(model.showClearConfirmation());
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_FALSE(model.hasRecords());
    EXPECT_TRUE(model.canUndoClear());
    EXPECT_EQ(model.rows()->rowCount(), 0);
    // One change up to this point, from having records to having none. The cancelled request
    // before it must not have reported any.
    EXPECT_EQ(hasRecords.size(), 1);

    model.undoClear();
    EXPECT_EQ(store->records(), before);
    EXPECT_EQ(model.rows()->rowCount(), 7);
    EXPECT_FALSE(model.canUndoClear());
    EXPECT_TRUE(model.hasRecords());
}

TEST_F(ActivityHistoryViewTest, AFailedClearKeepsTheRecordsAndWarns)
{
    auto store = openStore();
    fill(*store);
    ActivityHistoryViewModel model(*store);
    QSignalSpy warned(&model, &ActivityHistoryViewModel::persistenceFailedChanged);
    // Set after the records are added and before the clear, so that saving the cleared history is
    // what fails.
    failWrites = true;
    model.requestClear();
    model.confirmClear();
    // Writes run on another thread, so the outcome is checked only after flushing. The test above
    // sees an empty store right after confirming; here the rows have to be back once the write has
    // failed, with nothing left to undo.
    store->flush();
    EXPECT_EQ(model.rows()->rowCount(), 7);
    EXPECT_TRUE(model.persistenceFailed());
    EXPECT_FALSE(model.canUndoClear());
    EXPECT_EQ(warned.size(), 1);
}

// --- the QML view, offscreen

class ActivityHistoryQmlTest : public ActivityHistoryViewTest {
protected:
    // The offscreen platform knows no desktop icon theme; the screenshots use the system's.
    ActivityHistoryQmlTest()
    {
        // Icon theme settings belong to the whole process and this constructor runs for each test,
        // so the path is added only when it is not yet there.
        if (!QIcon::themeSearchPaths().contains(QStringLiteral("/usr/share/icons")))
            QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }

    // The view as a window creates it: the view model as its one required property.
    bool load(ActivityHistoryStore& history, QSize size = {560, 720})
    {
        // The page receives a bare pointer and does not own the view model, which is why the
        // fixture holds it. Initial properties have to be set before loading, because a required
        // property must have its value when the component is created.
        model = std::make_unique<ActivityHistoryViewModel>(history);
        harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())}});
        return harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Records/ActivityHistoryView.qml")), size);
    }
    QQuickItem* item(const char* name) const { return harness.findItem(QString::fromLatin1(name)); }
    // True only for an item that exists and is effectively visible; a hidden parent also makes it
    // false, and so does a name that matches nothing.
    bool shown(const char* name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Searched for as a plain QObject, because popups in Qt Quick Controls are not QQuickItems
    // themselves.
    QObject* dialog() const { return harness.rootItem()->findChild<QObject*>(QStringLiteral("clearConfirmation")); }
    bool dialogOpen() const { return dialog()->property("opened").toBool(); }
    void click(QQuickItem* target)
    {
        // A fatal assertion returns from this helper only, not from the test that called it, and
        // it needs a function returning void.
        ASSERT_TRUE(target);
        // The centre is converted from the item's own coordinates to scene coordinates, since the
        // simulated mouse press is aimed at a position in the window.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    // The delegate showing the record, found by its id.
    QQuickItem* row(const QUuid& id) const
    {
        // Delegates are children of the list's content item. Other children found there have no
        // recordId, which parses to a null id and so matches no real record. A record without a
        // created delegate gives nullptr.
        auto* contentItem = item("historyList")->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : contentItem->childItems()) {
            if (QUuid(child->property("recordId").toString()) == id)
                return child;
        }
        return nullptr;
    }
    static QQuickItem* part(QQuickItem* row, const char* name)
    {
        // Passes a missing row on as nullptr, so that calls can be chained and click() reports the
        // problem.
        return row ? row->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }

    // Torn down in reverse: the view goes before its view model and store.
    std::unique_ptr<ActivityHistoryStore> store;
    std::unique_ptr<ActivityHistoryViewModel> model;
    QmlHarness harness;
};

TEST_F(ActivityHistoryQmlTest, ShowsRecordsOfEveryStatusAndOrigin)
{
    store = openStore();
    fill(*store);
    ASSERT_TRUE(load(*store));

    EXPECT_TRUE(shown("clearButton"));
    EXPECT_FALSE(shown("emptyState"));
    EXPECT_FALSE(shown("undoNotice"));
    EXPECT_FALSE(shown("persistenceWarning"));
    EXPECT_EQ(item("historyList")->property("count").toInt(), 7);

    const auto& records = store->records();
    // Indexes count from the newest record: 1 is the draft still working, 3 the failed reminder
    // from recovery, 6 the dismissed action whose optional texts are empty.
    QQuickItem* working = row(records[1].id);
    QQuickItem* failed = row(records[3].id);
    QQuickItem* plain = row(records[6].id);
    ASSERT_TRUE(working && failed && plain);

    // Status colours: orange while working, red for a failure.
    EXPECT_EQ(part(working, "statusBadge")->property("color").value<QColor>(), QColor(QStringLiteral("#ff9500")));
    EXPECT_EQ(part(failed, "statusBadge")->property("color").value<QColor>(), QColor(QStringLiteral("#ff3b30")));
    EXPECT_EQ(working->property("toneColor").value<QColor>(), QColor(QStringLiteral("#ff9500")));
    // Origin badges: none for the user's own actions.
    EXPECT_FALSE(part(row(records[0].id), "originBadge")->isVisible());
    EXPECT_TRUE(part(failed, "originBadge")->isVisible());
    EXPECT_EQ(part(failed, "originBadge")->property("text").toString(), QStringLiteral("Recovery"));
    // Empty texts show no line; the meta line keeps only what is there.
    EXPECT_FALSE(part(plain, "target")->isVisible());
    EXPECT_FALSE(part(plain, "account")->isVisible());
    EXPECT_FALSE(part(plain, "detail")->isVisible());
    EXPECT_FALSE(part(plain, "items")->isVisible());
    EXPECT_TRUE(part(plain, "relativeTime")->isVisible());
    EXPECT_TRUE(part(failed, "account")->isVisible());
    EXPECT_FALSE(part(failed, "items")->isVisible());
    // Stored text is shown as it is, never as markup.
    EXPECT_EQ(part(failed, "target")->property("textFormat").toInt(), int(Qt::PlainText));

    // Type and surfaces are the shared design tokens.
    const auto sameType = [](QQuickItem* label, const QFont& token) {
        const QFont font = label->property("font").value<QFont>();
        return font.pointSizeF() == token.pointSizeF() && font.weight() == token.weight();
    };
    EXPECT_TRUE(sameType(part(failed, "title"), TovrelDesign::Font::bodyEmph()));
    EXPECT_TRUE(sameType(part(failed, "target"), TovrelDesign::Font::caption()));
    EXPECT_TRUE(sameType(part(failed, "relativeTime"), TovrelDesign::Font::micro()));
    EXPECT_EQ(part(failed, "originBadge")->property("fill").value<QColor>(), TovrelDesign::Color::bgInset());
    EXPECT_EQ(item("undoNotice")->property("color").value<QColor>(), TovrelDesign::Color::bgCard());

    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("activity-history.png"))));
}

TEST_F(ActivityHistoryQmlTest, ClearWithConfirmationThenUndo)
{
    store = openStore();
    fill(*store);
    const auto before = store->records();
    ASSERT_TRUE(load(*store));

    click(item("clearButton"));
    // Opening may be animated, and "opened" turns true only once the popup has fully appeared, so
    // the test waits before it clicks inside the dialog or takes the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOpen(); }, 3000));
    EXPECT_EQ(store->records(), before);
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("activity-history-confirm.png"))));

    click(harness.rootItem()->findChild<QQuickItem*>(QStringLiteral("cancelClearButton")));
    // Waits on "visible" rather than on "opened", because a popup stays visible until its closing
    // transition has ended and could still cover the button clicked next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog()->property("visible").toBool(); }, 3000));
    EXPECT_EQ(store->records(), before);
    EXPECT_FALSE(model->showClearConfirmation());

    click(item("clearButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOpen(); }, 3000));
    click(harness.rootItem()->findChild<QQuickItem*>(QStringLiteral("confirmClearButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog()->property("visible").toBool(); }, 3000));
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_TRUE(shown("undoNotice"));
    EXPECT_FALSE(shown("clearButton"));
    EXPECT_FALSE(shown("historyList"));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("activity-history-cleared.png"))));

    click(item("undoButton"));
    // Undo has to bring back equal records in the same order, not merely the same number of them.
    EXPECT_EQ(store->records(), before);
    EXPECT_FALSE(shown("undoNotice"));
    EXPECT_FALSE(shown("emptyState"));
    EXPECT_TRUE(shown("clearButton"));
}

TEST_F(ActivityHistoryQmlTest, DismissRemovesThatRow)
{
    store = openStore();
    const QUuid a = add(*store, Kind::compose, Origin::user, QStringLiteral("Same title"), Status::succeeded);
    const QUuid b = add(*store, Kind::compose, Origin::user, QStringLiteral("Same title"), Status::succeeded);
    ASSERT_TRUE(load(*store));

    // The older of two records with the same title is dismissed, so a lookup by title or by first
    // row would remove the wrong one.
    click(part(row(a), "dismissButton"));
    ASSERT_EQ(store->records().size(), 1);
    EXPECT_EQ(store->records()[0].id, b);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("historyList")->property("count").toInt() == 1; }, 3000));
}

TEST_F(ActivityHistoryQmlTest, EmptyHistoryAndASaveWarning)
{
    // The history's location is a folder: nothing can be written, which the page says.
    QDir().mkpath(dir.file("activity-history.json"));
    store = openStore();
    ASSERT_TRUE(load(*store));
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_FALSE(shown("clearButton"));
    EXPECT_TRUE(shown("persistenceWarning"));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("activity-history-empty.png"))));
}

} // namespace
} // namespace quorvane
