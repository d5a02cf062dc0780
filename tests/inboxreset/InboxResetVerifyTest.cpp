// Verifying a recovery with the scriptable backend: one table checking the returned receipt,
// the counts, the exact progress reports, the mail calls and the journal afterwards.
#include "InboxResetServiceFixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <mutex>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Step = FakeInboxResetBackend::ApplyStep;
using Locator = InboxResetMessageLocator;

namespace {

Locator archived(qint64 n)
{
    return irMoved(irMessage(n), QStringLiteral("Archive"), 10000 + n);
}

// Mail took the archive of message n but never said where it went.
InboxResetPendingIntent acceptedArchive(qint64 n)
{
    return irIntent(n, Action::archive, std::nullopt, false, true);
}

InboxResetUndoItem itemOf(const InboxResetPendingIntent& intent)
{
    return InboxResetJournal::undoItem(intent);
}

// The item as it should be returned once mail has named a new place: the place is known and
// neither flag is left open.
InboxResetUndoItem settledAt(InboxResetUndoItem item, const Locator& where)
{
    item.currentLocator = where;
    item.outcomeUncertain = false;
    item.commandAccepted = false;
    return item;
}

// Mail says message n is at `where`.
InboxResetBackendMutation found(qint64 n, const Locator& where)
{
    // Keyed by the message's original INBOX locator, whatever place is reported. That key ties the
    // row to the item being asked about.
    return {irMessage(n).id(), where, std::nullopt, std::nullopt};
}

Step rows(QList<InboxResetBackendMutation> answer)
{
    Step s;
    s.rows = std::move(answer);
    return s;
}

class InboxResetVerify : public InboxResetServiceTest {};

// Unlike an undo, a verification goes on after a failed or useless answer, and the item simply
// stays unresolved. An item counts as verified only if the journal could be brought into line with
// what mail said.
TEST_F(InboxResetVerify, Receipts)
{
    CancellationSource cancel;
    const InboxResetPendingIntent a1 = acceptedArchive(1), a2 = acceptedArchive(2), a3 = acceptedArchive(3);
    // An open mark-read is never asked about, yet it counts as unresolved. The settled trash in
    // the next line is neither asked about nor counted.
    const InboxResetPendingIntent readOpen = irIntent(4, Action::markRead, std::nullopt, true, false);
    const InboxResetPendingIntent trashed = irIntent(5, Action::trash, irMoved(irMessage(5), u"Trash"_qs, 9), false, false);
    const Locator projects = irMoved(irMessage(1), QStringLiteral("Projects"), 55);
    // The record already puts message 1 in Projects, so an answer naming Archive contradicts it.
    // The item then stays unresolved and the record is left alone.
    InboxResetPendingIntent recordedElsewhere = irIntent(1, Action::archive, projects, true, false);
    InboxResetUndoItem uncertainInInbox = itemOf(acceptedArchive(1));
    // Turns "accepted, place unknown" into "outcome uncertain"; such an item is checked with mail
    // as well.
    uncertainInInbox.outcomeUncertain = true;
    uncertainInInbox.commandAccepted = false;
    // Each of these places is unusable for one reason only: its mailbox name, a negative library
    // number, or the message ID of a different mail.
    Locator missingMailbox = archived(1), negative = archived(2), otherMessage = archived(3);
    missingMailbox.mailboxName = QStringLiteral("Missing Value");
    negative.libraryID = -1;
    otherMessage.rfcMessageID = QStringLiteral("other@example.org");
    const auto failing = [] {
        Step s;
        s.error = std::make_exception_ptr(std::runtime_error("script failed"));
        return s;
    };
    const auto rewritingOnDisk = [this](QList<InboxResetPendingIntent> list, QList<InboxResetBackendMutation> answer) {
        Step s = rows(std::move(answer));
        // Replaces the file while the mail call is running, so the journal the service read before
        // is out of date by the time it wants to write.
        s.onCall = [this, list] { writeJournal(list); };
        return s;
    };

    const struct {
        const char* name;
        QList<InboxResetPendingIntent> journal; // what the file holds before the run
        bool damaged;
        QList<InboxResetUndoItem> receipt;
        std::function<void()> arrange;
        // An item found back in its original mailbox is dropped, one found elsewhere is returned
        // settled there, and an unresolved one is returned unchanged.
        QList<InboxResetUndoItem> returned;
        qint64 verified;
        qint64 unresolved;
        // The total counts only the items to be checked, not the whole receipt: a1 with a settled
        // trash gives 0/1, 1/1. With nothing to check there is no report, and a run cancelled at
        // the start sends only the first.
        QList<std::pair<qint64, qint64>> progress;
        qsizetype mailCalls;
        QList<InboxResetPendingIntent> after; // the file afterwards
    } cases[] = {
        {"only mark-read open", {readOpen, trashed}, false, {itemOf(readOpen), itemOf(trashed)}, {},
         {itemOf(readOpen), itemOf(trashed)}, 0, 1, {}, 0, {readOpen, trashed}},
        {"cancelled before the first candidate", {a1, a2}, false, {itemOf(a1), itemOf(a2)},
         [&] { cancel.cancel(); }, {itemOf(a1), itemOf(a2)}, 0, 2, {{0, 2}}, 0, {a1, a2}},
        {"another message's answer, a failed call, then found moved", {a1, a2, a3}, false,
         {itemOf(a1), itemOf(a2), itemOf(a3)},
         [&] {
             // The answer concerns message 9, so message 1 stays unresolved. The next call throws,
             // and the third still settles message 3, giving 1 verified and 2 unresolved.
             fake->queueVerify(rows({found(9, archived(9))}));
             fake->queueVerify(failing());
             fake->queueVerify(rows({found(3, archived(3))}));
         },
         {itemOf(a1), itemOf(a2), settledAt(itemOf(a3), archived(3))}, 1, 2, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3,
         {a1, a2, [&] { auto s = a3; s.currentLocator = archived(3); s.commandAccepted = false; return s; }()}},
        {"found in its original mailbox", {a1, trashed}, false, {itemOf(a1), itemOf(trashed)},
         [&] { fake->queueVerify(rows({found(1, irMessage(1).id())})); }, {itemOf(trashed)}, 1, 0, {{0, 1}, {1, 1}}, 1,
         {trashed}},
        {"found in its original mailbox without a record", {}, false, {uncertainInInbox},
         [&] { fake->queueVerify(rows({found(1, irMessage(1).id())})); }, {}, 1, 0, {{0, 1}, {1, 1}}, 1, {}},
        {"found elsewhere while the record holds another place", {recordedElsewhere}, false, {uncertainInInbox},
         [&] { fake->queueVerify(rows({found(1, archived(1))})); }, {uncertainInInbox}, 0, 1, {{0, 1}, {1, 1}}, 1,
         {recordedElsewhere}},
        {"unusable verified places", {a1, a2, a3}, false, {itemOf(a1), itemOf(a2), itemOf(a3)},
         [&] {
             fake->queueVerify(rows({found(1, missingMailbox)}));
             fake->queueVerify(rows({found(2, negative)}));
             fake->queueVerify(rows({found(3, otherMessage)}));
         },
         {itemOf(a1), itemOf(a2), itemOf(a3)}, 0, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3, {a1, a2, a3}},
        {"two answers for one message: the first counts", {a1}, false, {itemOf(a1)},
         [&] { fake->queueVerify(rows({found(1, archived(1)), found(1, irMessage(1).id())})); },
         {settledAt(itemOf(a1), archived(1))}, 1, 0, {{0, 1}, {1, 1}}, 1,
         {[&] { auto s = a1; s.currentLocator = archived(1); s.commandAccepted = false; return s; }()}},
        {"damaged journal", {}, true, {itemOf(a1), itemOf(a2)},
         [&] {
             // Both answers would be usable, but nothing can be recorded in a journal that does
             // not load, so both items remain unresolved.
             fake->queueVerify(rows({found(1, irMessage(1).id())}));
             fake->queueVerify(rows({found(2, archived(2))}));
         },
         {itemOf(a1), itemOf(a2)}, 0, 2, {{0, 2}, {1, 2}, {2, 2}}, 2, {}},
        {"journal changed on disk during the call: never overwritten", {a1, a2}, false, {itemOf(a1)},
         [&] { fake->queueVerify(rewritingOnDisk({a2, a3}, {found(1, irMessage(1).id())})); }, {itemOf(a1)}, 0, 1,
         {{0, 1}, {1, 1}}, 1, {a2, a3}},
        {"journal cannot be written", {a1, a2}, false, {itemOf(a1), itemOf(a2)},
         [&] {
             // Fails from the very first write, so both answers are lost and the file must still
             // hold a1 and a2 as before.
             failFromWrite = 1;
             fake->queueVerify(rows({found(1, irMessage(1).id())}));
             fake->queueVerify(rows({found(2, archived(2))}));
         },
         {itemOf(a1), itemOf(a2)}, 0, 2, {{0, 2}, {1, 2}, {2, 2}}, 2, {a1, a2}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (c.damaged) {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // A record cut off after its first key, so the file exists but is not valid JSON.
            file.write("[{\"id\":");
        } else if (!c.journal.isEmpty()) {
            // An empty journal writes nothing, so such a case starts with no file at all.
            writeJournal(c.journal);
        }
        failFromWrite = 0;
        writes = 0;
        fake = std::make_shared<FakeInboxResetBackend>();
        cancel = CancellationSource();
        service = make();
        if (c.arrange)
            c.arrange();

        // Dated a minute before the clock's time, so a receipt stamped anew with the current time
        // would fail the createdAt check below.
        const InboxResetUndoReceipt receipt{QUuid::createUuid(), clock->now().addSecs(-60), c.receipt};
        std::mutex progressMutex;
        QList<std::pair<qint64, qint64>> progress;
        auto recorder = [&](qint64 done, qint64 total) -> QCoro::Task<void> {
            std::lock_guard lock(progressMutex);
            progress << std::pair{done, total};
            co_return;
        };
        const auto verified = awaitTask(service->verifyRecovery(receipt, recorder, cancel.token()));
        ASSERT_TRUE(verified.value) << verified.what();
        const InboxResetVerificationResult& result = *verified.value;

        EXPECT_EQ(result.receipt.id, receipt.id);
        EXPECT_EQ(result.receipt.createdAt, receipt.createdAt);
        EXPECT_EQ(result.receipt.items, c.returned);
        // Returned items must state the flag explicitly, even when it is false.
        for (const InboxResetUndoItem& item : result.receipt.items)
            EXPECT_TRUE(item.commandAccepted.has_value());
        EXPECT_EQ(result.verifiedCount, c.verified);
        EXPECT_EQ(result.unresolvedCount, c.unresolved);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(fake->callCount(u"verifyBatch"_qs), c.mailCalls);
        for (const auto& call : fake->calls())
            EXPECT_EQ(call.items.size(), 1);
        // The damaged file holds no list that could be read back, so its after column is not
        // compared.
        if (!c.damaged) {
            EXPECT_EQ(journalOnDisk(), c.after);
        }
    }
}

} // namespace
