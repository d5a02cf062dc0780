// Undoing a receipt with the scriptable backend: one table over the stop rules and every kind
// of answer, checking outcomes and their details, the exact progress reports, the number of
// mail calls and the journal afterwards.
#include "InboxResetServiceFixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <mutex>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using UndoStatus = InboxResetUndoStatus;
using Failure = InboxResetBackendFailure;
using Step = FakeInboxResetBackend::ApplyStep;
using Locator = InboxResetMessageLocator;

namespace {

// Builds the expected detail: the translated message, then a space and mail's own words. Without
// such words no trailing space is added.
QString text(const char* key, const QString& mailText = {})
{
    return mailText.isEmpty() ? tr(key) : tr(key) + u' ' + mailText;
}

Locator archived(qint64 n)
{
    // The offset keeps the two places apart: message 2 has library number 2 in INBOX and 10002 in
    // Archive.
    return irMoved(irMessage(n), QStringLiteral("Archive"), 10000 + n);
}

// An applied archive of message n, settled in the Archive mailbox.
InboxResetPendingIntent appliedArchive(qint64 n)
{
    return irIntent(n, Action::archive, archived(n), false, false);
}

Step rows(QList<InboxResetBackendMutation> answer)
{
    Step s;
    s.rows = std::move(answer);
    return s;
}

// Here the whole call fails, whereas rows() lets the call return and puts any failure into a
// single row.
Step throwing(std::exception_ptr error)
{
    Step s;
    s.error = std::move(error);
    return s;
}

// The answer for message n's undo, starting from its Archive place.
InboxResetBackendMutation answer(qint64 n, std::optional<Locator> current, std::optional<Failure> failure,
                                 std::optional<QString> detail = std::nullopt)
{
    // The row is keyed by the Archive place because that is where the undo starts. A row for
    // another message's place does not count as an answer for this one.
    return {archived(n), std::move(current), failure, std::move(detail)};
}

struct Expected {
    qint64 library;
    UndoStatus status;
    QString detail; // empty: none
};

struct Record {
    qint64 library;
    std::optional<Locator> current;
    bool uncertain;
};

class InboxResetUndo : public InboxResetServiceTest {};

// Each case writes its own journal, scripts the mail answers and runs one undo. A call with
// nothing scripted, or with a default step, ends in a restored message, so cases script only what
// should differ.
TEST_F(InboxResetUndo, Receipts)
{
    CancellationSource cancel;
    const auto notRunning = std::make_exception_ptr(InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning));
    const auto timedOut = std::make_exception_ptr(std::runtime_error("timed out"));
    const QList<InboxResetPendingIntent> three{appliedArchive(1), appliedArchive(2), appliedArchive(3)};
    const Locator elsewhere = irMoved(irMessage(1), QStringLiteral("Projects"), 777);
    // Differs from elsewhere in the account alone, which is enough for the place to be refused:
    // the record then keeps its Archive place and is merely marked uncertain.
    Locator otherAccount = elsewhere;
    otherAccount.accountID = QStringLiteral("ACC-9");
    Step cancelling;
    // Cancels while the first mail call is under way. That call's answer still counts, so message
    // 1 is restored, while 2 and 3 are skipped without a mail call.
    cancelling.onCall = [&] { cancel.cancel(); };

    const struct {
        const char* name;
        QList<InboxResetPendingIntent> journal;
        QList<qint64> receipt; // libraries of the receipt's items, built from the journal
        std::function<void()> arrange;
        // Holds one entry for each receipt item, even those never reached. A timeout, an uncertain
        // answer or a missing answer stops the run; a missing message, an accepted move with
        // unknown place, or a row with neither failure nor place skips only its own item.
        QList<Expected> outcomes;
        // An empty receipt reports nothing; otherwise the first report has 0 done. A timed out
        // call counts as done, but when mail is not running or the journal does not fit, the last
        // count is sent again, as in 0/3, 1/3, 1/3.
        QList<std::pair<qint64, qint64>> progress;
        qsizetype mailCalls;
        // A restored message loses its record. One that was tried without a confirmed result stays
        // and is marked uncertain, and one that was never tried stays as it was.
        QList<Record> after;
    } cases[] = {
        {"empty receipt", three, {}, {}, {}, {}, 0,
         {{1, archived(1), false}, {2, archived(2), false}, {3, archived(3), false}}},
        {"three restored", three, {1, 2, 3}, {},
         {{1, UndoStatus::restored, {}}, {2, UndoStatus::restored, {}}, {3, UndoStatus::restored, {}}},
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3, {}},
        {"stop during the first call", three, {1, 2, 3}, [&] { fake->queueUndo(cancelling); },
         {{1, UndoStatus::restored, {}}, {2, UndoStatus::skipped, text("inbox_reset.error.stopped_by_user")},
          {3, UndoStatus::skipped, text("inbox_reset.error.stopped_by_user")}},
         {{0, 3}, {1, 3}}, 1, {{2, archived(2), false}, {3, archived(3), false}}},
        {"mail gone before the second", three, {1, 2, 3},
         [&] { fake->queueUndo({}); fake->queueUndo(throwing(notRunning)); },
         {{1, UndoStatus::restored, {}}, {2, UndoStatus::skipped, text("inbox_reset.error.mail_not_running")},
          {3, UndoStatus::skipped, text("inbox_reset.error.mail_not_running")}},
         {{0, 3}, {1, 3}, {1, 3}}, 2, {{2, archived(2), true}, {3, archived(3), false}}},
        {"second call times out", three, {1, 2, 3},
         [&] { fake->queueUndo({}); fake->queueUndo(throwing(timedOut)); },
         {{1, UndoStatus::restored, {}}, {2, UndoStatus::skipped, text("inbox_reset.error.undo_failed")},
          {3, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 3}, {1, 3}, {2, 3}}, 2, {{2, archived(2), true}, {3, archived(3), false}}},
        {"first answer uncertain with a place", three, {1, 2, 3},
         [&] { fake->queueUndo(rows({answer(1, elsewhere, Failure::mutationUncertain, u"busy"_qs)})); },
         {{1, UndoStatus::skipped, text("inbox_reset.error.mutation_uncertain", u"busy"_qs)},
          {2, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")},
          {3, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 3}, {1, 3}}, 1, {{1, elsewhere, true}, {2, archived(2), false}, {3, archived(3), false}}},
        {"uncertain at a place of another account: not recorded", three, {1, 2, 3},
         [&] { fake->queueUndo(rows({answer(1, otherAccount, Failure::mutationUncertain)})); },
         {{1, UndoStatus::skipped, text("inbox_reset.error.mutation_uncertain")},
          {2, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")},
          {3, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 3}, {1, 3}}, 1, {{1, archived(1), true}, {2, archived(2), false}, {3, archived(3), false}}},
        {"first move accepted, place unknown", three, {1, 2, 3},
         [&] { fake->queueUndo(rows({answer(1, elsewhere, Failure::moveAcceptedLocatorUnknown)})); },
         {{1, UndoStatus::skipped, text("inbox_reset.error.mutation_uncertain")},
          {2, UndoStatus::restored, {}}, {3, UndoStatus::restored, {}}},
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3, {{1, elsewhere, true}}},
        {"message missing, with and without the script's detail", three, {1, 2, 3},
         [&] {
             // The two answers differ only in the detail: "gone" is appended to the message, while
             // an empty text is treated like none. Neither stops the run, so message 3 is still
             // restored.
             fake->queueUndo(rows({answer(1, std::nullopt, Failure::messageMissing, u"gone"_qs)}));
             fake->queueUndo(rows({answer(2, std::nullopt, Failure::messageMissing, u""_qs)}));
         },
         {{1, UndoStatus::skipped, text("inbox_reset.error.message_missing", u"gone"_qs)},
          {2, UndoStatus::skipped, text("inbox_reset.error.message_missing")}, {3, UndoStatus::restored, {}}},
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3, {{1, archived(1), true}, {2, archived(2), true}}},
        {"no failure and no place", three, {1, 2},
         [&] { fake->queueUndo(rows({answer(1, std::nullopt, std::nullopt)})); },
         {{1, UndoStatus::skipped, text("inbox_reset.error.action_failed")}, {2, UndoStatus::restored, {}}},
         {{0, 2}, {1, 2}, {2, 2}}, 2, {{1, archived(1), true}, {3, archived(3), false}}},
        {"an answer only for another place", three, {1, 2, 3},
         [&] { fake->queueUndo(rows({answer(2, irMessage(2).id(), std::nullopt)})); },
         {{1, UndoStatus::skipped, text("inbox_reset.error.undo_failed")},
          {2, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")},
          {3, UndoStatus::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 3}, {1, 3}}, 1, {{1, archived(1), true}, {2, archived(2), false}, {3, archived(3), false}}},
        {"second record missing", {appliedArchive(1), appliedArchive(3)}, {1, 2, 3}, {},
         {{1, UndoStatus::restored, {}}, {2, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")},
          {3, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")}},
         {{0, 3}, {1, 3}, {1, 3}}, 1, {{3, archived(3), false}}},
        {"first record at another place", {irIntent(1, Action::archive, elsewhere, false, false), appliedArchive(2)},
         {1, 2}, {},
         {{1, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")},
          {2, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")}},
         {{0, 2}, {0, 2}}, 0, {{1, elsewhere, false}, {2, archived(2), false}}},
        {"removal write fails, the run goes on", three, {1, 2},
         [&] { failFromWrite = 2; },
         {{1, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")},
          {2, UndoStatus::skipped, text("inbox_reset.error.intent_journal_failed")}},
         {{0, 2}, {1, 2}, {1, 2}}, 1, {{1, archived(1), true}, {2, archived(2), false}, {3, archived(3), false}}},
    };

    // The journal, the fake, the cancellation source and the service are all replaced for each
    // case, so a cancellation, an unused answer or a record cannot leak into the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        writeJournal(c.journal);
        failFromWrite = 0;
        fake = std::make_shared<FakeInboxResetBackend>();
        // The table's lambdas hold cancel by reference, so assigning a fresh source here is enough
        // for them to act on this case's run.
        cancel = CancellationSource();
        service = make();
        // With failFromWrite at 2, the write before the mail call succeeds and the removal after
        // it fails. Record 1 therefore stays on disk as uncertain, and message 2 is skipped
        // without a mail call.
        writes = 0; // counted from the undo's first write
        if (c.arrange)
            c.arrange();

        InboxResetUndoReceipt receipt{QUuid::createUuid(), clock->now(), {}};
        // The items come from appliedArchive, not from the case's journal, so a receipt can name a
        // record that is absent or at another place: journal 1 and 3 with receipt 1, 2, 3 stops at
        // message 2. The ids are newly drawn too, so the undo has to find its records by something
        // other than the id.
        for (qint64 n : c.receipt)
            receipt.items << InboxResetJournal::undoItem(appliedArchive(n));

        std::mutex progressMutex;
        QList<std::pair<qint64, qint64>> progress;
        auto recorder = [&](qint64 done, qint64 total) -> QCoro::Task<void> {
            // Appending takes the lock in case a report arrives on another thread; the list is
            // compared only after awaitTask has returned.
            std::lock_guard lock(progressMutex);
            progress << std::pair{done, total};
            co_return;
        };
        const auto undone = awaitTask(service->undo(receipt, recorder, cancel.token()));
        // Scripted exceptions must come back as skipped outcomes, so an error leaving the task is
        // a failure in every case.
        ASSERT_TRUE(undone.value) << undone.what();
        const InboxResetUndoResult& result = *undone.value;

        // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(result.outcomes.size(), c.outcomes.size());
        for (qsizetype i = 0; i < c.outcomes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(result.outcomes[i].item, receipt.items[i]);
            EXPECT_EQ(result.outcomes[i].status, c.outcomes[i].status);
            EXPECT_EQ(result.outcomes[i].detail.value_or(QString()), c.outcomes[i].detail);
            // value_or above makes a missing detail and an empty one look alike; this check
            // demands that the detail be truly absent when none is expected.
            EXPECT_EQ(result.outcomes[i].detail.has_value(), !c.outcomes[i].detail.isEmpty());
        }
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(fake->callCount(u"undoBatch"_qs), c.mailCalls);
        // One message per mail call means that a failed call leaves just one message in doubt.
        for (const auto& call : fake->calls())
            EXPECT_EQ(call.items.size(), 1);

        const QList<InboxResetPendingIntent> journal = journalOnDisk();
        ASSERT_EQ(journal.size(), c.after.size());
        // Compared by position, so the remaining records must also keep their order.
        for (qsizetype i = 0; i < journal.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(journal[i].decision.message.libraryID, c.after[i].library);
            EXPECT_EQ(journal[i].currentLocator, c.after[i].current);
            EXPECT_EQ(journal[i].outcomeUncertain, c.after[i].uncertain);
        }
    }
}

} // namespace
