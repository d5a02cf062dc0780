// Pictures of the two pages with the kind of data a user of the sample mailbox has, left in
// the test artifacts for people to look at; each page must load without a warning.
#include "PageFixture.h"
#include "QmlHarness.h"
#include "followups/FollowUpFixtures.h"
#include "support/Artifacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using S = FollowUpState;
using M = FollowUpTrackingMode;
using Status = QuorvaneActivityStatus;
using Kind = QuorvaneActivityKind;

class PagePicturesTest : public PageFixture {
protected:
    // One list that covers each state used here, dated from the fixture's 09:30 on 12 March. Item
    // 1 fell due at 06:30 that day and item 2 at 07:30 the day before; item 3 is due at 14:30,
    // item 4 at 13:30 the next day and item 5 at 07:30 on 15 March. Item 2 alone has no mail to
    // track.
    QList<FollowUp> mailboxFollowUps() const
    {
        return {
            followUp(1, S::due, -3, QStringLiteral("Q3 planning offsite"), QStringLiteral("ben.okafor@northwind.example")),
            followUp(2, S::due, -26, QStringLiteral("Invoice 4471 — payment reminder"),
                     QStringLiteral("accounts@tailspin.example"), 1, M::reminderOnly),
            followUp(3, S::waiting, 5, QStringLiteral("Contract renewal for 2027"),
                     QStringLiteral("dana.whitfield@contoso.example")),
            followUp(4, S::pending, 28, QStringLiteral("Design review notes for the onboarding flow"),
                     QStringLiteral("li.wei@fabrikam.example")),
            followUp(5, S::waiting, 70, QStringLiteral("Hiring loop: platform team"),
                     QStringLiteral("maria.garcia@tailspin.example")),
            followUp(6, S::replied, -40, QStringLiteral("Lunch & learn on Friday?"),
                     QStringLiteral("sam.nguyen@northwind.example"), 2),
            followUp(7, S::replied, -90, QStringLiteral("Budget sign-off for the offsite"),
                     QStringLiteral("ben.okafor@northwind.example"), 5),
            followUp(8, S::dismissed, -120, QStringLiteral("Newsletter sponsorship"),
                     QStringLiteral("partners@wingtip.example")),
        };
    }
    // Added oldest first, from 06:20 to 09:30, so the order of adding agrees with the times. The
    // last record stays open as work in progress.
    void mailboxActivity()
    {
        addRecord(QStringLiteral("Inbox cleanup"), Status::partiallySucceeded, 190, Kind::inboxCleanup);
        addRecord(QStringLiteral("Reminder set for “Contract renewal for 2027”"), Status::succeeded, 150, Kind::waitingOn);
        addRecord(QStringLiteral("Found 3 action items"), Status::proposed, 95, Kind::actionItems);
        addRecord(QStringLiteral("Improve draft"), Status::undone, 61, Kind::draftRewrite);
        addRecord(QStringLiteral("Checked Mail for replies"), Status::failed, 42, Kind::waitingOn);
        addRecord(QStringLiteral("Reply to Dana Whitfield"), Status::succeeded, 12, Kind::compose);
        addRecord(QStringLiteral("Reply to Ben Okafor"), Status::working, 0, Kind::compose);
    }
    // Loads one page in a harness of its own, which is gone before the caller's root is. A failed
    // load leaves only this function, so the test goes on to its next picture.
    void picture(const QString& page, FakeRootModel& root, const QString& name, QSize size)
    {
        QmlHarness harness;
        // Set before the load, since the page needs the root model while it is being created.
        harness.view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/%1.qml").arg(page)), size));
        // The page's model exists only once the page has asked the root for it, so the filter
        // cannot be set any earlier.
        if (root.waitingOn && page == QLatin1String("WaitingOnPage"))
            root.waitingOn->setIncludeCompleted(showCompleted);
        // Wrapped texts settle their height over a frame or two.
        QTest::qWait(50);
        const QImage image = harness.grab();
        // The grabbed image is in device pixels: at a ratio of 2, a page of 980 by 900 gives 1960
        // by 1800.
        EXPECT_EQ(image.size(), size * harness.view().devicePixelRatio());
        EXPECT_TRUE(image.save(testing::artifactPath(name)));
    }

    bool showCompleted = false;
};

TEST_F(PagePicturesTest, Today)
{
    openFollowUps(mailboxFollowUps());
    // 8280 seconds are 2 hours 18 minutes, spread over 57 sessions.
    openLedger(8280, 57);
    mailboxActivity();
    // Built after both stores were reopened, as reopening destroys the stores it would refer to.
    FakeRootModel root(*followUps, *activity, *ledger);
    picture(QStringLiteral("TodayPage"), root, QStringLiteral("today-page.png"), {980, 900});
    picture(QStringLiteral("TodayPage"), root, QStringLiteral("today-page-narrow.png"), {520, 1100});
}

TEST_F(PagePicturesTest, WaitingOnWithEveryStateBackOffAndSaveProblem)
{
    openFollowUps(mailboxFollowUps());
    // The mail program fails a check: the store refuses the next for 15 minutes.
    source->receivedFails = true;
    QCoro::waitFor(WaitingOnViewModel::runManualCheck(followUps.get(), activity.get()));
    // 263 of the 900 seconds pass, so the picture is taken with 10 minutes 37 seconds of the wait
    // left.
    clock.advance(std::chrono::seconds(263));
    // A folder takes the file's place: the next save fails.
    QCoro::waitFor(followUps->flushed());
    // The flush before this matters: a save still under way could put the file back after it is
    // removed.
    QFile::remove(dir.file(QStringLiteral("followups.json")));
    // The inner folder keeps the outer one from being empty, so it cannot simply be replaced by a
    // file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("followups.json/blocked")));
    // Item 8 is dismissed already; the call is here for the save it sets off.
    followUps->dismiss(fixedID(8));
    QCoro::waitFor(followUps->flushed());
    ASSERT_TRUE(followUps->persistenceFailed());

    FakeRootModel root(*followUps, *activity, *ledger);
    // Brings the replied and dismissed items, 6 to 8, into the picture as well.
    showCompleted = true;
    picture(QStringLiteral("WaitingOnPage"), root, QStringLiteral("waiting-on-page.png"), {860, 720});
}

TEST_F(PagePicturesTest, WaitingOnEmptyStates)
{
    // Uses the store the fixture opened with no items.
    FakeRootModel root(*followUps, *activity, *ledger);
    picture(QStringLiteral("WaitingOnPage"), root, QStringLiteral("waiting-on-empty.png"), {760, 480});
    openFollowUps({followUp(1, S::replied, -20, QStringLiteral("Lunch & learn on Friday?")),
                   followUp(2, S::dismissed, -50, QStringLiteral("Newsletter sponsorship"))});
    // A second root is needed because the first still refers to the store that was just replaced.
    // Completed items stay hidden here, so the page has follow-ups but none to list.
    FakeRootModel completedOnly(*followUps, *activity, *ledger);
    picture(QStringLiteral("WaitingOnPage"), completedOnly, QStringLiteral("waiting-on-only-completed.png"), {760, 480});
}

} // namespace
} // namespace quorvane::test
