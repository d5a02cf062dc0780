// Inbox Reset end to end: the shared service's kind of instance over the live backend, the
// real mail host on a private bus with a generated inbox, and the journal on a real disk.
#include "InboxResetTestSupport.h"

#include "GeneratedInbox.h"
#include "inboxreset/InboxResetService.h"
#include "mail/MailHostTest.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Status = InboxResetApplyStatus;

namespace {

// Starts the mail host on a generated inbox of 24 messages and gives the service a journal path
// inside the temporary folder, so no real mail or journal is involved.
class InboxResetEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use its temporary folder and
        // its host.
        MailHostTest::SetUp();
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), 24);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        // Without this wait a scan could see only part of the inbox.
        host->waitUntilIndexed();
        InboxResetService::Options options;
        options.journalPath = journal();
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);
    }
    void TearDown() override
    {
        // The service goes before the host it talks to is torn down.
        service.reset();
        MailHostTest::TearDown();
    }
    QString journal() const { return temp.file(QStringLiteral("journal/Quorvane/inbox_reset_intents.json")); }

    // Repeats the scan until one succeeds or ten seconds have passed. On a timeout it records a
    // failure and returns an empty snapshot, which the caller's size check then catches.
    InboxResetSnapshot scan()
    {
        Awaited<InboxResetSnapshot> run;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                run = awaitTask(service->scanCurrentView(150, std::nullopt));
                return run.value.has_value();
            },
            10000));
        return run.value.value_or(InboxResetSnapshot{});
    }

    GeneratedInbox inbox;
    std::unique_ptr<InboxResetService> service;
};

TEST_F(InboxResetEndToEnd, EveryActionAppliedJournalledAndKept)
{
    const InboxResetSnapshot snapshot = scan();
    ASSERT_EQ(snapshot.messages.size(), inbox.count);
    // Looks a message up by its generated Message-ID, so the test does not depend on the order of
    // the scan. An absent number records a failure and yields an empty message.
    auto byNumber = [&](int n) {
        for (const InboxResetMessage& m : snapshot.messages)
            if (m.rfcMessageID == GeneratedInbox::messageId(n))
                return m;
        ADD_FAILURE() << "not scanned: " << n;
        return InboxResetMessage{};
    };
    // Messages 3 and 6 must start unread, or finding them read afterwards would prove nothing
    // about the two mark-read actions.
    ASSERT_FALSE(GeneratedInbox::isRead(3));
    ASSERT_FALSE(GeneratedInbox::isRead(6));
    // The folder and read state are those expected after the run. Message 9 is kept, so it must
    // stay in the inbox and unread.
    const struct {
        int n;
        Action action;
        const char* folder;
        bool read;
    } plan[] = {
        {1, Action::archive, "Archive", true},
        {3, Action::archiveAndMarkRead, "Archive", true},
        {6, Action::markRead, "INBOX", true},
        {4, Action::junk, "Junk", true},
        {7, Action::trash, "Trash", true},
        {9, Action::keep, "INBOX", false},
    };
    QList<InboxResetDecision> decisions;
    for (const auto& p : plan)
        decisions << InboxResetDecision{byNumber(p.n), p.action};

    const auto applied = awaitTask(service->apply(decisions));
    ASSERT_TRUE(applied.value);
    ASSERT_EQ(applied.value->outcomes.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(plan[i].n);
        const InboxResetApplyOutcome& o = applied.value->outcomes[i];
        EXPECT_EQ(o.status, plan[i].action == Action::keep ? Status::kept : Status::applied)
            << o.detail.value_or(QString()).toStdString();
        // Asks the mail store itself rather than the service; the S flag is Maildir's mark for a
        // message that was seen.
        const auto [folder, flags] = inbox.whereIs(plan[i].n);
        EXPECT_EQ(folder, QLatin1String(plan[i].folder));
        EXPECT_EQ(flags.contains(u'S'), plan[i].read) << flags.toStdString();
    }

    // Every change is on disk, certain and placed: changes to review.
    const auto onDisk = InboxResetJournal::load(journal(), FileSystem::real());
    ASSERT_TRUE(onDisk.safe);
    // Six decisions leave five records, because a keep changes nothing and is not journalled.
    ASSERT_EQ(onDisk.intents.size(), 5);
    for (const InboxResetPendingIntent& intent : onDisk.intents) {
        // Compared with false rather than negated, so that a record with no stated certainty fails
        // too.
        EXPECT_EQ(intent.outcomeUncertain, false);
        EXPECT_TRUE(intent.currentLocator.has_value());
    }
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(journal()), InboxResetRecoveryIndicator::review);

    const auto receipt = awaitTask(service->pendingRecoveryReceipt());
    ASSERT_TRUE(receipt.value && *receipt.value);
    // Acknowledging the receipt removes its records, which ends the pending recovery.
    ASSERT_TRUE(awaitTask(service->acknowledgeAppliedReceipt(**receipt.value)).value);
    QFile file(journal());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The emptied journal stays as a file holding an empty list; it is not deleted.
    EXPECT_EQ(file.readAll(), "[]");
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(journal()), InboxResetRecoveryIndicator::none);
}

} // namespace
