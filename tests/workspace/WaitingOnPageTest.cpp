/*
 * Tests the Waiting-on page from the order of its rows up to the loaded QML, with a fake mail
 * source and a clock the tests move by hand. Each test first fills the follow-up store with
 * openFollowUps, then puts a view model or a whole page over that store and the activity store. A
 * check goes from the view model through the store to the source, and its outcome lands in the
 * newest activity record. Closing source->door holds a check half way, so the working state can be
 * seen before the answer arrives. A failed check starts a back-off in the store, which the view
 * model shows as a countdown and a disabled button.
 */
#include "PageFixture.h"
#include "QmlHarness.h"
#include "followups/FollowUpFixtures.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using S = FollowUpState;
using M = FollowUpTrackingMode;
using Status = QuorvaneActivityStatus;
using Rows = WaitingOnRows;

// The other side's answer to follow-up `n` as the mail program lists it.
FollowUpMailMetadata answerTo(int n, const QString& from, const QDateTime& when)
{
    // The References header ties the answer to its follow-up. With n = 1 the message is answer.1,
    // its number is 500 + 1 = 501, and it refers to reply.1.
    FollowUpMailMetadata m = metadata(QStringLiteral("<answer.%1@northwind.example>").arg(n), 500 + n, when, from,
                                      {QStringLiteral("me@me.example")}, QStringLiteral("Re: Q3 planning offsite"),
                                      QStringLiteral("References: <reply.%1@northwind.example>\n").arg(n));
    m.mailboxName = QStringLiteral("INBOX");
    return m;
}

// Reduces follow-ups to their subjects, so that a whole order is compared in one step and a
// failure prints readable names.
QStringList subjects(const QList<FollowUp>& items)
{
    QStringList out;
    for (const FollowUp& f : items)
        out << f.subject;
    return out;
}

// Reads column 0, as the rows carry their values in roles and not in columns.
QVariant roleOf(const QAbstractItemModel& model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

class WaitingOnPageTest : public PageFixture {
protected:
    // Loads the page over the given root model. The page gets only a raw pointer, so root must
    // outlive the returned harness; the tests declare root first for that reason.
    std::unique_ptr<QmlHarness> loadPage(FakeRootModel& root, QSize size = {760, 560})
    {
        auto harness = std::make_unique<QmlHarness>();
        harness->view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one. Callers check what they need from the page
        // themselves.
        EXPECT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/WaitingOnPage.qml")), size));
        return harness;
    }
    // Runs a check with no view model involved and blocks until it ends. A model over the same
    // stores therefore has to learn the result from the stores.
    WaitingOnCheckOutcome check()
    {
        return QCoro::waitFor(WaitingOnViewModel::runManualCheck(followUps.get(), activity.get()));
    }
    // The records are kept newest first. At least one must exist, so a check has to be started
    // before this is called.
    const QuorvaneActivityRecord& newestRecord() const { return activity->records().first(); }
};

TEST_F(WaitingOnPageTest, ListsActiveFirstThenByDueTime)
{
    // The third argument is the due time in hours from now, negative when past. Here the completed
    // ones are the oldest, at -60 and -50, so sorting by time alone would put them on top.
    const FollowUp lateDue = followUp(1, S::due, -1, QStringLiteral("Late due"));
    const FollowUp early = followUp(2, S::pending, -30, QStringLiteral("Early pending"));
    const FollowUp replied = followUp(3, S::replied, -50, QStringLiteral("Replied"));
    const FollowUp dismissed = followUp(4, S::dismissed, -60, QStringLiteral("Dismissed"));
    const FollowUp sameA = followUp(5, S::waiting, 4, QStringLiteral("Same time A"));
    const FollowUp sameB = followUp(6, S::waiting, 4, QStringLiteral("Same time B"));
    struct Row {
        const char* name;
        QList<FollowUp> items;
        bool includeCompleted;
        QStringList expected;
    };
    // With completed ones shown, the active pair comes first as -30, -1 and the completed pair
    // follows as -60, -50. In the equal-time row B is stored before A, so a sort that is not
    // stable, or one that falls back to the subject or the ID, would fail.
    const Row rows[] = {
        {"completed hidden", {replied, lateDue, dismissed, early}, false, {"Early pending", "Late due"}},
        {"completed after every active one", {replied, lateDue, dismissed, early}, true,
         {"Early pending", "Late due", "Dismissed", "Replied"}},
        {"equal due times keep the store's order", {sameB, sameA}, false, {"Same time B", "Same time A"}},
        {"an empty store", {}, true, {}},
        {"only completed ones while hidden", {replied, dismissed}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The ordering is checked twice: here as a plain function on a list, and below through a
        // model over a store holding the same items.
        EXPECT_EQ(subjects(WaitingOnViewModel::displayed(row.items, row.includeCompleted)), row.expected);

        openFollowUps(row.items);
        WaitingOnViewModel model(*followUps, *activity);
        model.setIncludeCompleted(row.includeCompleted);
        // Empty refers to what is displayed, not to the store: two completed follow-ups that are
        // hidden still make the page empty.
        EXPECT_EQ(model.isEmpty(), row.expected.isEmpty());
        EXPECT_EQ(subjects(model.rowModel().followUps()), row.expected);
    }
}

TEST_F(WaitingOnPageTest, RowsShowStateTrackingDueTimeAndDismissOnlyWhenOpen)
{
    struct Row {
        FollowUp item;
        const char* label;
        const char* tone;
        const char* symbol;
        const char* tracking;
        const char* due;
        bool dismissable;
    };
    // Due times are cut down to whole units: 3.5 h gives 3 h, 30 h gives 1 d, half an hour gives
    // 30 min and 72 h gives 3 d. The last one, 0.001 h, is under four seconds away and reads as
    // now.
    const Row rows[] = {
        {followUp(1, S::pending, 3.5), "Pending", "blue", "hourglass", "Watching for a reply", "due in 3 h", true},
        {followUp(2, S::waiting, 30), "Waiting", "blue", "clock.arrow.circlepath", "Watching for a reply", "due in 1 d", true},
        {followUp(3, S::due, -0.5, {}, {}, 1, M::reminderOnly), "Due", "orange", "bell.badge.fill", "Reminder only",
         "due 30 min ago", true},
        {followUp(4, S::replied, -72), "Replied", "green", "bubble.left.and.bubble.right.fill", "Watching for a reply",
         "due 3 d ago", false},
        {followUp(5, S::dismissed, 0.001), "Dismissed", "secondary", "xmark.circle", "Watching for a reply", "due now",
         false},
    };
    QList<FollowUp> items;
    for (const Row& r : rows)
        items << r.item;
    openFollowUps(items);
    WaitingOnViewModel model(*followUps, *activity);
    // The replied and the dismissed follow-up are hidden by default, which would leave three rows
    // instead of five.
    model.setIncludeCompleted(true);
    const QAbstractItemModel& list = *model.rows();
    ASSERT_EQ(list.rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const Row& r = rows[i];
        // The rows come in display order; find each follow-up's row.
        int at = -1;
        // The role gives the ID without braces and in upper case, so the follow-up's own ID is
        // brought to that form. The search is repeated for each follow-up because the dismissals
        // of earlier rounds move rows.
        for (int j = 0; j < 5; ++j)
            if (roleOf(list, j, Rows::FollowUpIdRole).toString() == r.item.id.toString(QUuid::WithoutBraces).toUpper())
                at = j;
        ASSERT_GE(at, 0) << i;
        EXPECT_EQ(roleOf(list, at, Rows::StateLabelRole).toString(), QLatin1String(r.label)) << i;
        EXPECT_EQ(roleOf(list, at, Rows::StateToneRole).toString(), QLatin1String(r.tone)) << i;
        EXPECT_EQ(roleOf(list, at, Rows::StateSymbolRole).toString(), QLatin1String(r.symbol)) << i;
        EXPECT_EQ(roleOf(list, at, Rows::TrackingLabelRole).toString(), QLatin1String(r.tracking)) << i;
        EXPECT_EQ(roleOf(list, at, Rows::DueTextRole).toString(), QLatin1String(r.due)) << i;
        EXPECT_EQ(roleOf(list, at, Rows::CanDismissRole).toBool(), r.dismissable) << i;

        // Dismissing works only where the button shows.
        model.dismiss(r.item.id.toString());
        // The result is read from the store and not from the row, so the dismissal must have
        // reached the data itself.
        const auto stored = std::find_if(followUps->items().begin(), followUps->items().end(),
                                         [&](const FollowUp& f) { return f.id == r.item.id; });
        // The first three end up dismissed. The replied one must stay replied, so a dismiss call
        // is refused even when it does not come from the button.
        EXPECT_EQ(stored->state, r.dismissable ? S::dismissed : r.item.state) << i;
    }
}

TEST_F(WaitingOnPageTest, ManualCheckRecordsWhatItFound)
{
    // A record's affectedCount changes its meaning during a check: activeAtStart is expected while
    // it works, newlyReplied once it is done.
    struct Row {
        const char* name;
        QList<FollowUp> items;
        QList<FollowUpMailMetadata> answers;
        bool fails;
        Status status;
        int newlyReplied;
        qint64 activeAtStart;
        const char* detail;
    };
    // Ten minutes before the present, so the answers have already arrived when the check runs.
    const QDateTime soon = now().addSecs(-600);
    // In the first row three are active and two get an answer, so the count goes from 3 to 2. In
    // the third both have an answer in the mailbox, but follow-up 1 was replied to before, which
    // leaves 1 active at the start and 1 new. Two senders are used so that each answer fits just
    // one follow-up.
    const Row rows[] = {
        {"two new replies",
         {followUp(1, S::waiting, 2), followUp(2, S::due, -2, {}, QStringLiteral("dana.whitfield@contoso.example")),
          followUp(3, S::waiting, 6)},
         {answerTo(1, QStringLiteral("ben.okafor@northwind.example"), soon),
          answerTo(2, QStringLiteral("dana.whitfield@contoso.example"), soon)},
         false, Status::succeeded, 2, 3, "2 new replies found."},
        {"none", {followUp(1, S::waiting, 2)}, {}, false, Status::succeeded, 0, 1, "0 new replies found."},
        {"an already replied one is not new",
         {followUp(1, S::replied, -5), followUp(2, S::waiting, 2, {}, QStringLiteral("dana.whitfield@contoso.example"))},
         {answerTo(1, QStringLiteral("ben.okafor@northwind.example"), soon),
          answerTo(2, QStringLiteral("dana.whitfield@contoso.example"), soon)},
         false, Status::succeeded, 1, 1, "1 new reply found."},
        {"the mail program fails", {followUp(1, S::waiting, 2)}, {}, true, Status::failed, 0, 1,
         "Mail could not be checked for replies."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        openFollowUps(row.items);
        // Both fields are set for each row, even to empty or false, so that nothing carries over
        // from the row before.
        source->received = row.answers;
        source->receivedFails = row.fails;

        // While the mail program is asked, the record is open with the active count.
        source->door.close();
        WaitingOnViewModel model(*followUps, *activity);
        QSignalSpy finished(&model, &WaitingOnViewModel::checkFinished);
        // Returns while the source is still held at the door. The working state must show at once,
        // before the event loop has run.
        model.refresh();
        EXPECT_TRUE(model.refreshing());
        EXPECT_FALSE(model.canRefresh());
        const QuorvaneActivityRecord open = newestRecord();
        EXPECT_EQ(open.status, Status::working);
        EXPECT_EQ(open.kind, QuorvaneActivityKind::waitingOn);
        EXPECT_EQ(open.origin, QuorvaneActivityOrigin::user);
        EXPECT_EQ(open.destination, QuorvaneActivityDestination::waitingOn);
        EXPECT_EQ(open.title, QStringLiteral("Checked Mail for replies"));
        EXPECT_EQ(open.affectedCount, row.activeAtStart);

        // Opening the door only lets the check go on; it completes in the event loop that the wait
        // below runs.
        source->door.open();
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_FALSE(model.refreshing());
        const QuorvaneActivityRecord done = newestRecord();
        EXPECT_EQ(done.status, row.status);
        EXPECT_EQ(done.affectedCount, row.newlyReplied);
        EXPECT_EQ(done.detail, QString::fromUtf8(row.detail));
        // Only the failed check raises the notice; a check that finds no replies is still a
        // success.
        EXPECT_EQ(model.showsFailureNotice(), row.fails);
    }
}

TEST_F(WaitingOnPageTest, ACheckOutlivesThePageThatStartedIt)
{
    openFollowUps({followUp(1, S::waiting, 2)});
    source->received = {answerTo(1, QStringLiteral("ben.okafor@northwind.example"), now())};
    source->door.close();
    // On the heap, so that the model can be destroyed in the middle of the check. The stores
    // belong to the fixture and live on.
    auto model = std::make_unique<WaitingOnViewModel>(*followUps, *activity);
    model->refresh();
    model.reset(); // the user went to another page

    source->door.open();
    // The record is polled because the model that would have sent checkFinished is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestRecord().status != Status::working; }, 5000));
    EXPECT_EQ(newestRecord().status, Status::succeeded);
    EXPECT_EQ(newestRecord().affectedCount, 1);
}

TEST_F(WaitingOnPageTest, BackOffDisablesTheButtonWithACountdownUntilItEnds)
{
    openFollowUps({followUp(1, S::waiting, 2)});
    WaitingOnViewModel model(*followUps, *activity);
    EXPECT_FALSE(model.backoffTimerActive()); // no back-off, no timer

    source->receivedFails = true;
    // The model is not told of this check. It must pick up the failure and the back-off from the
    // store.
    EXPECT_FALSE(check().succeeded); // the store now refuses checks for 900 s
    EXPECT_TRUE(model.showsFailureNotice());
    EXPECT_TRUE(model.backoffRunning());
    EXPECT_FALSE(model.canRefresh());
    // 900 s is 15 minutes. The exact text can be expected because the test clock stands still
    // until it is advanced.
    EXPECT_EQ(model.backoffCountdown(), QStringLiteral("0:15:00"));
    EXPECT_TRUE(model.backoffTimerActive());

    QSignalSpy changed(&model, &WaitingOnViewModel::refreshStateChanged);
    // Leaves 900 - 899 = 1 second. The model's timer ticks in real time but reads the test clock,
    // so the wait of 1.5 s has room for one tick.
    clock.advance(std::chrono::seconds(899));
    ASSERT_TRUE(changed.wait(1500));
    EXPECT_EQ(model.backoffCountdown(), QStringLiteral("0:00:01"));
    EXPECT_FALSE(model.canRefresh());

    // Nothing else changes on the page: the one-second timer alone enables the button.
    changed.clear();
    clock.advance(std::chrono::seconds(1));
    // At exactly 900 s nothing is left, and that already counts as the end: the button is enabled
    // and the timer stops itself.
    ASSERT_TRUE(changed.wait(1200));
    EXPECT_TRUE(model.canRefresh());
    EXPECT_FALSE(model.backoffRunning());
    EXPECT_FALSE(model.backoffTimerActive());
    EXPECT_TRUE(model.showsFailureNotice()); // until a later check succeeds
}

TEST_F(WaitingOnPageTest, CountdownShowsHours)
{
    // Hours are not padded, minutes and seconds are: 36061 is 10 × 3600 + 60 + 1, so 10:01:01. A
    // negative rest, possible when a tick comes late, is held at zero.
    const std::pair<qint64, const char*> cases[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3599, "0:59:59"},
                                                    {3600, "1:00:00"}, {36061, "10:01:01"}, {-5, "0:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(WaitingOnViewModel::countdownText(seconds), QLatin1String(text)) << seconds;
}

TEST_F(WaitingOnPageTest, PageShowsNoticesAndPlainTextAndStartsFresh)
{
    // Subject and recipient hold characters that mean something in markup, so they must be shown
    // as they stand.
    openFollowUps({followUp(1, S::waiting, 2, QStringLiteral("<i>Contract</i> draft"), QStringLiteral("a&b@example.org"))});
    source->receivedFails = true;
    // The check fails before a page exists. The page loaded next has to show the notice and the
    // countdown from the store's state alone.
    check();
    FakeRootModel root(*followUps, *activity, *ledger);
    auto harness = loadPage(root);
    ASSERT_TRUE(root.waitingOn);
    EXPECT_FALSE(root.waitingOn->includeCompleted());
    EXPECT_FALSE(findVisual(harness->rootItem(), QStringLiteral("refreshButton"))->isEnabled());
    EXPECT_TRUE(findVisual(harness->rootItem(), QStringLiteral("failureNotice"))->isVisible());
    EXPECT_TRUE(findVisual(harness->rootItem(), QStringLiteral("backoffRow"))->isVisible());
    EXPECT_EQ(findVisual(harness->rootItem(), QStringLiteral("countdown"))->property("text").toString(), QStringLiteral("0:15:00"));
    EXPECT_FALSE(findVisual(harness->rootItem(), QStringLiteral("persistenceNotice"))->isVisible());
    EXPECT_FALSE(findVisual(harness->rootItem(), QStringLiteral("emptyState"))->isVisible());
    for (const char* name : {"subject", "recipient"}) {
        QQuickItem* label = findVisual(harness->rootItem(), QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        // Qt's default text format guesses, and would draw the tags in this subject as italics
        // instead of showing them.
        EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText)) << name;
    }

    // Dismissing from the row: the row goes and the empty state shows.
    QQuickItem* dismiss = findVisual(harness->rootItem(), QStringLiteral("dismissButton"));
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(&harness->view(), Qt::LeftButton, {},
                      dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2)).toPoint());
    // Lets the page handle what the click has queued before its items are examined.
    QCoreApplication::processEvents();
    EXPECT_EQ(followUps->items().first().state, S::dismissed);
    EXPECT_TRUE(findVisual(harness->rootItem(), QStringLiteral("emptyState"))->isVisible());

    // Show completed, then a fresh page: off again.
    root.waitingOn->setIncludeCompleted(true);
    // The first root model is still alive with the switch on, so this shows that the setting
    // belongs to one view model and is not shared through the stores.
    FakeRootModel again(*followUps, *activity, *ledger);
    auto second = loadPage(again);
    EXPECT_FALSE(again.waitingOn->includeCompleted());
}

} // namespace
} // namespace quorvane::test
