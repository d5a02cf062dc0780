// The host's answers for the selected message and the message actions, on the sample
// mailbox: markers, status words in their order of checks, and nothing changed unless
// the named message is exactly the one found.
#include "mailhost/core/MessageFamilies.h"
#include "mailhost/core/RuleStore.h"
#include "mailhost/mime/Maildir.h"

#include "SampleStoreFixture.h"

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// The marker that separates fields in an answer; the tests split and join on it.
const QString F = QStringLiteral("<<<|FIELD|>>>");
const QString kWork = QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B");

json archiveNames()
{
    // json::array keeps this a JSON array however many names it lists; a bare braced list can be
    // read in other ways.
    return json::array({"Archive", "Archives", "All Mail"});
}

class MessageFamiliesTest : public test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, as the store, config and endpoint used below come from it.
        SampleStoreFixture::SetUp();
        rules = std::make_shared<RuleStore>(dir.path() + QStringLiteral("/rules.json"));
        // In place of showing a message, the callback notes its id in shown, so a test can see
        // what would have been opened.
        addMessageFamilies(*endpoint, rules, [this](qint64 id) { shown << id; });
        // A copy taken before any test acts. It goes on saying INBOX after the message has moved,
        // just as a caller's captured details would.
        invoice = find(QStringLiteral("inv-4471@supplier.example"));
    }
    MessageRecord find(const QString& messageId) const { return test::sampleMessage(*store, config, messageId); }
    // Two ids travel together: libraryId is the store's number and id is the Message-ID. The
    // checks compare both, along with the subject and sender.
    json actionParams(const MessageRecord& m) const
    {
        return {{"accountId", m.accountId.toStdString()}, {"mailbox", m.mailbox.toStdString()},
                {"libraryId", m.id},                      {"id", m.messageId.toStdString()},
                {"subject", m.subject.toStdString()},     {"sender", m.from.toStdString()},
                {"archiveNames", archiveNames()}};
    }

    std::shared_ptr<RuleStore> rules;
    QList<qint64> shown;
    MessageRecord invoice;
};

} // namespace

TEST_F(MessageFamiliesTest, SelectionIdentityAndMetadata)
{
    // With nothing selected the answer is empty, not a status word.
    EXPECT_EQ(run(QStringLiteral("selectedMessageIdentity")), QString());
    EXPECT_EQ(run(QStringLiteral("selectedMessageMetadata")), QString());

    // Two messages are selected, and both answers describe the first.
    selection.setFromViewer({invoice.id, find(QStringLiteral("cw-212@cloudweekly.example")).id});
    EXPECT_EQ(run(QStringLiteral("selectedMessageIdentity")),
              QStringList({invoice.messageId, kWork, QStringLiteral("Northwind"), QStringLiteral("INBOX"),
                           QString::number(invoice.id)})
                  .join(F));
    const QStringList fields = run(QStringLiteral("selectedMessageMetadata")).split(F);
    // Stops the test before the fields are indexed, in case the answer has fewer.
    ASSERT_EQ(fields.size(), 9);
    EXPECT_EQ(fields[0], QStringLiteral("inv-4471@supplier.example"));
    EXPECT_EQ(fields[1], QStringLiteral("Invoice #4471 is overdue"));
    EXPECT_EQ(fields[2], QStringLiteral("Northwind Accounts <accounts@supplier.example>"));
    // The recipients end in a comma even when there is only one.
    EXPECT_EQ(fields[3], QStringLiteral("ana.silva@northwind.example,"));
    EXPECT_FALSE(fields[4].isEmpty());
    // The account's name comes before its id here, while the identity answer above gives the id
    // first, so the two cannot be read by the same positions.
    EXPECT_EQ(fields.mid(5), QStringList({QStringLiteral("Northwind"), kWork, QStringLiteral("INBOX"),
                                          QString::number(invoice.id)}));
}

TEST_F(MessageFamiliesTest, MarkersInsideFieldsAreEscaped)
{
    // The subject holds the field marker and the escape mark itself, the two texts that could
    // mislead a reader of the answer.
    const QByteArray raw = "From: Eve <eve@example.com>\nTo: ana.silva@northwind.example\n"
                           "Subject: odd <<<|FIELD|>>> subject <<<|QUORVANE_ESCAPE|>>>\n"
                           "Message-ID: <odd@example.com>\n\nbody <<<|FIELD|>>> text\n";
    const auto written = store->writeMessage(kWork, QStringLiteral("INBOX"), raw, QString());
    ASSERT_TRUE(written);
    selection.setFromViewer({written->id});
    const QStringList fields = run(QStringLiteral("selectedMessageMetadata")).split(F);
    // Unescaped, the marker in the subject would split the answer into ten fields.
    ASSERT_EQ(fields.size(), 9);
    // Each marker becomes the escape mark and a letter: F for FIELD, R for RECORD, E for the
    // escape mark. Since the mark is escaped as well, the original text can be restored without
    // doubt.
    EXPECT_EQ(fields[1], QStringLiteral("odd <<<|QUORVANE_ESCAPE|>>>F subject <<<|QUORVANE_ESCAPE|>>>E"));
    EXPECT_EQ(escapeAnswerField(QStringLiteral("a<<<|RECORD|>>>")), QStringLiteral("a<<<|QUORVANE_ESCAPE|>>>R"));

    // The body travels whole after the first marker.
    json p = actionParams(*written);
    p["account"] = "Northwind";
    // The marker in the body is not escaped, so a reader must split at the first one only;
    // splitting at each would cut the body in two.
    EXPECT_EQ(run(QStringLiteral("hydrateMessage"), p), QStringLiteral("odd@example.com") + F + QStringLiteral("body ") + F + QStringLiteral(" text\n"));
}

TEST_F(MessageFamiliesTest, BodyFetchFindsOnlyTheCapturedMessage)
{
    json p = actionParams(invoice);
    p["account"] = "Northwind";
    // Not selected, still in its captured mailbox: found there.
    EXPECT_TRUE(run(QStringLiteral("hydrateMessage"), p).startsWith(invoice.messageId + F + QStringLiteral("Dear customer,")));

    json wrongId = p;
    // The library id still finds a message, but its Message-ID differs, which has a status word of
    // its own, apart from not_found.
    wrongId["id"] = "someone-else@example.com";
    EXPECT_EQ(run(QStringLiteral("hydrateMessage"), wrongId), QStringLiteral("identity_mismatch"));

    // Without a library id, only a selected message with the same Message-ID, subject
    // and sender will do.
    json bound = p;
    // -1 stands for no library id. The message is still in its INBOX, yet with nothing selected it
    // is not looked for there.
    bound["libraryId"] = -1;
    EXPECT_EQ(run(QStringLiteral("hydrateMessage"), bound), QStringLiteral("not_found"));
    selection.setFromViewer({invoice.id});
    EXPECT_TRUE(run(QStringLiteral("hydrateMessage"), bound).startsWith(invoice.messageId + F));
    bound["subject"] = "Another subject";
    EXPECT_EQ(run(QStringLiteral("hydrateMessage"), bound), QStringLiteral("not_found"));

    // Moved elsewhere: it still exists, but not where it was captured.
    selection.setFromViewer({});
    // The selection was cleared first, so only the captured mailbox is left to search. p still
    // says INBOX and the message is now in Trash.
    ASSERT_TRUE(store->move(invoice.id, QStringLiteral("Trash")));
    EXPECT_EQ(run(QStringLiteral("hydrateMessage"), p), QStringLiteral("not_found"));
}

TEST_F(MessageFamiliesTest, ArchiveAndUnarchiveRoundTrip)
{
    json changed = actionParams(invoice);
    // The message is found by id and mailbox, but its sender no longer agrees, so the answer is
    // changed and it stays where it is.
    changed["sender"] = "Someone <someone@example.com>";
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), changed), QStringLiteral("changed"));
    EXPECT_EQ(store->message(invoice.id)->mailbox, QStringLiteral("INBOX"));

    json wrongBox = actionParams(invoice);
    // A message that is not in the named mailbox is missing, and so is one whose account is
    // unknown.
    wrongBox["mailbox"] = "Sent";
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), wrongBox), QStringLiteral("missing"));
    json noAccount = actionParams(invoice);
    noAccount["accountId"] = "nobody";
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), noAccount), QStringLiteral("missing"));
    json noArchive = actionParams(invoice);
    // No mailbox bears this name, so there is nowhere to archive to.
    noArchive["archiveNames"] = json::array({"Arkiv"});
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), noArchive), QStringLiteral("archive_unavailable"));

    // On success the answer is ok followed directly by the mailbox the message came from, the
    // value that unarchiving takes as its target.
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), actionParams(invoice)), QStringLiteral("okINBOX"));
    EXPECT_EQ(store->message(invoice.id)->mailbox, QStringLiteral("Archive"));
    // The same request again still names INBOX, but the message is in Archive, so a repeat moves
    // nothing.
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), actionParams(invoice)), QStringLiteral("missing"));

    json back = actionParams(invoice);
    // The target mailbox does not exist. The message stays in Archive, which the later successful
    // return depends on.
    back["target"] = "Gone";
    EXPECT_EQ(run(QStringLiteral("unarchiveOriginal"), back), QStringLiteral("home_unavailable"));
    back["target"] = "INBOX";
    back["subject"] = "Changed subject";
    EXPECT_EQ(run(QStringLiteral("unarchiveOriginal"), back), QStringLiteral("changed"));
    back["subject"] = invoice.subject.toStdString();
    EXPECT_EQ(run(QStringLiteral("unarchiveOriginal"), back), QStringLiteral("ok"));
    EXPECT_EQ(store->message(invoice.id)->mailbox, QStringLiteral("INBOX"));
    // Already back in INBOX, the message is no longer in the archive to be taken out.
    EXPECT_EQ(run(QStringLiteral("unarchiveOriginal"), back), QStringLiteral("missing"));

    // A second archive-named mailbox makes the archive ambiguous.
    ASSERT_TRUE(maildir::ensureFolder(config.accounts[0].maildir, QStringLiteral("Archives")));
    EXPECT_EQ(run(QStringLiteral("archiveOriginal"), actionParams(invoice)), QStringLiteral("archive_ambiguous"));
    // The same request was answered with missing a moment ago, so the archive is settled before
    // the message is looked for.
    EXPECT_EQ(run(QStringLiteral("unarchiveOriginal"), back), QStringLiteral("archive_ambiguous"));
    EXPECT_EQ(store->message(invoice.id)->mailbox, QStringLiteral("INBOX"));
}

TEST_F(MessageFamiliesTest, JunkOnlyTheExpectedSelection)
{
    const json p = actionParams(invoice);
    // Three selections are refused: none at all, the invoice with another message, and another
    // message alone. Only the invoice by itself will do.
    EXPECT_EQ(run(QStringLiteral("markSelectedAsJunk"), p), QStringLiteral("changed"));
    selection.setFromViewer({invoice.id, find(QStringLiteral("cw-212@cloudweekly.example")).id});
    EXPECT_EQ(run(QStringLiteral("markSelectedAsJunk"), p), QStringLiteral("changed"));
    selection.setFromViewer({find(QStringLiteral("cw-212@cloudweekly.example")).id});
    EXPECT_EQ(run(QStringLiteral("markSelectedAsJunk"), p), QStringLiteral("changed"));
    EXPECT_FALSE(store->message(invoice.id)->isJunk());

    selection.setFromViewer({invoice.id});
    EXPECT_EQ(run(QStringLiteral("markSelectedAsJunk"), p), QStringLiteral("ok"));
    // The id still finds the message after its move; the junk mark and the mailbox must both have
    // changed.
    const auto after = store->message(invoice.id);
    EXPECT_TRUE(after->isJunk());
    EXPECT_EQ(after->mailbox, QStringLiteral("Junk"));
}

TEST_F(MessageFamiliesTest, SpamRulesAreRemembered)
{
    EXPECT_EQ(run(QStringLiteral("spamRule"), {{"ruleName", "Block \"x\""}, {"senderAddress", "bad@spam.example"}}),
              QString());
    run(QStringLiteral("spamRule"), {{"ruleName", "Block \"x\""}, {"senderAddress", "bad@spam.example"}});
    // A second RuleStore on the same path reads what was saved to disk, not what the fixture's own
    // store holds in memory. The quotes in the name must survive the JSON file.
    const QList<MailRule> remembered = RuleStore(dir.path() + QStringLiteral("/rules.json")).rules();
    ASSERT_EQ(remembered.size(), 2); // a new rule every time, as asked
    EXPECT_EQ(remembered[0].name, QStringLiteral("Block \"x\""));
    EXPECT_EQ(remembered[0].conditions,
              (QList<RuleCondition>{{QStringLiteral("From"), QStringLiteral("does contain value"),
                                     QStringLiteral("bad@spam.example")}}));
    EXPECT_TRUE(remembered[0].enabled && remembered[0].shouldMoveMessage && remembered[0].shouldMarkAsRead);
    EXPECT_EQ(remembered[0].moveMessage, QStringLiteral("Junk"));
}

TEST_F(MessageFamiliesTest, OpensRememberedMessagesAfterChecks)
{
    // A null subject leaves the subject out of the comparison; a subject that is given has to
    // agree.
    json p = {{"accountId", kWork.toStdString()}, {"mailbox", "INBOX"}, {"libraryId", invoice.id},
              {"messageId", invoice.messageId.toStdString()}, {"subject", nullptr}};
    EXPECT_EQ(run(QStringLiteral("openMemoryMatch"), p), QStringLiteral("ok"));
    EXPECT_EQ(shown, QList<qint64>{invoice.id});

    p["subject"] = "Not the subject";
    EXPECT_EQ(run(QStringLiteral("openMemoryMatch"), p), QStringLiteral("changed"));
    p["subject"] = nullptr;
    p["messageId"] = "other@example.com";
    EXPECT_EQ(run(QStringLiteral("openMemoryMatch"), p), QStringLiteral("changed"));
    // The Message-ID is still the wrong one, yet the answer turns from changed to missing: the
    // mailbox is checked before the identity.
    p["mailbox"] = "Archive";
    EXPECT_EQ(run(QStringLiteral("openMemoryMatch"), p), QStringLiteral("missing"));
    // Still the one entry from the first call, so none of the three refusals opened anything.
    EXPECT_EQ(shown.size(), 1);
}
