// Applying a plan with the scriptable backend: one table over the run's cases and the
// handling of every kind of answer, checking outcomes, details, the exact progress calls,
// the journal afterwards, and what a fresh service over the same file makes of it.
#include "InboxResetServiceFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <mutex>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Status = InboxResetApplyStatus;
using Failure = InboxResetBackendFailure;
using Indicator = InboxResetRecoveryIndicator;
using Step = FakeInboxResetBackend::ApplyStep;
using Locator = InboxResetMessageLocator;

namespace {

// One line of the expected outcome list, compared by index with the service's outcomes. An absent
// detail is read as an empty string in the check, so "none" and "present but empty" count as the
// same here.
struct Expected {
    qint64 library;
    Status status;
    QString detail; // empty: none
};

// A journal record as the case expects it.
struct Record {
    // The library number of the original message, which identifies the record even after a move
    // gave the message another number.
    qint64 library;
    // Empty means the journal must hold no place at all, which differs from a place equal to the
    // original one: a finished mark-read records the original locator.
    std::optional<Locator> current;
    // Compared with an optional in the journal, so a record whose uncertainty is absent matches
    // neither true nor false.
    bool uncertain;
    bool accepted;
};

// Builds the expected detail: the translated text alone, or that text, one space and what the mail
// side said. With "D" the result ends in " D"; with an empty text there is no trailing space.
QString text(const char* key, const QString& mailText = {})
{
    return mailText.isEmpty() ? tr(key) : tr(key) + u' ' + mailText;
}

// One row of a backend answer. The row is keyed by the message's original locator, while current
// is the place claimed after the change, so row(5, ...) given in reply to message 1 is an answer
// about the wrong message.
InboxResetBackendMutation row(qint64 library, std::optional<Locator> current, std::optional<Failure> failure,
                              std::optional<QString> detail = std::nullopt)
{
    return {irMessage(library).id(), std::move(current), failure, std::move(detail)};
}

// A queued step that answers with exactly these rows. A step left at its defaults makes the fake
// report a plain success, which is why the cases queue {} for the calls that should simply work.
Step rows(QList<InboxResetBackendMutation> answer)
{
    Step s;
    s.rows = std::move(answer);
    return s;
}

// A queued step whose call ends in an exception instead of an answer.
Step throwing(std::exception_ptr error)
{
    Step s;
    s.error = std::move(error);
    return s;
}

// Places as the fake itself reports them for a successful move: the expected number is 10000 plus
// the message's number, so message 1 lands at 10001. Changing the number here breaks the cases
// that rely on the fake's default answer.
const Locator kArchived = irMoved(irMessage(1), QStringLiteral("Archive"), 10001);
const Locator kJunked = irMoved(irMessage(2), QStringLiteral("Junk"), 10002);

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class InboxResetApply : public InboxResetServiceTest {};

// Each case runs one plan against a new fake, a new service and no journal file, then checks five
// things in turn: the outcomes, the progress calls, the backend calls, the journal on disk and
// what a second service reads from that journal.
TEST_F(InboxResetApply, Plans)
{
    // Declared before the table because the cancelling step captures it by reference. The loop
    // assigns a new source for every case, and the step then cancels whichever source is current.
    CancellationSource cancel;
    // Three messages that cannot be addressed: an empty Message-ID, the text "missing VALUE" in
    // unusual letter case, and a negative library number. All are skipped before any backend call,
    // even the last one, whose action is only a keep.
    InboxResetMessage noMessageId = irMessage(7);
    noMessageId.rfcMessageID.clear();
    InboxResetMessage missingAccount = irMessage(8, u"missing VALUE"_qs);
    InboxResetMessage negative = irMessage(9);
    negative.libraryID = -1;
    // The same action for messages 1 to 5, so that a stop in the middle leaves a visible tail of
    // untouched messages.
    auto five = [](Action a) {
        QList<InboxResetDecision> plan;
        for (int n = 1; n <= 5; ++n)
            plan << irDecision(n, a);
        return plan;
    };
    // The one typed error that tells the service nothing was changed: the message is reported as
    // skipped, its record does not stay in the journal, and the rest of the plan is skipped with
    // the same text.
    const auto notRunning = std::make_exception_ptr(InboxResetBackendError(InboxResetBackendError::Kind::mailNotRunning));
    // Any other exception leaves open whether the change happened, so the message becomes
    // unverified, its record stays uncertain and the plan stops.
    const auto timedOut = std::make_exception_ptr(std::runtime_error("timed out"));
    Step cancelling;
    // Cancels while the call is running. The step still answers with success, so message 2 counts
    // as applied and only 3, 4 and 5 are skipped: a cancel takes effect between messages, not
    // within one.
    cancelling.onCall = [&] { cancel.cancel(); };

    const struct {
        const char* name;
        // Outcomes come back in the order of this list, one for each decision, including those
        // that never reach the backend.
        QList<InboxResetDecision> plan;
        // Queues the answers and sets write failures. It may be empty, and it has to run after the
        // loop has replaced the fake, or its steps would go to the previous one.
        std::function<void()> arrange;
        QList<Expected> outcomes;
        // Pairs of done and total. The total counts only decisions that need the backend: a keep,
        // a trash and an archive give a total of 2. A plan of keeps alone still reports {0, 0}
        // once, while an empty plan reports nothing.
        QList<std::pair<qint64, qint64>> progress;
        // Number of applyBatch calls. A message whose intent could not be written first causes
        // none, so "journal cannot be written" expects 0.
        qsizetype mailCalls;
        // What must remain in the file afterwards. Skipped messages leave no record, while
        // accepted, applied and unverified ones do.
        QList<Record> journal;
        qsizetype receiptItems; // 0: no receipt
    } cases[] = {
        {"empty plan", {}, {}, {}, {}, 0, {}, 0},
        {"only keeps", {irDecision(1, Action::keep), irDecision(2, Action::keep)}, {},
         {{1, Status::kept, {}}, {2, Status::kept, {}}}, {{0, 0}}, 0, {}, 0},
        {"archive then trash of one message", {irDecision(1, Action::archive), irDecision(1, Action::trash)}, {},
         {{1, Status::skipped, text("inbox_reset.error.duplicate_decision")}, {1, Status::applied, {}}},
         {{0, 1}, {1, 1}}, 1, {{1, kArchived, false, false}}, 1},
        {"unusable messages", {{noMessageId, Action::trash}, {missingAccount, Action::archive}, {negative, Action::keep}}, {},
         {{7, Status::skipped, text("inbox_reset.error.invalid_locator")},
          {8, Status::skipped, text("inbox_reset.error.invalid_locator")},
          {-1, Status::skipped, text("inbox_reset.error.invalid_locator")}},
         {{0, 0}}, 0, {}, 0},
        {"cancelled during the second of five", five(Action::markRead),
         [&] { fake->queueApply({}); fake->queueApply(cancelling); },
         {{1, Status::applied, {}}, {2, Status::applied, {}},
          {3, Status::skipped, text("inbox_reset.error.stopped_by_user")},
          {4, Status::skipped, text("inbox_reset.error.stopped_by_user")},
          {5, Status::skipped, text("inbox_reset.error.stopped_by_user")}},
         {{0, 5}, {1, 5}, {2, 5}}, 2,
         {{1, irMessage(1).id(), false, false}, {2, irMessage(2).id(), false, false}}, 2},
        {"mail gone before the third of five", five(Action::trash),
         [&] { fake->queueApply({}); fake->queueApply({}); fake->queueApply(throwing(notRunning)); },
         {{1, Status::applied, {}}, {2, Status::applied, {}},
          {3, Status::skipped, text("inbox_reset.error.mail_not_running")},
          {4, Status::skipped, text("inbox_reset.error.mail_not_running")},
          {5, Status::skipped, text("inbox_reset.error.mail_not_running")}},
         {{0, 5}, {1, 5}, {2, 5}, {2, 5}}, 3,
         {{1, irMoved(irMessage(1), u"Trash"_qs, 10001), false, false}, {2, irMoved(irMessage(2), u"Trash"_qs, 10002), false, false}}, 2},
        {"uncertain second of four", {irDecision(1, Action::archive), irDecision(2, Action::junk), irDecision(3, Action::trash), irDecision(4, Action::markRead)},
         [&] { fake->queueApply({}); fake->queueApply(rows({row(2, kJunked, Failure::mutationUncertain, u"no answer"_qs)})); },
         {{1, Status::applied, {}}, {2, Status::unverified, text("inbox_reset.error.mutation_uncertain", u"no answer"_qs)},
          {3, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")},
          {4, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 4}, {1, 4}, {2, 4}}, 2, {{1, kArchived, false, false}, {2, kJunked, true, false}}, 2},
        {"no archive mailbox, with and without a reason", {irDecision(1, Action::archive), irDecision(2, Action::archive), irDecision(3, Action::trash)},
         [&] {
             // A missing archive mailbox concerns only this message: it is skipped with the mail
             // side's reason appended, and the plan goes on to the next decision.
             fake->queueApply(rows({row(1, std::nullopt, Failure::archiveUnavailable, u"D"_qs)}));
             // The reason is present but empty, so the detail must be the bare translated text
             // without a trailing space.
             fake->queueApply(rows({row(2, std::nullopt, Failure::archiveUnavailable, u""_qs)}));
         },
         {{1, Status::skipped, text("inbox_reset.error.archive_unavailable", u"D"_qs)},
          {2, Status::skipped, text("inbox_reset.error.archive_unavailable")}, {3, Status::applied, {}}},
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, 3, {{3, irMoved(irMessage(3), u"Trash"_qs, 10003), false, false}}, 1},
        {"journal cannot be written", {irDecision(1, Action::keep), irDecision(2, Action::trash), irDecision(3, Action::archive)},
         [&] { failFromWrite = 1; },
         {{1, Status::kept, {}}, {2, Status::skipped, text("inbox_reset.error.intent_journal_failed")},
          {3, Status::skipped, text("inbox_reset.error.intent_journal_failed")}},
         {{0, 2}, {0, 2}}, 0, {}, 0},
        {"write fails after the change", {irDecision(1, Action::archive), irDecision(2, Action::trash)},
         [&] { failFromWrite = 2; },
         {{1, Status::unverified, text("inbox_reset.error.post_mutation_journal_failed")},
          {2, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 2}, {1, 2}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"move taken, place unknown", {irDecision(1, Action::archive), irDecision(2, Action::trash)},
         [&] { fake->queueApply(rows({row(1, std::nullopt, Failure::moveAcceptedLocatorUnknown)})); },
         {{1, Status::accepted, {}}, {2, Status::applied, {}}},
         {{0, 2}, {1, 2}, {2, 2}}, 2, {{1, std::nullopt, false, true}, {2, irMoved(irMessage(2), u"Trash"_qs, 10002), false, false}}, 2},
        {"no row for the message", {irDecision(1, Action::archive), irDecision(2, Action::trash)},
         [&] { fake->queueApply(rows({row(5, kArchived, std::nullopt)})); },
         {{1, Status::unverified, text("inbox_reset.error.mutation_uncertain")},
          {2, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 2}, {1, 2}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"the call failed", {irDecision(1, Action::markRead), irDecision(2, Action::trash)},
         [&] { fake->queueApply(throwing(timedOut)); },
         {{1, Status::unverified, text("inbox_reset.error.mutation_uncertain")},
          {2, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 2}, {1, 2}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"no failure and no place", {irDecision(1, Action::archive), irDecision(2, Action::trash)},
         [&] { fake->queueApply(rows({row(1, std::nullopt, std::nullopt)})); },
         {{1, Status::unverified, text("inbox_reset.error.mutation_uncertain")},
          {2, Status::skipped, text("inbox_reset.error.stopped_after_uncertain")}},
         {{0, 2}, {1, 2}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"success at a place of another account", {irDecision(1, Action::archive)},
         [&] { Locator l = kArchived; l.accountID = u"ACC-9"_qs; fake->queueApply(rows({row(1, l, std::nullopt)})); },
         {{1, Status::unverified, text("inbox_reset.error.mutation_uncertain")}},
         {{0, 1}, {1, 1}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"mark-read reported elsewhere", {irDecision(1, Action::markRead)},
         [&] { fake->queueApply(rows({row(1, kArchived, std::nullopt)})); },
         {{1, Status::unverified, text("inbox_reset.error.mutation_uncertain")}},
         {{0, 1}, {1, 1}}, 1, {{1, std::nullopt, true, false}}, 1},
        {"move taken, reported place unusable", {irDecision(1, Action::archive)},
         [&] { Locator l = kArchived; l.libraryID = -3; fake->queueApply(rows({row(1, l, Failure::moveAcceptedLocatorUnknown)})); },
         {{1, Status::accepted, {}}}, {{0, 1}, {1, 1}}, 1, {{1, std::nullopt, false, true}}, 1},
        {"state changed, message still in place", {irDecision(1, Action::junk), irDecision(2, Action::trash)},
         [&] { fake->queueApply(rows({row(1, irMessage(1).id(), Failure::stateChanged), row(1, kArchived, std::nullopt)})); },
         {{1, Status::skipped, text("inbox_reset.error.state_changed")}, {2, Status::applied, {}}},
         {{0, 2}, {1, 2}, {2, 2}}, 2, {{2, irMoved(irMessage(2), u"Trash"_qs, 10002), false, false}}, 2},
    };

    // The cases share the fixture's members, so everything one case can leave behind is reset
    // before the next begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A record left by the previous case would make the service refuse the next plan as
        // pending recovery.
        QFile::remove(path());
        // Zero means no write fails. With 1 even the intent cannot be written, so the mail is
        // never touched; with 2 the intent is written but the result after the change is not,
        // which leaves the uncertain record in place.
        failFromWrite = 0;
        writes = 0;
        // Replaced before the service is made and before arrange runs, so unused steps and counted
        // calls of the last case cannot leak into this one.
        fake = std::make_shared<FakeInboxResetBackend>();
        cancel = CancellationSource();
        service = make();
        if (c.arrange)
            c.arrange();

        // Guards the list so that the test does not depend on which thread the service reports
        // progress from.
        std::mutex progressMutex;
        QList<std::pair<qint64, qint64>> progress;
        // The recorder holds references to locals, so it, the mutex and the list must live until
        // awaitTask has returned.
        auto recorder = [&](qint64 done, qint64 total) -> QCoro::Task<void> {
            std::lock_guard lock(progressMutex);
            progress << std::pair{done, total};
            co_return;
        };
        const auto applied = awaitTask(service->apply(c.plan, recorder, cancel.token()));
        // A plan that goes wrong halfway still returns a result; only a refused plan ends in an
        // error. The assertion also protects the dereference below.
        ASSERT_TRUE(applied.value);
        const InboxResetApplyResult& result = *applied.value;

        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(result.outcomes.size(), c.outcomes.size());
        for (qsizetype i = 0; i < c.outcomes.size(); ++i) {
            SCOPED_TRACE(i);
            const InboxResetApplyOutcome& o = result.outcomes[i];
            EXPECT_EQ(o.messageID.libraryID, c.outcomes[i].library);
            EXPECT_EQ(o.status, c.outcomes[i].status);
            EXPECT_EQ(o.detail.value_or(QString()), c.outcomes[i].detail);
        }
        // Compares order and repeats as well. When the mail program is gone before the third of
        // five, {2, 5} appears twice: once after message 2 and once more at the end.
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(fake->callCount(u"applyBatch"_qs), c.mailCalls);
        // One message per call keeps the damage of a lost answer to a single message; with larger
        // batches a timeout would leave several in doubt.
        for (const auto& call : fake->calls())
            EXPECT_EQ(call.decisions.size(), 1);

        // Read from the file rather than from the service, because the file is all that a restart
        // has.
        const QList<InboxResetPendingIntent> journal = journalOnDisk();
        ASSERT_EQ(journal.size(), c.journal.size());
        for (qsizetype i = 0; i < journal.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(journal[i].decision.message.libraryID, c.journal[i].library);
            EXPECT_EQ(journal[i].currentLocator, c.journal[i].current);
            EXPECT_EQ(journal[i].outcomeUncertain, c.journal[i].uncertain);
            EXPECT_EQ(journal[i].commandAccepted, c.journal[i].accepted);
        }
        // No receipt and a receipt without items both count as 0 here.
        EXPECT_EQ(result.receipt ? result.receipt->items.size() : 0, c.receiptItems);

        // A new service over the same file shows the same state and rebuilds the receipt.
        service = make();
        // The new service knows only the file, so its receipt must come entirely from the journal
        // records.
        const auto receipt = awaitTask(service->pendingRecoveryReceipt());
        QList<InboxResetUndoItem> rebuilt;
        for (const InboxResetPendingIntent& intent : journal)
            rebuilt << InboxResetJournal::undoItem(intent);
        // With an empty journal there must be no receipt, which is compared as an empty item list.
        EXPECT_EQ(receipt.value->has_value() ? (*receipt.value)->items : QList<InboxResetUndoItem>(), rebuilt);
        // The indicator taken from the file must agree with the one computed from the records just
        // read.
        EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()),
                  InboxResetJournal::recoveryIndicator(journal, true));
    }
}

// Runs one accepted move, one uncertain move and one keep, checks the receipt, then shows that the
// remaining records block the next plan.
TEST_F(InboxResetApply, ReceiptItemsAndPendingRecovery)
{
    fake->queueApply(rows({row(1, std::nullopt, Failure::moveAcceptedLocatorUnknown)}));
    fake->queueApply(rows({row(2, kJunked, Failure::mutationUncertain)}));
    const auto applied =
        awaitTask(service->apply({irDecision(1, Action::archive), irDecision(2, Action::junk), irDecision(3, Action::keep)}));
    ASSERT_TRUE(applied.value && applied.value->receipt);
    // Exact equality works because the time comes from the test's fake clock.
    EXPECT_EQ(applied.value->receipt->createdAt, clock->now());
    // The keep yields no item. The accepted move has no known place, so its item falls back to the
    // message's original locator, whereas the uncertain one carries the place the backend
    // reported.
    EXPECT_EQ(applied.value->receipt->items,
              QList<InboxResetUndoItem>({{irMessage(1), irMessage(1).id(), Action::archive, false, true},
                                         {irMessage(2), kJunked, Action::junk, true, false}}));
    // One uncertain record outweighs the accepted one; accepted moves alone would only ask for a
    // review.
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::verification);

    // Records remain: the next plan is refused before anything happens.
    const qsizetype calls = fake->calls().size();
    // Taken after the first plan, so the comparisons below cover the refused plan alone.
    const int written = writes;
    int progressCalls = 0;
    const auto refused = awaitTask(service->apply({irDecision(4, Action::trash)}, [&](qint64, qint64) -> QCoro::Task<void> {
        ++progressCalls;
        co_return;
    }));
    ASSERT_TRUE(refused.error);
    try {
        // Rethrown because only the typed error tells a refusal for pending recovery from any
        // other failure.
        std::rethrow_exception(refused.error);
    } catch (const InboxResetServiceError& e) {
        EXPECT_EQ(e.kind(), InboxResetServiceError::Kind::pendingRecovery);
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
    // The refusal must come before the backend, the journal and the progress callback are touched.
    EXPECT_EQ(fake->calls().size(), calls);
    EXPECT_EQ(writes, written);
    EXPECT_EQ(progressCalls, 0);
}

// With a journal that cannot be trusted, changes are skipped because their intent cannot be
// recorded, but a keep needs no record and still succeeds.
TEST_F(InboxResetApply, DamagedJournalSkipsEveryChange)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // Valid JSON, but the record lacks its required keys, so the whole file counts as damaged.
    temp.write(u"data/Quorvane/inbox_reset_intents.json"_qs, "[{\"id\": 1}]");
    // Made again so that the service meets the damaged file when it loads its journal.
    service = make();
    const auto applied = awaitTask(service->apply({irDecision(1, Action::trash), irDecision(2, Action::keep)}));
    ASSERT_TRUE(applied.value);
    EXPECT_EQ(applied.value->outcomes[0].detail, text("inbox_reset.error.intent_journal_failed"));
    EXPECT_EQ(applied.value->outcomes[1].status, Status::kept);
    EXPECT_EQ(fake->callCount(u"applyBatch"_qs), 0);
    // The damaged bytes must survive untouched, since they may be the only trace of earlier
    // changes.
    EXPECT_EQ(temp.read(u"data/Quorvane/inbox_reset_intents.json"_qs), "[{\"id\": 1}]");
}

} // namespace
