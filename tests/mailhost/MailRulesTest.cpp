// Rules in rules.json acting on mail as it arrives in an INBOX, in the host itself.
#include "mailhost/core/MailRules.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/RuleStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/mime/Maildir.h"
#include "mailhost/ui/Host.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane::mailhost;

namespace {

// Written in small letters, while one delivery below spells it ACCOUNTS@, so the rule has to match
// without regard to case.
const QString kSender = QStringLiteral("accounts@supplier.example");

// One condition on the sender and two effects, the move to Junk and the read mark, so a test can
// tell from the message alone whether the rule acted.
MailRule junkRule(const QString& sender, bool enabled = true)
{
    MailRule rule;
    rule.name = QStringLiteral("Junk from ") + sender;
    rule.enabled = enabled;
    rule.conditions = {{QStringLiteral("From"), QStringLiteral("does contain value"), sender}};
    rule.shouldMoveMessage = true;
    rule.moveMessage = QStringLiteral("Junk");
    rule.shouldMarkAsRead = true;
    return rule;
}

class MailRulesHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call fills config, so it must come before accounts[0] is read and before the host is
        // built on it.
        ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
        work = config.accounts[0];
        host = std::make_unique<Host>(config, dataDir());
        host->start();
        // The sample mail has to be indexed before a test delivers more, or old and new mail could
        // not be told apart. processEvents then handles what was queued for this thread meanwhile.
        host->store()->waitForIndexing();
        QCoreApplication::processEvents();
    }
    // The host goes first, while the temporary directory with its mail and data still exists.
    void TearDown() override { host.reset(); }
    QString dataDir() const { return dir.path() + QStringLiteral("/data"); }

    // A message delivered into the INBOX of the work account, as a delivery agent does it.
    void deliver(const QString& messageId, const QString& from)
    {
        const QString folder = maildir::folderPath(work.maildir, QStringLiteral("INBOX"));
        // The message goes straight into new/ under a fresh unique name, past the store, so the
        // host can learn of it only by scanning.
        QFile f(folder + QStringLiteral("/new/") + maildir::newUniqueName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two-argument arg() fills both places in one pass, so a percent sign in the sender is
        // not taken for a place marker. The file is closed, and so flushed, when f goes out of
        // scope.
        f.write(QStringLiteral("From: %1\nTo: ana.silva@northwind.example\nSubject: Delivered\n"
                               "Date: Tue, 13 May 2025 10:00:00 +0200\nMessage-ID: <%2>\n\nNew mail.\n")
                    .arg(from, messageId)
                    .toUtf8());
    }
    // Searches every mailbox of the work account, so the result tells where a message is now. The
    // Message-ID is given without its angle brackets; nullopt means it is in none of them.
    std::optional<MessageRecord> find(const QString& messageId)
    {
        for (const MailboxInfo& mb : host->store()->mailboxes(work.id))
            for (const MessageRecord& r : host->store()->messages(work.id, mb.name))
                if (r.messageId == messageId)
                    return r;
        return std::nullopt;
    }
    // Indexing is started and then waited for, so the checks that follow see the finished result.
    void rescan()
    {
        host->store()->startIndexing();
        host->store()->waitForIndexing();
    }

    QTemporaryDir dir;
    HostConfig config;
    Account work;
    std::unique_ptr<Host> host;
};

} // namespace

TEST_F(MailRulesHost, OnlyNewlyDeliveredMailMeetsTheRules)
{
    // This is the file in the host's own data directory, written while the host is already
    // running; the rules must take effect without a restart.
    RuleStore rules(dataDir() + u'/' + RuleStore::fileName());
    ASSERT_TRUE(rules.add(junkRule(kSender)));
    ASSERT_TRUE(rules.add(junkRule(QStringLiteral("quiet@off.example"), false)));

    // Mail the host moves into the INBOX itself, as an undo or an unarchive does, stays.
    const auto invoice = find(QStringLiteral("inv-4471@supplier.example"));
    ASSERT_TRUE(invoice && invoice->mailbox == QStringLiteral("INBOX"));
    // The invoice comes from the ruled sender, so it would land in Junk if a return to the INBOX
    // counted as a delivery. Its id stays valid across both moves.
    ASSERT_TRUE(host->store()->move(invoice->id, QStringLiteral("Archive")));
    ASSERT_TRUE(host->store()->move(invoice->id, QStringLiteral("INBOX")));

    struct Delivery {
        const char* name;
        QString messageId;
        QString from;
        QString mailbox;
    };
    const Delivery deliveries[] = {
        {"from the ruled sender", QStringLiteral("new-1@supplier.example"), QStringLiteral("Supplier <ACCOUNTS@supplier.example>"),
         QStringLiteral("Junk")},
        {"from another sender", QStringLiteral("new-2@elsewhere.example"), QStringLiteral("someone@elsewhere.example"),
         QStringLiteral("INBOX")},
        {"from a sender whose rule is off", QStringLiteral("new-3@off.example"), QStringLiteral("quiet@off.example"),
         QStringLiteral("INBOX")},
    };
    // All three arrive before a single scan, which has to judge each message by itself.
    for (const Delivery& d : deliveries)
        deliver(d.messageId, d.from);
    rescan();

    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.name);
        const auto m = find(d.messageId);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->mailbox, d.mailbox);
        EXPECT_TRUE(QFile::exists(host->store()->filePath(*m))); // a rename, nothing copied or lost
        if (d.mailbox == QStringLiteral("Junk")) {
            EXPECT_TRUE(m->isRead());
        }
    }
    // Mail in the INBOX before the rule was made, and mail moved back there, stays.
    EXPECT_EQ(find(QStringLiteral("inv-4471@supplier.example"))->mailbox, QStringLiteral("INBOX"));

    // And at the next start, over the saved index: what arrived meanwhile meets the rules.
    host.reset();
    // Delivered while no host exists. The next one starts on the same data directory, where new-4
    // is not in the saved index and so counts as new, while the invoice is known and must stay
    // although its sender matches.
    deliver(QStringLiteral("new-4@supplier.example"), kSender);
    host = std::make_unique<Host>(config, dataDir());
    host->start();
    host->store()->waitForIndexing();
    EXPECT_EQ(find(QStringLiteral("new-4@supplier.example"))->mailbox, QStringLiteral("Junk"));
    EXPECT_EQ(find(QStringLiteral("new-2@elsewhere.example"))->mailbox, QStringLiteral("INBOX"));
    EXPECT_EQ(find(QStringLiteral("inv-4471@supplier.example"))->mailbox, QStringLiteral("INBOX"));
}

// Asks ruleFor directly, with no host or files. An unreadable condition has to fail, since one
// taken as true would move every message to Junk.
TEST(MailRules, AConditionTheHostCannotReadNeverMatches)
{
    MessageRecord m;
    m.from = QStringLiteral("Supplier <accounts@supplier.example>");
    m.fromAddress = kSender;
    m.subject = QStringLiteral("Invoice");
    struct Case {
        const char* name;
        RuleCondition condition;
        bool enabled;
        bool matches;
    };
    const Case cases[] = {
        {"the sender's address", {QStringLiteral("From"), QStringLiteral("does contain value"), kSender}, true, true},
        {"an empty expression", {QStringLiteral("From"), QStringLiteral("does contain value"), QStringLiteral(" ")}, true, false},
        {"an unknown qualifier", {QStringLiteral("From"), QStringLiteral("matches regex"), kSender}, true, false},
        {"an unknown header", {QStringLiteral("X-Spam"), QStringLiteral("does contain value"), kSender}, true, false},
        {"a rule that is off", {QStringLiteral("From"), QStringLiteral("does contain value"), kSender}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule keeps its move and read mark, and its one condition is replaced, so the outcome
        // hangs on the condition and the enabled switch alone.
        MailRule rule = junkRule(kSender, c.enabled);
        rule.conditions = {c.condition};
        EXPECT_EQ(ruleFor({rule}, m).has_value(), c.matches);
    }
}
