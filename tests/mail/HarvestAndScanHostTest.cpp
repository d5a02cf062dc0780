// The sent-mail harvest and the Inbox Reset scan against the real mail host on a private
// bus, over its sample mailbox.
#include "mail/InboxResetScan.h"
#include "mail/ScriptRunner.h"
#include "mail/SentMailHarvest.h"

#include "MailHostTest.h"
#include "foundation/Localization.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using MailHostHarvestAndScan = MailHostTest;

// Outcome of one call, with exceptions turned into fields so the tests can compare them. A
// successful call fills snapshot or scope; a failed one fills error or other.
struct ScanRun {
    std::optional<InboxResetSnapshot> snapshot;
    std::optional<InboxResetMailboxScope> scope;
    std::optional<InboxResetBackendError::Kind> error;
    QString other;
};

// Reads the current scope when readScope is true and ignores expected; otherwise takes a snapshot
// limited to expected. The scope is passed by value so the coroutine keeps its own copy while
// suspended.
QCoro::Task<ScanRun> scopeAndScan(std::optional<InboxResetMailboxScope> expected, bool readScope)
{
    ScanRun run;
    try {
        if (readScope) {
            InboxResetMailboxScope scope = co_await MailBridge::inboxResetMailboxScopeAsync();
            run.scope = std::move(scope);
        } else {
            InboxResetSnapshot snapshot = co_await MailBridge::inboxResetSnapshotAsync(150, expected);
            run.snapshot = std::move(snapshot);
        }
    } catch (const InboxResetBackendError& e) {
        // Kept as a kind, not text, because the tests treat these errors differently from the
        // unexpected ones that land in other.
        run.error = e.kind();
    } catch (const MailBridgeError& e) {
        run.other = e.errorDescription();
    } catch (const std::exception& e) {
        run.other = QString::fromUtf8(e.what());
    }
    co_return run;
}

// The body contains the same sequences that frame fields and records, plus the escape itself. If
// any were read as framing, the message would be split or altered, so it must come back unchanged.
const QString kMarkerBody = QStringLiteral("Before <<<|FIELD|>>> middle <<<|RECORD|>>> and <<<|QUORVANE_ESCAPE|>>>R "
                                           "then <<<|QUORVANE_ESCAPE|>>>Q end.");

TEST_F(MailHostHarvestAndScan, HarvestReadsEverySentBodyIntact)
{
    // First start writes the sample; a sent message whose body carries the framing is added.
    host->start();
    // The host is stopped while the file is added and started again afterwards, so the new message
    // is there when it indexes.
    host->stop();
    const QString root = host->firstSampleAccountRoot();
    ASSERT_FALSE(root.isEmpty());
    // A Maildir name: the letters after ":2," are flags, and S marks the message as seen.
    QFile sent(root + QStringLiteral("/.Sent/cur/1700000000.M1P1Q1.test:2,S"));
    ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
    sent.write("From: Me <me@example.com>\r\nTo: a@example.com, B <b@example.com>\r\nSubject: Framing\r\n"
               "Date: Mon, 02 Mar 2026 10:00:00 +0000\r\nMessage-ID: <framing@example.com>\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n");
    sent.write(kMarkerBody.toUtf8());
    sent.close();
    host->start();

    // The host indexes its library after it starts; the sample sends one message per account.
    QList<MailBridge::SentMailboxCount> counts;
    qint64 total = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // get() blocks until the worker thread is done and rethrows its exception, so counts
            // is never written by two polls at once.
            counts = std::async(std::launch::async, [] { return MailBridge::sentMessageCountsByAccount(); }).get();
            // Reset on each poll, or earlier counts would add up and end the wait too soon. The
            // target of 3 is one sample message for each of two accounts plus the one added above.
            total = 0;
            for (const auto& c : counts)
                total += c.count;
            return total >= 3;
        },
        10000));
    ASSERT_EQ(counts.size(), 2);
    for (const auto& c : counts)
        EXPECT_EQ(c.sentMailboxName, QStringLiteral("Sent"));

    const auto harvest = std::async(std::launch::async, [] {
        return MailBridge::sentMessages(100, std::nullopt);
    }).get();
    // The limit of 100 is above the total, so harvest and counts must agree exactly.
    ASSERT_EQ(harvest.size(), total);
    // Points into harvest, which stays unchanged for the rest of the test.
    const MailMessageRef* framing = nullptr;
    for (const auto& m : harvest) {
        EXPECT_TRUE(m.hasLoadedContent);
        EXPECT_TRUE(m.libraryID.has_value());
        EXPECT_EQ(m.mailboxName, QStringLiteral("Sent"));
        EXPECT_FALSE(m.content.isEmpty()) << m.id.toStdString();
        if (m.id == QStringLiteral("framing@example.com"))
            framing = &m;
    }
    ASSERT_NE(framing, nullptr);
    EXPECT_EQ(framing->content.trimmed(), kMarkerBody);
    EXPECT_EQ(framing->recipients, QStringList({QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
    EXPECT_EQ(framing->sender, QStringLiteral("Me <me@example.com>"));
    EXPECT_EQ(framing->subject, QStringLiteral("Framing"));

    // One account by name, letter case aside; limit 1 reads its newest only.
    const QString name = *harvest.front().account;
    // The upper-case name must still match, and the result must carry the account's own spelling.
    const auto one = std::async(std::launch::async, [name] {
        return MailBridge::sentMessages(1, name.toUpper());
    }).get();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.front().account, name);
}

TEST_F(MailHostHarvestAndScan, ScanOfTheSampleInbox)
{
    host->start();
    // The viewer opens the first account's Inbox once the library is indexed.
    ScanRun scope;
    // An InboxResetBackendError leaves both fields empty, so polling goes on; any other failure
    // ends the wait early and its text is shown below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scope = QCoro::waitFor(scopeAndScan(std::nullopt, true));
            return scope.scope.has_value() || !scope.other.isEmpty();
        },
        10000));
    ASSERT_TRUE(scope.scope) << scope.other.toStdString();
    EXPECT_EQ(scope.scope->mailboxName, QStringLiteral("INBOX"));
    EXPECT_TRUE(scope.scope->title.endsWith(QStringLiteral(" — INBOX")));

    const ScanRun run = QCoro::waitFor(scopeAndScan(scope.scope, false));
    ASSERT_TRUE(run.snapshot) << run.other.toStdString();
    const InboxResetSnapshot& snapshot = *run.snapshot;
    EXPECT_EQ(snapshot.scopeTitle, scope.scope->title);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(snapshot.omittedCount, 0);
    ASSERT_GE(snapshot.messages.size(), 5);
    // Equal sizes at the end prove that no library ID appears twice.
    QSet<qint64> ids;
    for (const auto& m : snapshot.messages) {
        EXPECT_EQ(m.accountID, scope.scope->accountID);
        EXPECT_EQ(m.mailboxName, QStringLiteral("INBOX"));
        EXPECT_TRUE(m.dateSent.isValid());
        EXPECT_TRUE(m.id().isValid());
        ids.insert(m.libraryID);
    }
    EXPECT_EQ(ids.size(), snapshot.messages.size());

    // Only the mailbox name differs, so a matching account alone must not be enough for the scan
    // to go ahead.
    InboxResetMailboxScope elsewhere = *scope.scope;
    elsewhere.mailboxName = QStringLiteral("Archive");
    EXPECT_EQ(QCoro::waitFor(scopeAndScan(elsewhere, false)).error, InboxResetBackendError::Kind::scopeChanged);
}

} // namespace
