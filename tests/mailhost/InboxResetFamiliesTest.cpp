// The Inbox Reset families that act on scanned messages, over the sample mailbox: the
// status words of each program's order of checks and the positions their rows report.
#include "mailhost/core/InboxResetFamilies.h"
#include "mailhost/core/ScanFamilies.h"
#include "mailhost/mime/Maildir.h"

#include "SampleStoreFixture.h"

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

// Each row of an answer ends with R, and F stands between its fields; row() takes answers apart
// with these two.
const QString F = QStringLiteral("<<<|FIELD|>>>");
const QString R = QStringLiteral("<<<|RECORD|>>>");

const json kArchiveNames = {"Archive", "Archives", "All Mail"};

// inboxMessage() picks a stored record, scanned() turns it into the JSON of a scan, and apply(),
// undo() or reconcile() sends that through the endpoint and returns the answer's fields. Tests
// read the status at index 5 and then ask the store itself what moved.
class InboxResetFamilies : public quorvane::mailhost::test::SampleStoreFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, since the lines below use the fixture's endpoint and config.
        // The callback records the ids the reveal family asks to show.
        SampleStoreFixture::SetUp();
        addInboxResetFamilies(*endpoint, [this](qint64 id) { shown << id; });
        account = config.accounts.first();
    }

    // The single row of an answer.
    QStringList row(const QString& answer)
    {
        // Splitting at the closing R leaves an empty last piece, which is dropped. Fields are
        // split without that option, so an empty one such as the twelfth keeps its index.
        const QStringList rows = answer.split(R, Qt::SkipEmptyParts);
        EXPECT_EQ(rows.size(), 1) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith(R));
        return rows.value(0).split(F);
    }

    MessageRecord inboxMessage(const char* messageId)
    {
        for (const MessageRecord& m : store->messages(account.id, QStringLiteral("INBOX")))
            if (m.messageId == QLatin1String(messageId))
                return m;
        ADD_FAILURE() << messageId;
        return {};
    }

    // The message as the scan reported it.
    json scanned(const MessageRecord& m)
    {
        // The sent date travels as six local numbers, year to second, with months counted from 1:
        // 17 May 2025, 09:05:00 becomes [2025, 5, 17, 9, 5, 0].
        const QDateTime local = messageSentDate(store.get(), m).toLocalTime();
        return {{"accountID", m.accountId.toStdString()},
                {"accountName", account.name.toStdString()},
                {"mailboxName", m.mailbox.toStdString()},
                {"libraryID", m.id},
                {"rfcMessageID", m.messageId.toStdString()},
                {"subject", m.subject.toStdString()},
                {"sender", m.from.toStdString()},
                {"dateSent",
                 {local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                  local.time().minute(), local.time().second()}},
                {"isRead", m.isRead()},
                {"isFlagged", m.isFlagged()},
                {"flagIndex", m.isFlagged() ? 0 : -1},
                {"isJunk", m.isJunk()},
                {"isDeleted", m.isDeleted()}};
    }
    // Says where the message is believed to be now: the identity fields of the scan with the
    // mailbox replaced, and no subject, date or state.
    static json locator(const json& message, const QString& mailbox)
    {
        json l = {{"accountID", message["accountID"]},
                  {"accountName", message["accountName"]},
                  {"mailboxName", mailbox.toStdString()},
                  {"libraryID", message["libraryID"]},
                  {"rfcMessageID", message["rfcMessageID"]}};
        return l;
    }

    QStringList apply(const json& message, const char* action)
    {
        return row(run(QStringLiteral("inboxResetApply"),
                       {{"archiveNames", kArchiveNames}, {"decisions", {{{"message", message}, {"action", action}}}}}));
    }
    QStringList undo(const json& message, const json& current, const char* action, bool unproven)
    {
        return row(run(QStringLiteral("inboxResetUndo"),
                       {{"archiveNames", kArchiveNames},
                        {"items",
                         {{{"originalMessage", message},
                           {"current", current},
                           {"action", action},
                           {"positionUnproven", unproven},
                           {"applyUnproven", unproven}}}}}));
    }
    QStringList reconcile(const json& message, const char* action)
    {
        return row(run(QStringLiteral("inboxResetReconcile"),
                       {{"archiveNames", kArchiveNames}, {"message", message}, {"action", action}}));
    }
    QString mailboxOf(qint64 id) { return store->located(id).value_or(MessageRecord{}).mailbox; }

    Account account;
    QList<qint64> shown;
};

// The altered scans are copies of the true one with a single field changed. The file is moved away
// last, because the earlier steps need the message in the inbox.
TEST_F(InboxResetFamilies, ApplyRefusesWhatItCannotProve)
{
    const MessageRecord offsite = inboxMessage("offsite-3@northwind.example");
    const json m = scanned(offsite);

    // The row: originals as passed in, current fields equal to them.
    QStringList r = apply(m, "keep");
    // Indexes 0 to 4 hold account id, account name, mailbox, library id and Message-ID as passed
    // in, 5 the status, 6 to 10 the same five for the current place, and 11 is empty here.
    EXPECT_EQ(r, QStringList({account.id, account.name, QStringLiteral("INBOX"), QString::number(offsite.id),
                              offsite.messageId, QStringLiteral("failed"), account.id, account.name,
                              QStringLiteral("INBOX"), QString::number(offsite.id), offsite.messageId, QString()}));

    json otherId = m;
    otherId["rfcMessageID"] = "someone-else@x";
    // A different Message-ID means another message, so the status is changed; a difference in
    // subject or flags below gives state_changed.
    EXPECT_EQ(apply(otherId, "trash")[5], QStringLiteral("changed"));
    json otherSubject = m;
    otherSubject["subject"] = "Another subject";
    EXPECT_EQ(apply(otherSubject, "trash")[5], QStringLiteral("state_changed"));
    // The stored message is unread, so a scan claiming it read does not match, even when the
    // action would make it read anyway.
    json readSinceScan = m;
    readSinceScan["isRead"] = true;
    EXPECT_EQ(apply(readSinceScan, "markRead")[5], QStringLiteral("state_changed"));
    EXPECT_EQ(apply(readSinceScan, "archiveAndMarkRead")[5], QStringLiteral("state_changed"));
    json junkSinceScan = m;
    junkSinceScan["isJunk"] = true;
    EXPECT_EQ(apply(junkSinceScan, "junk")[5], QStringLiteral("state_changed"));
    json unknownAccount = m;
    unknownAccount["accountID"] = "nobody";
    EXPECT_EQ(apply(unknownAccount, "trash")[5], QStringLiteral("missing"));
    EXPECT_EQ(mailboxOf(offsite.id), QStringLiteral("INBOX"));
    EXPECT_FALSE(store->located(offsite.id)->isRead());

    // An account with both "Archive" and "Archives" moves nothing.
    ASSERT_TRUE(maildir::ensureFolder(account.maildir, QStringLiteral("Archives")));
    EXPECT_EQ(apply(m, "archive")[5], QStringLiteral("archive_ambiguous"));
    EXPECT_EQ(mailboxOf(offsite.id), QStringLiteral("INBOX"));

    // Moved behind the program's back: no longer where the scan saw it.
    ASSERT_TRUE(QFile::rename(store->filePath(offsite), account.maildir + QStringLiteral("/.Sent/cur/")
                                                            + offsite.fileName()));
    // The store finds the renamed file under its old id in Sent, yet the answer is missing, since
    // the scan named INBOX.
    EXPECT_EQ(apply(m, "trash")[5], QStringLiteral("missing"));
    EXPECT_EQ(mailboxOf(offsite.id), QStringLiteral("Sent"));
}

TEST_F(InboxResetFamilies, ApplyMovesAndMarksWithProof)
{
    const MessageRecord cloud = inboxMessage("cw-212@cloudweekly.example");
    const MessageRecord invoice = inboxMessage("inv-4471@supplier.example");
    const QStringList archived = apply(scanned(cloud), "archiveAndMarkRead");
    EXPECT_EQ(archived[5], QStringLiteral("ok"));
    EXPECT_EQ(archived[8], QStringLiteral("Archive"));
    // The library id survives the move, so later requests can go on using the id of the scan.
    EXPECT_EQ(archived[9], QString::number(cloud.id));
    EXPECT_EQ(archived[11], QString());
    EXPECT_TRUE(store->located(cloud.id)->isRead());

    const QStringList junked = apply(scanned(invoice), "junk");
    EXPECT_EQ(junked[5], QStringLiteral("ok"));
    EXPECT_EQ(junked[8], QStringLiteral("Junk"));
    const MessageRecord inJunk = *store->located(invoice.id);
    EXPECT_TRUE(inJunk.isJunk());
    EXPECT_TRUE(inJunk.isFlagged());

    // The source look: gone from the inbox, still there, or no such inbox.
    EXPECT_EQ(run(QStringLiteral("inboxResetSourceAbsence"), {{"message", scanned(invoice)}}), QStringLiteral("absent"));
    const MessageRecord offsite = inboxMessage("offsite-3@northwind.example");
    EXPECT_EQ(run(QStringLiteral("inboxResetSourceAbsence"), {{"message", scanned(offsite)}}), QStringLiteral("present"));
    json elsewhere = scanned(offsite);
    // The message is in INBOX, not in Sent, but asking about a mailbox other than the inbox gives
    // unknown here rather than absent, which would read as proof of a move.
    elsewhere["mailboxName"] = "Sent";
    EXPECT_EQ(run(QStringLiteral("inboxResetSourceAbsence"), {{"message", elsewhere}}), QStringLiteral("unknown"));
}

// Reconciliation looks for the message again after an apply, as when its answer was lost. It
// accepts the action's destination or the original inbox.
TEST_F(InboxResetFamilies, ReconciliationOnlyProvesExactPositions)
{
    const MessageRecord invoice = inboxMessage("inv-4471@supplier.example");
    const json m = scanned(invoice);
    ASSERT_EQ(apply(m, "archive")[5], QStringLiteral("ok"));
    QStringList r = reconcile(m, "archive");
    EXPECT_EQ(r[5], QStringLiteral("ok"));
    EXPECT_EQ(r[8], QStringLiteral("Archive"));
    EXPECT_EQ(r[9], QString::number(invoice.id));
    // Not at the junk move's destination; then unflagged at the archive's: no proof.
    EXPECT_EQ(reconcile(m, "junk")[5], QStringLiteral("failed"));
    quorvane::mailhost::StateChange unflag;
    unflag.flagged = false;
    ASSERT_TRUE(store->changeState(invoice.id, unflag));
    r = reconcile(m, "archive");
    EXPECT_EQ(r[5], QStringLiteral("failed"));
    // The message is still in Archive; the failed row repeats the scanned position and must not be
    // taken as its real place.
    EXPECT_EQ(r[8], QStringLiteral("INBOX"));

    // Back home, for example after an undo whose answer was lost.
    ASSERT_TRUE(store->move(invoice.id, QStringLiteral("INBOX")));
    // The flag is still cleared here, and the home position is accepted all the same. The status
    // ok proves a position, not that the archive took effect; index 8 tells which.
    r = reconcile(m, "archive");
    EXPECT_EQ(r[5], QStringLiteral("ok"));
    EXPECT_EQ(r[8], QStringLiteral("INBOX"));
    EXPECT_EQ(mailboxOf(invoice.id), QStringLiteral("INBOX"));
}

// The steps build on each other: the offsite message goes from INBOX to Archive and back, and the
// invoice goes to Trash and Sent only at the end.
TEST_F(InboxResetFamilies, UndoFindsTheMessageAndFailsClosed)
{
    const MessageRecord offsite = inboxMessage("offsite-3@northwind.example");
    const json m = scanned(offsite);

    // markRead whose message the user has marked unread again: restored in place.
    EXPECT_EQ(undo(m, locator(m, QStringLiteral("INBOX")), "markRead", false)[5], QStringLiteral("ok"));
    EXPECT_FALSE(store->located(offsite.id)->isRead());

    // Archived, then already put back home (by an earlier undo whose answer was lost).
    ASSERT_EQ(apply(m, "archive")[5], QStringLiteral("ok"));
    ASSERT_TRUE(store->move(offsite.id, QStringLiteral("INBOX")));
    QStringList r = undo(m, locator(m, QStringLiteral("Archive")), "archive", false);
    // The first five fields repeat the locator passed in, here Archive, while index 8 gives the
    // place where the message was found.
    EXPECT_EQ(r.mid(0, 6), QStringList({account.id, account.name, QStringLiteral("Archive"),
                                        QString::number(offsite.id), offsite.messageId, QStringLiteral("ok")}));
    EXPECT_EQ(r[8], QStringLiteral("INBOX"));
    // With an unproven position, a copy found home while the archive still holds the
    // message leaves the doubt standing: nothing moves.
    ASSERT_TRUE(store->move(offsite.id, QStringLiteral("Archive")));
    // The same raw bytes written to INBOX give a second message with the same Message-ID, so home
    // and archive each hold one.
    ASSERT_TRUE(store->writeMessage(account.id, QStringLiteral("INBOX"), store->readRaw(offsite.id).value(), QString()));
    EXPECT_EQ(undo(m, locator(m, QStringLiteral("INBOX")), "archive", true)[5], QStringLiteral("state_changed"));
    EXPECT_EQ(mailboxOf(offsite.id), QStringLiteral("Archive"));

    // The library id now names another message: "changed", nothing moved.
    const MessageRecord invoice = inboxMessage("inv-4471@supplier.example");
    json elsewhere = locator(m, QStringLiteral("INBOX"));
    // The offsite message's Message-ID now goes with the invoice's library id; the id finds a
    // message, but the two disagree.
    elsewhere["libraryID"] = invoice.id;
    EXPECT_EQ(undo(m, elsewhere, "trash", false)[5], QStringLiteral("changed"));
    EXPECT_EQ(mailboxOf(invoice.id), QStringLiteral("INBOX"));

    // A trashed message gone from the trash is missing.
    ASSERT_EQ(apply(scanned(invoice), "trash")[5], QStringLiteral("ok"));
    ASSERT_TRUE(store->move(invoice.id, QStringLiteral("Sent")));
    // The id can still be located, in Sent, but the undo was told Trash and must not fetch the
    // message from elsewhere.
    EXPECT_EQ(undo(scanned(invoice), locator(scanned(invoice), QStringLiteral("Trash")), "trash", false)[5],
              QStringLiteral("missing"));
    EXPECT_EQ(mailboxOf(invoice.id), QStringLiteral("Sent"));
}

// The refused requests come first, so the empty list proves that none of them reached the
// callback; the matching one then adds exactly one id.
TEST_F(InboxResetFamilies, RevealOpensOnlyTheScannedMessage)
{
    const MessageRecord offsite = inboxMessage("offsite-3@northwind.example");
    const json m = scanned(offsite);
    json changedSubject = m;
    changedSubject["subject"] = "Not this";
    json otherId = m;
    otherId["rfcMessageID"] = "other@x";
    json gone = m;
    gone["libraryID"] = 999999;
    EXPECT_EQ(run(QStringLiteral("inboxResetReveal"), {{"message", changedSubject}}), QStringLiteral("changed"));
    EXPECT_EQ(run(QStringLiteral("inboxResetReveal"), {{"message", otherId}}), QStringLiteral("changed"));
    EXPECT_EQ(run(QStringLiteral("inboxResetReveal"), {{"message", gone}}), QStringLiteral("missing"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(run(QStringLiteral("inboxResetReveal"), {{"message", m}}), QStringLiteral("ok"));
    EXPECT_EQ(shown, QList<qint64>({offsite.id}));
}

} // namespace
