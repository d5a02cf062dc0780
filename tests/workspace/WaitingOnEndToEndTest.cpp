// The Waiting-on page's check for replies against the real mail host on the test's own bus:
// one follow-up tracked for a reply to a sample inbox message; pressing the page's refresh
// button runs the sent-mail and the received-mail programs in the host and records the check.
#include "PageFixture.h"
#include "QmlHarness.h"
#include "followups/FollowUpStore.h"
#include "mail/FollowUpIdentity.h"
#include "mail/MailHostTest.h"
#include "ui/TovrelDesign.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvane::test {
namespace {

using json = nlohmann::json;

// Adds the stores the page reads to the mail host fixture. Their files go under the fixture's temp
// folder, and the activity and time-saved stores are there only because the root model takes them.
class WaitingOnEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: temp and host, used below, belong to it.
        MailHostTest::SetUp();
        registerDesignModule();
        host->start();
        // The test reads the message list right after set-up. An index still being built could
        // give an empty inbox and stop the test at its first assertion.
        host->waitUntilIndexed();
        followUps = std::make_unique<FollowUpStore>(temp.file(QStringLiteral("data/followups.json")),
                                                    std::make_shared<MailBridgeFollowUpMetadataSource>(), 300, false,
                                                    nullptr);
        // Loading is asynchronous, so it is awaited before the test adds a follow-up.
        QCoro::waitFor(followUps->loaded());
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("data/activity-history.json")));
        ledger = std::make_unique<TimeSavedLedger>(temp.file(QStringLiteral("data/timesaved.json")));
    }
    void TearDown() override
    {
        // The stores go before the base class takes down the mail side that the follow-up store
        // asks.
        followUps.reset();
        activity.reset();
        MailHostTest::TearDown();
    }

    std::unique_ptr<FollowUpStore> followUps;
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<TimeSavedLedger> ledger;
};

TEST_F(WaitingOnEndToEnd, RefreshChecksTheHostAndRecordsTheCheck)
{
    // A follow-up on the first inbox message of the sample mailbox, as the panel makes one.
    const json account = json::parse(host->control(QStringLiteral("Accounts")).toStdString()).at(0);
    const QString accountID = QString::fromStdString(account["id"].get<std::string>());
    const json inbox = json::parse(host->control(QStringLiteral("Messages"), {accountID, QStringLiteral("INBOX")}).toStdString());
    ASSERT_FALSE(inbox.empty());
    const json& asked = inbox.at(0);
    FollowUpPendingAnchor anchor;
    anchor.accountID = accountID;
    anchor.accountName = QString::fromStdString(account.value("name", std::string()));
    // The sender of the sample message is the person whose answer is awaited, so the From address
    // becomes the follow-up's recipient.
    anchor.recipientAddresses =
        FollowUpIdentity::normalizedAddresses({QString::fromStdString(asked["fromAddress"].get<std::string>())});
    anchor.subject = QString::fromStdString(asked["subject"].get<std::string>());
    anchor.createdAt = QDateTime::currentDateTimeUtc();
    // The sample message's ID anchors the thread. The test expects reply-aware tracking for it,
    // since a mere reminder would give the check nothing to look for.
    anchor.threadMessageIDs =
        FollowUpIdentity::normalizedMessageIDs({QString::fromStdString(asked["messageId"].get<std::string>())});
    // Due 3600 s after creation, so the follow-up is still open and not overdue when the button is
    // pressed.
    const FollowUpCreationOutcome created =
        QCoro::waitFor(followUps->addWaitingForReply(anchor, anchor.createdAt.addSecs(3600), anchor.createdAt));
    ASSERT_TRUE(created.persisted);
    ASSERT_EQ(created.trackingMode, FollowUpTrackingMode::replyAware);

    FakeRootModel root(*followUps, *activity, *ledger);
    QmlHarness harness;
    // The root model must be set before the load, because a view applies initial properties only
    // while it creates the root item.
    harness.view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
    ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/WaitingOnPage.qml")), {760, 520}));
    ASSERT_TRUE(root.waitingOn);
    // The spy is connected before the click, so a check that ends quickly is not missed.
    QSignalSpy finished(root.waitingOn.data(), &WaitingOnViewModel::checkFinished);
    QQuickItem* button = findVisual(harness.rootItem(), QStringLiteral("refreshButton"));
    ASSERT_TRUE(button && button->isEnabled());
    // The click is sent to the window, so the button's centre is mapped from item to scene
    // coordinates.
    QTest::mouseClick(&harness.view(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.first().at(0).toBool(), true);

    // Both programs ran in the host and answered.
    recorder->waitForPendingWrites();
    // The logs are read only after the pending writes are done; earlier, a file could be absent or
    // incomplete.
    const auto logs = flightLogs(recorder->directory());
    ASSERT_EQ(logs.size(), 2);
    // The programs are told apart by the date property they read, which also fixes the order: sent
    // mail first, then received mail.
    EXPECT_TRUE(logs[0].second.contains(QStringLiteral("date sent")));
    EXPECT_TRUE(logs[1].second.contains(QStringLiteral("date received")));
    for (const auto& [name, text] : logs)
        EXPECT_TRUE(outcomeOf(text).startsWith(QStringLiteral("ok"))) << name.toStdString();

    // The check's record: succeeded, nothing new (nobody has answered yet).
    ASSERT_EQ(activity->records().size(), 1);
    const QuorvaneActivityRecord record = activity->records().first();
    EXPECT_EQ(record.kind, QuorvaneActivityKind::waitingOn);
    EXPECT_EQ(record.status, QuorvaneActivityStatus::succeeded);
    EXPECT_EQ(record.destination, QuorvaneActivityDestination::waitingOn);
    // Counts the new replies, not the one follow-up that was checked.
    EXPECT_EQ(record.affectedCount, 0);
    EXPECT_EQ(record.detail, QStringLiteral("0 new replies found."));
    EXPECT_FALSE(followUps->lastRefreshFailed());
    // Still active but with a check time: the follow-up was looked at and left open.
    EXPECT_TRUE(followUps->items().first().isActive());
    EXPECT_TRUE(followUps->items().first().lastCheckedAt.has_value());
}

} // namespace
} // namespace quorvane::test
