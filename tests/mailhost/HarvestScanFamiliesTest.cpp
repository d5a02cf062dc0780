// The sent-mail and Inbox Reset families over the sample mailbox: the exact answers the
// assistant's parsers read.
#include "mailhost/core/HarvestFamilies.h"
#include "mailhost/core/ScanFamilies.h"

#include "SampleStoreFixture.h"

using namespace quorvane::mailhost;
using Kind = ScriptResult::Kind;

namespace {

// Exercises the families that read sent mail and those that scan the inbox shown in a viewer,
// comparing their answers text for text. The shared fixture supplies the sample accounts, the
// store and the endpoint; SetUp adds both groups of families and gives the scanning ones a
// callback that reads the viewer member, so a test changes what the user seems to have open by
// assigning to it. records() cuts an answer at R and F. A refusal comes back as a single
// __QUORVANE_ word in place of records.
const QString F = QStringLiteral("<<<|FIELD|>>>");
const QString R = QStringLiteral("<<<|RECORD|>>>");
// Stands with a letter in place of a marker found in message text: F, R, or E for M itself.
const QString M = QStringLiteral("<<<|QUORVANE_ESCAPE|>>>");

class HarvestScanFamilies : public quorvane::mailhost::test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        // The base class goes first: the endpoint and the accounts used below have to exist by
        // then.
        SampleStoreFixture::SetUp();
        addHarvestFamilies(*endpoint);
        // Captures the fixture and not the present state, so each call sees the viewer as it is at
        // that moment; the scope test relies on this between its cases.
        addScanFamilies(*endpoint, [this] { return viewer; });
        viewer = {true, config.accounts.first().id, QStringLiteral("INBOX")};
    }
    // Empty fields are kept, since the tests address fields by index; only empty records are
    // dropped, such as the piece after a final R. In a scan answer the header line becomes record
    // 0.
    QList<QStringList> records(const QString& answer)
    {
        QList<QStringList> out;
        for (const QString& r : answer.split(R, Qt::SkipEmptyParts))
            out << r.split(F);
        return out;
    }

    ViewerState viewer;
};

TEST_F(HarvestScanFamilies, SentAccountsAndCounts)
{
    // The lower-case "sent" finds the mailbox "Sent", and the answer carries the mailbox's own
    // spelling. Accounts come in the order of the configuration.
    const auto accounts = records(run(QStringLiteral("sentAccounts"), {{"sentNames", {"sent"}}}));
    ASSERT_EQ(accounts.size(), config.accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i)
        EXPECT_EQ(accounts[i], QStringList({config.accounts[i].id, config.accounts[i].name, QStringLiteral("Sent")}));
    const auto counts = records(run(QStringLiteral("sentCounts"), {{"sentNames", {"sent"}}}));
    ASSERT_EQ(counts.size(), config.accounts.size());
    EXPECT_EQ(counts[0][1], QStringLiteral("Sent"));
    EXPECT_EQ(counts[0][2], QString::number(store->messages(config.accounts[0].id, QStringLiteral("Sent")).size()));
}

TEST_F(HarvestScanFamilies, SentBatchEscapesEveryField)
{
    const QString account = config.accounts.first().id;
    // The body holds all three markers and the subject one, so text passed on unescaped would
    // change the number of fields or records.
    const QString body = QStringLiteral("a ") + F + QStringLiteral(" b ") + R + QStringLiteral(" c ") + M;
    QByteArray raw = "From: Me <me@example.com>\r\nTo: x@example.com\r\nSubject: S " + F.toUtf8()
        + "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0000\r\nMessage-ID: <newest@example.com>\r\n\r\n" + body.toUtf8();
    // The batch is requested right after this, so the store must already list the new message when
    // the write returns.
    ASSERT_TRUE(store->writeMessage(account, QStringLiteral("Sent"), raw, QStringLiteral("S")));

    const auto batch = records(run(QStringLiteral("sentBatch"), {{"accountID", account.toStdString()},
                                                                 {"mailboxName", "sent"},
                                                                 {"firstIndex", 1},
                                                                 {"lastIndex", 5}}));
    ASSERT_GE(batch.size(), 2);
    // Indexes count from 1 with the newest message first, which puts the one just written at the
    // front.
    const QStringList& newest = batch.front();
    ASSERT_EQ(newest.size(), 11);
    EXPECT_EQ(newest[0], QStringLiteral("newest@example.com"));
    EXPECT_EQ(newest[1], QStringLiteral("S ") + M + u'F');
    // A comma follows the address even when it is the only one.
    EXPECT_EQ(newest[2], QStringLiteral("x@example.com,"));
    EXPECT_EQ(newest[4], account);
    EXPECT_EQ(newest[6], QStringLiteral("Sent"));
    EXPECT_EQ(newest[8], QStringLiteral("__QUORVANE_SENT_V2_ESCAPED__"));
    EXPECT_EQ(newest[9], QStringLiteral("Me <me@example.com>"));
    // The body's F, R and M come back as M with F, R and E. Only the beginning is compared, so
    // whatever follows the written text is left open.
    EXPECT_TRUE(newest[10].startsWith(QStringLiteral("a ") + M + u'F' + QStringLiteral(" b ") + M + u'R'
                                      + QStringLiteral(" c ") + M + u'E'));
    bool ok = false;
    // The value depends on the store, so field 7 only has to be a whole number.
    newest[7].toLongLong(&ok);
    EXPECT_TRUE(ok);

    // An unknown account and an unknown mailbox get the same refusal.
    EXPECT_EQ(run(QStringLiteral("sentBatch"),
                  {{"accountID", "nobody"}, {"mailboxName", "Sent"}, {"firstIndex", 1}, {"lastIndex", 5}}),
              QStringLiteral("__QUORVANE_SENT_SCOPE_CHANGED__"));
    EXPECT_EQ(run(QStringLiteral("sentBatch"), {{"accountID", account.toStdString()},
                                                {"mailboxName", "No such"},
                                                {"firstIndex", 1},
                                                {"lastIndex", 5}}),
              QStringLiteral("__QUORVANE_SENT_SCOPE_CHANGED__"));
    // A range past the end of an existing mailbox, here 500 to 504, is no refusal: the answer is
    // empty, which tells a reader that there is nothing more.
    EXPECT_EQ(run(QStringLiteral("sentBatch"), {{"accountID", account.toStdString()},
                                                {"mailboxName", "Sent"},
                                                {"firstIndex", 500},
                                                {"lastIndex", 504}}),
              QString());
}

TEST_F(HarvestScanFamilies, ScopeRefusesAnythingButAnAccountInbox)
{
    const Account& acc = config.accounts.first();
    // Each state gives whether a viewer is open, the account id and the mailbox. A missing viewer
    // outweighs an otherwise valid inbox, and a known account showing Sent is refused just like an
    // unknown account showing INBOX. Only the last row is accepted, answering four fields: the
    // title, 1, the account id and the mailbox.
    const QList<std::pair<ViewerState, QString>> cases = {
        {{false, acc.id, QStringLiteral("INBOX")}, QStringLiteral("__QUORVANE_NO_VIEWER__")},
        {{true, QString(), QString()}, QStringLiteral("__QUORVANE_NO_SELECTED_MAILBOX__")},
        {{true, acc.id, QStringLiteral("Sent")}, QStringLiteral("__QUORVANE_UNSUPPORTED_SELECTED_MAILBOX__")},
        {{true, QStringLiteral("gone"), QStringLiteral("INBOX")}, QStringLiteral("__QUORVANE_UNSUPPORTED_SELECTED_MAILBOX__")},
        {{true, acc.id, QStringLiteral("INBOX")},
         acc.name + QStringLiteral(" — INBOX") + F + u'1' + F + acc.id + F + QStringLiteral("INBOX")},
    };
    for (const auto& [state, answer] : cases) {
        viewer = state;
        EXPECT_EQ(run(QStringLiteral("inboxResetScope")), answer);
        // The scan must refuse with the same word as the scope. The accepted case is left out,
        // because there the scan answers a header and rows instead.
        if (answer.startsWith(QStringLiteral("__"))) {
            EXPECT_EQ(run(QStringLiteral("inboxResetScan"), {{"limit", 5}}), answer);
        }
    }
}

TEST_F(HarvestScanFamilies, ScanWritesHeaderAndRows)
{
    const Account& acc = config.accounts.first();
    const int total = int(store->messages(acc.id, QStringLiteral("INBOX")).size());
    // More than two messages are needed so that the total in the header differs from the limit of
    // 2: the header counts the whole mailbox, not the rows returned.
    ASSERT_GT(total, 2);
    const QString answer = run(QStringLiteral("inboxResetScan"), {{"limit", 2}});
    const QStringList chunks = answer.split(R);
    EXPECT_EQ(chunks.front(), acc.name + QStringLiteral(" — INBOX") + F + QString::number(total));
    // Drops the header, which records() returns as the first record.
    const auto rows = records(answer).mid(1);
    ASSERT_EQ(rows.size(), 2);
    for (const QStringList& row : rows) {
        // Stops the test on a wrong size, because the checks below read fields up to index 14.
        ASSERT_EQ(row.size(), 19);
        EXPECT_EQ(row[3], QString());
        EXPECT_EQ(row[4], acc.id);
        EXPECT_EQ(row[6], QStringLiteral("INBOX"));
        EXPECT_TRUE(row[14] == QStringLiteral("true") || row[14] == QStringLiteral("false"));
    }
    // The expected scope is compared with the mailbox in the viewer, INBOX: "Archive" is refused,
    // while "inbox" passes because case is ignored.
    EXPECT_EQ(run(QStringLiteral("inboxResetScan"),
                  {{"limit", 2}, {"expectedAccountID", acc.id.toStdString()}, {"expectedMailboxName", "Archive"}}),
              QStringLiteral("__QUORVANE_SCOPE_CHANGED__"));
    EXPECT_TRUE(run(QStringLiteral("inboxResetScan"),
                    {{"limit", 2}, {"expectedAccountID", acc.id.toStdString()}, {"expectedMailboxName", "inbox"}})
                    .startsWith(acc.name));
}

} // namespace
