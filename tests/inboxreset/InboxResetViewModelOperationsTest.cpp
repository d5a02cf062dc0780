// Apply, verify, undo, keep and open in the view model, over the controllable fake service.
#include "InboxResetViewModelFixture.h"

#include "foundation/NotificationCenter.h"

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Status = InboxResetApplyStatus;
using Activity = QuorvaneActivityStatus;

namespace {

// Sender "a" has messages 1 and 2, sender "b" message 3.
const QList<InboxResetMessage> mailbox = {mail(1, QStringLiteral("a")), mail(2, QStringLiteral("a")),
                                          mail(3, QStringLiteral("b"))};

// IDs start at 1 and the list at 0, so msg(3) is mailbox[2]. Only 1 to 3 are valid.
const InboxResetMessage& msg(qint64 id) { return mailbox[id - 1]; }

// Builds the undo record of one message. `accepted` defaults to a present false, not to an empty
// value; together with `uncertain` false it describes a move that needs no verification.
InboxResetUndoItem item(qint64 id, Action action, bool uncertain = false, std::optional<bool> accepted = false)
{
    InboxResetUndoItem i;
    i.originalMessage = msg(id);
    i.currentLocator = msg(id).id();
    // All moving actions get the same target name, also trash and junk. That is enough here,
    // because the locator only has to differ from the original one.
    if (inboxResetActionMoves(action))
        i.currentLocator.mailboxName = QStringLiteral("Archive");
    i.action = action;
    i.outcomeUncertain = uncertain;
    i.commandAccepted = accepted;
    return i;
}

// Each call makes a new ID, so two receipts with equal items are not the same receipt.
InboxResetUndoReceipt receiptOf(QList<InboxResetUndoItem> items)
{
    return {QUuid::createUuid(), now, std::move(items)};
}

// Uses the message's original ID, also after a move, so outcomes can be matched with the scanned
// messages.
InboxResetApplyOutcome outcome(qint64 id, Action action, Status status, std::optional<QString> detail = {})
{
    return {msg(id).id(), action, status, std::move(detail)};
}

// Builds the expected text from the same translation as the model. The order of the counts
// matters: applied, accepted, unverified, skipped.
QString summary(int applied, int accepted, int unverified, int skipped)
{
    return trFormat("inbox_reset.receipt.result_summary", applied, accepted, unverified, skipped);
}

// Adds shortcuts to the states in which operations start: a running apply, a receipt after an
// apply, and a receipt found in the journal at presentation. restart() lets one test go through a
// table of cases.
class OperationsTest : public ViewModelTest {
protected:
    // Scans the mailbox, stages `plan` (a sender's group at once for group entries) and applies.
    void applyPlan(const QList<std::pair<QList<qint64>, Action>>& plan)
    {
        presentReady();
        scanTo(mailbox);
        // An empty plan stages nothing, so what gets applied then comes from the scan's proposals
        // alone.
        for (const auto& [ids, action] : plan) {
            QList<InboxResetMessage> group;
            for (qint64 id : ids)
                group << msg(id);
            model->setAction(action, group);
        }
        model->applyPlan();
        // The apply starts within the call, so its arguments can be inspected before the event
        // loop runs.
        ASSERT_EQ(model->phase(), Phase::applying);
    }
    // Answers the running apply; `journal` is what the journal holds afterwards.
    void finishApply(const InboxResetApplyResult& result, std::optional<InboxResetUndoReceipt> journal)
    {
        // Set before the answer, because the model reads the journal after the service's result
        // and merges the two.
        fake.pending = std::move(journal);
        fake.applies.back()->succeed(result);
        ASSERT_TRUE(settle([&] { return model->phase() != Phase::applying; }));
    }
    // An applied plan on screen as a receipt of `items` (which the journal holds too).
    void showReceipt(QList<InboxResetUndoItem> items, QList<InboxResetApplyOutcome> outcomes)
    {
        // Stages each outcome's message on its own, with the outcome's action, so plan and result
        // agree.
        QList<std::pair<QList<qint64>, Action>> plan;
        for (const auto& o : outcomes)
            plan.append({{o.messageID.libraryID}, o.action});
        applyPlan(plan);
        // Result and journal hold the same items, so merging adds none. It still gives the shown
        // receipt a new ID, which is why tests take the receipt from the model.
        const InboxResetUndoReceipt r = receiptOf(items);
        finishApply({outcomes, r}, r);
        ASSERT_EQ(model->phase(), Phase::receipt);
    }
    void showRecovery(const InboxResetUndoReceipt& journal)
    {
        // Must be there before presentation, which is when the model looks for unfinished records.
        // It then shows the receipt without any scan.
        fake.pending = journal;
        model->prepareForPresentation();
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
        ASSERT_TRUE(model->isRecoveryFlow());
    }
    // A fresh model, service, store and history for the next case of a table.
    void restart()
    {
        // The model goes first, since it uses the fake and the history that are replaced next.
        model.reset();
        fake = FakeService{};
        // A choice learned in one case would otherwise appear as a proposal in the next.
        store.forgetAll();
        // A new file name each time, so the history starts empty instead of loading the records of
        // the case before.
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity-%1.json").arg(++runs)));
        makeModel();
    }
    // The newest record comes first. There must be at least one, so it may be called only after
    // something was recorded.
    const QuorvaneActivityRecord& record() const { return activity->records().first(); }
    int runs = 0;
    QStringList remembered() const
    {
        QStringList list;
        for (const auto& choice : store.allChoices(now))
            list << choice.address + u':' + inboxResetActionText(choice.action);
        list.sort();
        return list;
    }
};

// Each case applies two archives of sender a and lets the service end in its own way. Checked are
// the record while the apply runs, then the phase, the possible next steps and the record at the
// end.
TEST_F(OperationsTest, ApplyPublishesItsEndAndRecordsIt)
{
    const InboxResetApplyResult allApplied{{outcome(1, Action::archive, Status::applied),
                                            outcome(2, Action::archive, Status::applied)},
                                           receiptOf({item(1, Action::archive), item(2, Action::archive)})};
    // Either `result` or `error` is set and decides how the service answers. The fields from
    // `phase` on are expectations.
    const struct Case {
        const char* name;
        bool suggested; // sender a's choice remembered, so the scan proposes it
        std::optional<InboxResetApplyResult> result;
        std::exception_ptr error;
        // Whether the journal still holds the result's items when the model asks after the apply.
        // It is what leaves the receipt unresolved.
        bool journalHoldsItems;
        Phase phase;
        bool unresolved;
        // The message shown to the user, as opposed to `error`, which the service throws. A
        // cancellation is thrown too but shows none.
        std::optional<QString> error_;
        Activity status;
        std::optional<QString> detail;
    } cases[] = {
        {"a user plan", false, allApplied, nullptr, true, Phase::receipt, true, std::nullopt, Activity::succeeded,
         summary(2, 0, 0, 0)},
        {"a plan with proposals", true, allApplied, nullptr, true, Phase::receipt, true, std::nullopt,
         Activity::succeeded, summary(2, 0, 0, 0)},
        {"kept outcomes do not count against success", false,
         InboxResetApplyResult{{outcome(1, Action::archive, Status::applied), outcome(2, Action::keep, Status::kept)},
                               receiptOf({item(1, Action::archive)})},
         nullptr, true, Phase::receipt, true, std::nullopt, Activity::succeeded, summary(1, 0, 0, 0)},
        {"an accepted move is partial", false,
         InboxResetApplyResult{{outcome(1, Action::archive, Status::accepted), outcome(2, Action::archive, Status::applied)},
                               receiptOf({item(1, Action::archive, false, true), item(2, Action::archive)})},
         nullptr, true, Phase::receipt, true, std::nullopt, Activity::partiallySucceeded, summary(1, 1, 0, 0)},
        {"nothing reached the mail program", false,
         InboxResetApplyResult{{outcome(1, Action::archive, Status::skipped, tr("inbox_reset.error.mail_not_running")),
                                outcome(2, Action::archive, Status::skipped, tr("inbox_reset.error.mail_not_running"))},
                               std::nullopt},
         nullptr, false, Phase::receipt, false, std::nullopt, Activity::partiallySucceeded, summary(0, 0, 0, 2)},
        {"records already pending", false, std::nullopt,
         std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::pendingRecovery)), false,
         Phase::results, false, tr("inbox_reset.error.pending_recovery"), Activity::failed,
         ActivityHistoryStore::safeErrorDetail(
             std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::pendingRecovery)))},
        {"cancelled with an error", false, std::nullopt, std::make_exception_ptr(CancelledError()), false,
         Phase::results, false, std::nullopt, Activity::partiallySucceeded, tr("activity.cleanup_stopped")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Remembered before the scan, so both messages of sender a come back as proposals.
        if (c.suggested)
            store.remember(Action::archive, InboxResetViewModel::senderKey(msg(1)), now);
        // With proposals, the user stages nothing; otherwise the group is staged by hand. Both
        // ways lead to two decisions.
        applyPlan(c.suggested ? QList<std::pair<QList<qint64>, Action>>{}
                              : QList<std::pair<QList<qint64>, Action>>{{{1, 2}, Action::archive}});
        ASSERT_EQ(fake.applyCalls.size(), 1);
        EXPECT_EQ(fake.applyCalls[0].decisions.size(), 2);
        // The scan wrote its own record for the proposals, so the apply's record is the second one
        // and stands first in the list.
        ASSERT_EQ(activity->records().size(), c.suggested ? 2 : 1) << "a proposal record comes first";
        // The record is opened when the apply starts, not when it ends, so an interrupted run
        // would still leave a trace.
        EXPECT_EQ(record().status, Activity::working);
        EXPECT_EQ(record().title, tr("activity.cleanup_apply"));
        EXPECT_EQ(record().origin, c.suggested ? QuorvaneActivityOrigin::learnedChoice : QuorvaneActivityOrigin::user);
        EXPECT_EQ(record().target, inbox().title);
        EXPECT_EQ(record().account, QStringLiteral("Work"));
        EXPECT_EQ(record().affectedCount, 2);
        // Before the end, the detail says just whether proposals are included; the summary
        // replaces it later.
        const std::optional<QString> startDetail =
            c.suggested ? std::optional(tr("activity.cleanup_includes_suggestions")) : std::nullopt;
        if (c.result) {
            EXPECT_EQ(record().detail, startDetail);
            // Same items under a new receipt ID, as a journal read back separately would give.
            const InboxResetUndoReceipt journal = receiptOf(c.result->receipt ? c.result->receipt->items
                                                                              : QList<InboxResetUndoItem>());
            finishApply(*c.result, c.journalHoldsItems ? std::optional(journal) : std::nullopt);
        } else {
            // finishApply() needs a result, so the failing cases are answered here. The journal
            // stays empty, as restart() left it.
            fake.applies.back()->fail(c.error);
            ASSERT_TRUE(settle([&] { return model->phase() != Phase::applying; }));
        }
        EXPECT_EQ(model->phase(), c.phase);
        EXPECT_EQ(model->hasUnresolvedReceipt(), c.unresolved);
        EXPECT_EQ(model->errorMessage(), c.error_);
        // Undo and keep both depend on records in the journal: with everything skipped there is a
        // receipt on screen but nothing to undo or keep.
        EXPECT_EQ(model->canUndo(), c.unresolved);
        EXPECT_EQ(model->canKeepChanges(), c.unresolved);
        // Verifying also needs an open item. In this table that is the accepted move; the applied
        // ones are settled.
        EXPECT_EQ(model->canVerify(), c.unresolved && model->hasVerificationPendingReceipt());
        EXPECT_EQ(model->hasApplyResult(), c.result.has_value());
        EXPECT_EQ(model->stagedCount(), 2) << "the plan stays for the receipt or another try";
        // After an error the same plan may be tried again; after a result it may not, as it has
        // been carried out.
        EXPECT_EQ(model->canApplyPlan(), !c.result);
        EXPECT_EQ(record().status, c.status);
        EXPECT_EQ(record().detail, c.detail);
        // A result counts all its outcomes, kept ones too: one applied and one kept give 2,
        // although the summary names one applied. After an error the planned count stays.
        EXPECT_EQ(record().affectedCount, c.result ? std::optional<qint64>(c.result->outcomes.size()) : 2);
    }
}

// Checks the order of the signals, since an observer reacting to one of them reads the other
// members at that moment.
TEST_F(OperationsTest, ApplyPublishesItsStartProgressAndEndInOrder)
{
    presentReady();
    scanTo(mailbox);
    // The keep on message 3 goes along with the plan, so it is not made of moves alone.
    model->setAction(Action::trash, msg(1));
    model->setAction(Action::keep, msg(3));
    // Opens the plan review so that applying has one to close, which must be the first thing
    // announced.
    model->setReviewingPlan(true);
    // Starts here, after the set-up, so the list holds nothing but what applyPlan() announces.
    recordPublications();
    model->applyPlan();
    // Read without running the event loop: these changes happen inside the call itself.
    EXPECT_EQ(publications(), (QStringList{"isReviewingPlan", "phase", "operationTotal"}));
    EXPECT_TRUE(model->isMailOperationInFlight());
    EXPECT_FALSE(model->canApplyPlan());

    // Reports from the service, then its answer: every report is published before the result.
    recordPublications();
    // The test now acts as the service and reports through the function the model passed in.
    auto progress = fake.applyCalls[0].progress;
    // Changes the total to 7 but leaves the count at 0, so only the total is announced; the next
    // report announces the count. The 7 differs from the plan's size, which shows that the total
    // comes from the report.
    QCoro::waitFor(progress(0, 7));
    QCoro::waitFor(progress(1, 7));
    const InboxResetUndoReceipt journal = receiptOf({item(1, Action::trash)});
    fake.pending = journal;
    fake.applies.back()->succeed({{outcome(1, Action::trash, Status::applied)}, receiptOf({item(1, Action::trash)})});
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
    // The phase comes last, so whoever reacts to it finds the result and the unresolved flag
    // already in place.
    EXPECT_EQ(publications(), (QStringList{"operationTotal", "operationCompleted", "applyResult",
                                           "hasUnresolvedReceipt", "phase"}));
    EXPECT_EQ(model->operationCompleted(), 1);
    EXPECT_EQ(model->operationTotal(), 7);
}

// An apply can end while the journal holds more than the service's own receipt. The receipt on
// screen must then cover both, so that undo and keep reach all records.
TEST_F(OperationsTest, ApplyMergesTheJournalIntoANewReceipt)
{
    applyPlan({{{1}, Action::archive}, {{2}, Action::junk}});
    const InboxResetUndoReceipt serviceReceipt = receiptOf({item(1, Action::archive), item(2, Action::junk)});
    // The journal lists message 1 again (same identity and action), message 1 under another
    // action and message 3: only the two new ones are added, in journal order.
    InboxResetUndoItem moved = item(1, Action::archive);
    // A different current locator does not make it a new item: what counts is the original message
    // with its action. The service's version, with its own locator, is the one that stays.
    moved.currentLocator.libraryID = 77;
    // Of the four, `moved` and the junk of message 2 are known already. Trash of 3 and trash of 1
    // are new and follow the two service items in that order.
    const InboxResetUndoReceipt journal =
        receiptOf({item(3, Action::trash), moved, item(1, Action::trash), item(2, Action::junk)});
    const InboxResetApplyResult result{{outcome(1, Action::archive, Status::applied), outcome(2, Action::junk, Status::applied)},
                                       serviceReceipt};
    finishApply(result, journal);
    ASSERT_TRUE(model->applyResult() && model->applyResult()->receipt);
    const InboxResetUndoReceipt& shown = *model->applyResult()->receipt;
    // The merged receipt is neither of its sources, so it carries an ID of its own and the time of
    // the merge.
    EXPECT_NE(shown.id, serviceReceipt.id);
    EXPECT_NE(shown.id, journal.id);
    EXPECT_EQ(shown.createdAt, now);
    EXPECT_EQ(shown.items, (QList<InboxResetUndoItem>{item(1, Action::archive), item(2, Action::junk),
                                                      item(3, Action::trash), item(1, Action::trash)}));
    // Merging touches the receipt alone; items from the journal add no outcomes.
    EXPECT_EQ(model->applyResult()->outcomes, result.outcomes);
    EXPECT_TRUE(model->hasUnresolvedReceipt());
    EXPECT_EQ(model->activeUndoReceipt(), shown);

    // Merging with an empty journal changes nothing; any non-empty one gives a new id.
    EXPECT_EQ(InboxResetViewModel::merging(result, std::nullopt, now), result);
    EXPECT_EQ(InboxResetViewModel::merging(result, receiptOf({}), now), result);
    // The item is already in the receipt, so the items stay as they are, but the ID is new all the
    // same.
    const auto same = InboxResetViewModel::merging(result, receiptOf({item(2, Action::junk)}), now);
    EXPECT_NE(same.receipt->id, serviceReceipt.id);
    EXPECT_EQ(same.receipt->items, serviceReceipt.items);
}

// A stop does not end the apply in the model. It cancels the token, and the service's result, with
// the rest skipped, ends it.
TEST_F(OperationsTest, AStopRequestCancelsTheApplyWhichEndsThroughItsResult)
{
    applyPlan({{{1, 2}, Action::archive}});
    model->stopAfterCurrentOperation();
    EXPECT_TRUE(model->isStopRequested());
    // The cancellation is visible at once, before the service has answered.
    EXPECT_TRUE(fake.applyCalls[0].token.isCancelled());
    const QString stopped = tr("inbox_reset.error.stopped_by_user");
    const InboxResetApplyResult result{{outcome(1, Action::archive, Status::applied),
                                        outcome(2, Action::archive, Status::skipped, stopped)},
                                       receiptOf({item(1, Action::archive)})};
    finishApply(result, receiptOf({item(1, Action::archive)}));
    EXPECT_EQ(model->phase(), Phase::receipt);
    // The request is cleared with the end of the operation, so it cannot stop the next one.
    EXPECT_FALSE(model->isStopRequested());
    EXPECT_EQ(model->applyResult()->outcomes[1].detail, stopped);
    EXPECT_EQ(record().status, Activity::partiallySucceeded);
    EXPECT_TRUE(model->learnedChoicesAwaitingConfirmation().isEmpty()) << "not every move of sender a was made";
}

// Starts from an accepted move, an uncertain one and, in the apply flow, a settled trash. The
// receipt the service returns then decides each open outcome: a settled item becomes applied, a
// still uncertain one stays unverified, a missing one becomes skipped.
TEST_F(OperationsTest, VerificationPublishesWhatTheMailProgramConfirmed)
{
    const QString stillPending = tr("inbox_reset.verify.still_pending");
    const QString notMoved = tr("inbox_reset.verify.not_moved");
    // Neither uncertain nor accepted any more: this is how a confirmed move looks in the returned
    // receipt.
    const InboxResetUndoItem settled1 = item(1, Action::archive, false, false);
    const struct Case {
        const char* name;
        bool recovery;
        QList<InboxResetUndoItem> verified; // the receipt the service returns
        // Reported by the service, apart from the items: a message found unmoved counts as
        // verified too, as its state is now known.
        qint64 verifiedCount, unresolvedCount;
        // Message 3 was settled beforehand and stays applied in all cases, even when its item is
        // gone from the returned receipt.
        QList<InboxResetApplyOutcome> outcomes; // after the verification (apply flow)
        bool unresolved;
        std::optional<QString> error;
        Activity status;
        QString detail;
    } cases[] = {
        {"everything confirmed", false, {settled1, item(2, Action::archive, false, false), item(3, Action::trash)}, 2, 0,
         {outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::applied),
          outcome(3, Action::trash, Status::applied)},
         true, std::nullopt, Activity::succeeded, summary(3, 0, 0, 0)},
        {"one left open", false, {settled1, item(2, Action::archive, true), item(3, Action::trash)}, 1, 1,
         {outcome(1, Action::archive, Status::applied),
          outcome(2, Action::archive, Status::unverified, tr("inbox_reset.error.mutation_uncertain")),
          outcome(3, Action::trash, Status::applied)},
         true, stillPending, Activity::partiallySucceeded, summary(2, 0, 1, 0)},
        {"found where it was", false, {settled1, item(3, Action::trash)}, 2, 0,
         {outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::skipped, notMoved),
          outcome(3, Action::trash, Status::applied)},
         true, std::nullopt, Activity::succeeded, summary(2, 0, 0, 1)},
        {"nothing left in the receipt", false, {}, 2, 0,
         {outcome(1, Action::archive, Status::skipped, notMoved), outcome(2, Action::archive, Status::skipped, notMoved),
          outcome(3, Action::trash, Status::applied)},
         false, std::nullopt, Activity::succeeded, summary(1, 0, 0, 2)},
        {"in the recovery flow", true, {settled1, item(2, Action::archive, true)}, 1, 1, {}, true, stillPending,
         Activity::partiallySucceeded, trFormat("inbox_reset.receipt.confirmed_summary", 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        if (c.recovery) {
            showRecovery(receiptOf({item(1, Action::archive, false, true), item(2, Action::archive, true)}));
        } else {
            showReceipt({item(1, Action::archive, false, true), item(2, Action::archive, true), item(3, Action::trash)},
                        {outcome(1, Action::archive, Status::accepted),
                         outcome(2, Action::archive, Status::unverified, tr("inbox_reset.error.mutation_uncertain")),
                         outcome(3, Action::trash, Status::applied)});
        }
        ASSERT_TRUE(model->canVerify());
        // Taken from the model, because merging gave the shown receipt an ID the test does not
        // know.
        const InboxResetUndoReceipt before = *model->activeUndoReceipt();
        model->verifyRecovery();
        EXPECT_EQ(model->phase(), Phase::verifying);
        EXPECT_EQ(model->operationCompleted(), 0);
        // Counts the open items 1 and 2 only, not the settled third one.
        EXPECT_EQ(model->operationTotal(), 2);
        ASSERT_EQ(fake.verifyCalls.size(), 1);
        EXPECT_EQ(fake.verifyCalls[0].receipt, before);
        EXPECT_EQ(record().title, tr("activity.cleanup_verification"));
        EXPECT_EQ(record().origin, c.recovery ? QuorvaneActivityOrigin::recovery : QuorvaneActivityOrigin::user);
        // The record starts with all items of the receipt, three after an apply and two in
        // recovery, and changes to the checked ones at the end.
        EXPECT_EQ(record().affectedCount, before.items.size());

        // Keeps ID and date, since a verification updates a receipt and does not make a new one.
        const InboxResetUndoReceipt verified{before.id, before.createdAt, c.verified};
        fake.verifications.back()->succeed({verified, c.verifiedCount, c.unresolvedCount});
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
        EXPECT_EQ(model->activeUndoReceipt(), verified);
        // The recovery flow has no apply result of its own, so the update must land in the
        // recovery receipt and leave no outcomes behind.
        if (c.recovery) {
            EXPECT_EQ(model->recoveryReceipt(), verified);
            EXPECT_FALSE(model->hasApplyResult());
        } else {
            EXPECT_EQ(model->applyResult()->outcomes, c.outcomes);
        }
        // Confirming does not close the receipt: as long as items remain, the user still has to
        // keep or undo them.
        EXPECT_EQ(model->hasUnresolvedReceipt(), c.unresolved);
        EXPECT_EQ(model->canKeepChanges(), c.unresolved);
        EXPECT_EQ(model->canVerify(), c.unresolvedCount > 0);
        EXPECT_EQ(model->errorMessage(), c.error);
        // The end values come from the service's counts: one confirmed and one open show as 1 of
        // 2.
        EXPECT_EQ(model->operationCompleted(), c.verifiedCount);
        EXPECT_EQ(model->operationTotal(), c.verifiedCount + c.unresolvedCount);
        EXPECT_EQ(record().status, c.status);
        EXPECT_EQ(record().detail, c.detail);
        EXPECT_EQ(record().affectedCount, c.verifiedCount + c.unresolvedCount);
    }
}

// The cancellation comes first and the service still answers with success. That late answer must
// be dropped.
TEST_F(OperationsTest, AVerificationCancelledBeforeItsResultChangesNoReceipt)
{
    showReceipt({item(1, Action::archive, false, true)}, {outcome(1, Action::archive, Status::accepted)});
    const auto before = model->applyResult();
    model->verifyRecovery();
    model->cancelOutstandingWork();
    EXPECT_TRUE(fake.verifyCalls[0].token.isCancelled());
    // An empty receipt, so taking it over by mistake would show at once as a resolved receipt.
    fake.verifications.back()->succeed({receiptOf({}), 1, 0});
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
    EXPECT_EQ(model->applyResult(), before);
    EXPECT_TRUE(model->hasUnresolvedReceipt());
    // The accepted move is still open, so the user can start the verification again.
    EXPECT_TRUE(model->canVerify());
    EXPECT_EQ(record().status, Activity::partiallySucceeded);
    EXPECT_EQ(record().detail, tr("activity.cleanup_stopped"));
}

// After an undo the journal decides what comes next: empty means resolved, records left mean a
// recovery flow over them. An error leaves the receipt as it was.
TEST_F(OperationsTest, UndoPublishesWhatWasRestoredAndWhatTheJournalStillHolds)
{
    auto restored = [](const InboxResetUndoItem& i) {
        return InboxResetUndoOutcome{i, InboxResetUndoStatus::restored, std::nullopt};
    };
    auto skipped = [](const InboxResetUndoItem& i) {
        return InboxResetUndoOutcome{i, InboxResetUndoStatus::skipped, tr("inbox_reset.error.undo_failed")};
    };
    const InboxResetUndoItem one = item(1, Action::archive), two = item(2, Action::archive);
    const InboxResetUndoReceipt left = receiptOf({two});
    const struct Case {
        const char* name;
        bool recovery;
        std::optional<InboxResetUndoResult> result;
        std::exception_ptr error;
        // What the model finds in the journal once the undo has ended. It is set apart from
        // `result`, because the two are asked for separately.
        std::optional<InboxResetUndoReceipt> journal; // after the undo
        // In "records left" an apply flow turns into a recovery flow, with the journal's receipt
        // in place of the apply's. A failed undo does not switch.
        bool recoveryFlow, unresolved, canUndo;
        std::optional<InboxResetUndoReceipt> recoveryReceipt;
        std::optional<QString> error_;
        Activity status;
        std::optional<QString> detail;
    } cases[] = {
        {"everything restored", false, InboxResetUndoResult{{restored(one), restored(two)}}, nullptr, std::nullopt,
         false, false, false, std::nullopt, std::nullopt, Activity::undone,
         trFormat("activity.cleanup_undo_result", 2, 0)},
        {"records left", false, InboxResetUndoResult{{restored(one), skipped(two)}}, nullptr, left, true, true, true, left,
         std::nullopt, Activity::partiallySucceeded, trFormat("activity.cleanup_undo_result", 1, 1)},
        {"recovery emptied", true, InboxResetUndoResult{{restored(one), restored(two)}}, nullptr, std::nullopt, true,
         false, false, std::nullopt, std::nullopt, Activity::undone, trFormat("activity.cleanup_undo_result", 2, 0)},
        {"failing", false, std::nullopt, std::make_exception_ptr(std::runtime_error("script failed")),
         receiptOf({one, two}), false, true, true, std::nullopt, tr("inbox_reset.error.undo_failed"), Activity::failed,
         ActivityHistoryStore::safeErrorDetail(std::make_exception_ptr(std::runtime_error("script failed")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        if (c.recovery)
            showRecovery(receiptOf({one, two}));
        else
            showReceipt({one, two}, {outcome(1, Action::archive, Status::applied),
                                     outcome(2, Action::archive, Status::applied)});
        // Remembered because undoing must not change what the apply reported; in the recovery case
        // it is empty before and after.
        const auto applied = model->applyResult();
        ASSERT_TRUE(model->canUndo());
        model->undo();
        EXPECT_EQ(model->phase(), Phase::undoing);
        // A second undo is refused while the first is running.
        EXPECT_FALSE(model->canUndo());
        EXPECT_EQ(model->operationTotal(), 2);
        EXPECT_EQ(record().title, tr("activity.cleanup_undo"));
        EXPECT_EQ(record().affectedCount, 2);
        // Changed after the undo has begun and before it is answered, just as the service would
        // clear records on the way.
        fake.pending = c.journal;
        if (c.result)
            fake.undos.back()->succeed(*c.result);
        else
            fake.undos.back()->fail(c.error);
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
        // After an error both sides are empty, so no result may be left on screen.
        EXPECT_EQ(model->undoResult(), c.result);
        EXPECT_EQ(model->applyResult(), applied);
        EXPECT_EQ(model->isRecoveryFlow(), c.recoveryFlow);
        EXPECT_EQ(model->recoveryReceipt(), c.recoveryReceipt);
        EXPECT_EQ(model->hasUnresolvedReceipt(), c.unresolved);
        EXPECT_EQ(model->canUndo(), c.canUndo);
        EXPECT_EQ(model->canKeepChanges(), c.unresolved && model->hasActiveUndoReceipt());
        EXPECT_EQ(model->errorMessage(), c.error_);
        EXPECT_EQ(record().status, c.status);
        EXPECT_EQ(record().detail, c.detail);
    }
}

// A sender's choice is stored only after the acknowledgement has succeeded and the journal is
// empty. Each case breaks one condition, or uses an action that is not learned.
TEST_F(OperationsTest, KeepingRemembersOnlyWhatWasCarriedOutCompletely)
{
    const QString a = QStringLiteral("a@shop.example"), b = QStringLiteral("b@shop.example");
    const struct Case {
        const char* name;
        Action bAction;
        // One uncertain item holds back all learning, even that of sender a, whose two moves were
        // applied.
        bool uncertain; // message 3's move is uncertain
        std::optional<InboxResetUndoReceipt> journalAfter;
        std::exception_ptr error;
        QStringList remembered;
        Phase phase;
        std::optional<QString> error_;
    } cases[] = {
        {"a clean keep", Action::junk, false, std::nullopt, nullptr, {a + ":archive", b + ":junk"}, Phase::start,
         std::nullopt},
        {"mark-read is never learned", Action::markRead, false, std::nullopt, nullptr, {a + ":archive"}, Phase::start,
         std::nullopt},
        {"an uncertain item", Action::junk, true, std::nullopt, nullptr, {}, Phase::start, std::nullopt},
        {"other records remain", Action::junk, false, receiptOf({item(3, Action::trash)}), nullptr, {}, Phase::receipt,
         tr("inbox_reset.error.pending_recovery")},
        {"the journal cannot be written", Action::junk, false, std::nullopt,
         std::make_exception_ptr(std::runtime_error("disk full")), {}, Phase::receipt,
         tr("inbox_reset.error.intent_journal_failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Message 3 is the whole group of sender b, so both senders could be learned from this
        // plan.
        applyPlan({{{1, 2}, Action::archive}, {{3}, c.bAction}});
        const Status bStatus = c.uncertain ? Status::unverified : Status::applied;
        QList<InboxResetUndoItem> items{item(1, Action::archive), item(2, Action::archive),
                                        item(3, c.bAction, c.uncertain)};
        finishApply({{outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::applied),
                      outcome(3, c.bAction, bStatus)},
                     receiptOf(items)},
                    receiptOf(items));
        ASSERT_TRUE(model->canKeepChanges());
        // The merged receipt as shown; the service must be asked to acknowledge exactly this one.
        const InboxResetUndoReceipt kept = *model->activeUndoReceipt();
        model->keepChanges();
        EXPECT_TRUE(model->isAcknowledgingReceipt());
        // Keeping counts as an operation, although the phase stays receipt. Undoing or keeping
        // again is refused until it is answered.
        EXPECT_TRUE(model->isMailOperationInFlight());
        EXPECT_FALSE(model->canKeepChanges());
        EXPECT_FALSE(model->canUndo());
        ASSERT_EQ(fake.acknowledged, QList<InboxResetUndoReceipt>{kept});
        // Counted beforehand, so that the refresh after a successful keep shows as one more
        // request.
        const qsizetype scopes = fake.scopes.size();
        fake.pending = c.journalAfter;
        if (c.error)
            fake.acknowledgements.back()->fail(c.error);
        else
            fake.acknowledgements.back()->succeed(true);
        // Waits on the flag, because in the failing cases the phase does not change and could not
        // tell when the keeping ended.
        ASSERT_TRUE(settle([&] { return !model->isAcknowledgingReceipt(); }));
        EXPECT_EQ(remembered(), c.remembered);
        EXPECT_EQ(model->phase(), c.phase);
        EXPECT_EQ(model->errorMessage(), c.error_);
        // Three endings: a fresh start when nothing is left, a recovery flow over records that
        // remain, or the same receipt again when the acknowledgement failed.
        if (c.phase == Phase::start) {
            EXPECT_FALSE(model->hasApplyResult());
            EXPECT_TRUE(model->learnedChoicesAwaitingConfirmation().isEmpty());
            EXPECT_EQ(fake.scopes.size(), scopes + 1) << "the selection is refreshed";
        } else if (c.journalAfter) {
            EXPECT_EQ(model->recoveryReceipt(), c.journalAfter);
            EXPECT_TRUE(model->isRecoveryFlow());
        } else {
            EXPECT_EQ(model->activeUndoReceipt(), kept) << "the receipt stays for another try";
            EXPECT_TRUE(model->canKeepChanges());
        }
    }
}

// The choice from an apply waits for the user to keep the changes. Undoing them takes away its
// ground, so it must not be stored later.
TEST_F(OperationsTest, UndoForgetsWhatTheApplyLearned)
{
    applyPlan({{{1, 2}, Action::archive}});
    const QList<InboxResetUndoItem> items{item(1, Action::archive), item(2, Action::archive)};
    finishApply({{outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::applied)},
                 receiptOf(items)},
                receiptOf(items));
    EXPECT_EQ(model->learnedChoicesAwaitingConfirmation().size(), 1);
    EXPECT_TRUE(model->pendingSenderChoices().isEmpty());
    model->undo();
    // Dropped as soon as the undo starts; the service has not answered yet.
    EXPECT_TRUE(model->learnedChoicesAwaitingConfirmation().isEmpty());
}

TEST_F(OperationsTest, OpeningAMessage)
{
    // Shared, so that the list lives as long as the callback that fills it.
    auto notified = std::make_shared<QList<Notification>>();
    NotificationObserver observer = NotificationCenter::defaultCenter().addObserver(
        inboxResetDidOpenMessageInMail, nullptr, NotificationDelivery::PostingThread,
        [notified](const Notification& n) { notified->append(n); });

    model->openInMail(msg(1));
    // Ignored rather than queued: the service sees the first request alone, and the first message
    // stays marked as opening.
    model->openInMail(msg(2));
    EXPECT_EQ(fake.opened, QList<InboxResetMessage>{msg(1)}) << "one open at a time";
    EXPECT_EQ(model->openingMessageID(), msg(1).id());
    EXPECT_TRUE(model->isMailOperationInFlight());
    fake.opens.back()->succeed(true);
    ASSERT_TRUE(settle([&] { return !model->openingMessageID(); }));
    ASSERT_EQ(notified->size(), 1);
    // The notification carries the model as sender and the opened message, so a listener knows
    // which message left for the mail program.
    EXPECT_EQ(notified->first().object, model.get());
    EXPECT_EQ(notified->first().userInfo.value(inboxResetOpenedMessageKey).value<InboxResetMessage>(), msg(1));

    using Kind = InboxResetServiceError::Kind;
    for (const Kind kind : {Kind::openFailed, Kind::messageMissing, Kind::messageChanged, Kind::mailNotRunning}) {
        const InboxResetServiceError error(kind);
        SCOPED_TRACE(error.key());
        // The error of the round before does not block another attempt, and each new error
        // replaces it.
        model->openInMail(msg(2));
        fake.opens.back()->fail(std::make_exception_ptr(error));
        ASSERT_TRUE(settle([&] { return !model->openingMessageID(); }));
        EXPECT_EQ(model->errorMessage(), error.localizedDescription());
    }
    // Still the one from the successful open: failures are shown as an error but not announced.
    EXPECT_EQ(notified->size(), 1);
}

// Two opens overlap across a reset. The answer to the first must not clear the mark of the second
// or show an error that belongs to a message no longer waited for.
TEST_F(OperationsTest, AnOpenStartedAfterAResetIsNotDisturbedByTheOlderOne)
{
    applyPlan({{{1}, Action::archive}});
    finishApply({{outcome(1, Action::archive, Status::applied)}, receiptOf({item(1, Action::archive)})},
                receiptOf({item(1, Action::archive)}));
    model->openInMail(msg(1));
    // Held here, since back() will soon mean the second open.
    const auto older = fake.opens.back();
    // Allowed although an open is still waiting for its answer.
    model->keepChanges();
    // finishApply() had put the receipt in the journal; it has to be empty for the keep to return
    // to the start.
    fake.pending.reset();
    fake.acknowledgements.back()->succeed(true);
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::start; }));
    EXPECT_FALSE(model->openingMessageID()) << "the kept receipt's reset ends the wait";

    model->openInMail(msg(2));
    older->fail(std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::messageMissing)));
    // An inactive gate means that the timer has fired and the older wait has been resumed.
    ASSERT_TRUE(settle([&] { return !older->gate.isActive(); }));
    // One more pass for whatever the resumed code has put in the queue, so a late change would be
    // seen below.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->openingMessageID(), msg(2).id());
    EXPECT_FALSE(model->errorMessage());
}

// The model is released in the middle of an operation, twice. What the user decided must still
// reach the store and the history, which live longer than the model.
TEST_F(OperationsTest, ReleasingTheModelStillClosesTheRecordAndKeepsTheLearnedChoice)
{
    applyPlan({{{1, 2}, Action::archive}});
    const QList<InboxResetUndoItem> items{item(1, Action::archive), item(2, Action::archive)};
    finishApply({{outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::applied)},
                 receiptOf(items)},
                receiptOf(items));
    model->keepChanges();
    model->undo(); // refused while keeping
    EXPECT_TRUE(fake.undoCalls.isEmpty());
    // The test's own hold on the reply, so that it can answer after the model is gone.
    const auto keeping = fake.acknowledgements.back();
    model.reset();
    // With the journal empty, the keep counts as complete and the choice may be stored.
    fake.pending.reset();
    keeping->succeed(true);
    ASSERT_TRUE(settle([&] { return !remembered().isEmpty(); }));
    EXPECT_EQ(remembered(), QStringList{QStringLiteral("a@shop.example:archive")});

    // Unlike restart(), this keeps the store and the history.
    fake = FakeService{};
    makeModel();
    showReceipt(items, {outcome(1, Action::archive, Status::applied), outcome(2, Action::archive, Status::applied)});
    model->undo();
    const auto undoing = fake.undos.back();
    model.reset();
    // An empty undo result: no outcome was skipped, so the record closes as undone.
    undoing->succeed({});
    // The record was opened as working and has to be closed by the operation itself, as no model
    // is left to do it.
    ASSERT_TRUE(settle([&] { return record().status != Activity::working; }));
    EXPECT_EQ(record().title, tr("activity.cleanup_undo"));
    EXPECT_EQ(record().status, Activity::undone);
}

// The history refuses records once a factory reset is being prepared. The apply must run to its
// receipt all the same, without depending on a record.
TEST_F(OperationsTest, NoRecordWhileWritesAreBlockedAfterAFactoryReset)
{
    activity->prepareForFactoryReset();
    applyPlan({{{1}, Action::archive}});
    finishApply({{outcome(1, Action::archive, Status::applied)}, receiptOf({item(1, Action::archive)})},
                receiptOf({item(1, Action::archive)}));
    EXPECT_EQ(model->phase(), Phase::receipt);
    EXPECT_TRUE(activity->records().isEmpty());
}

} // namespace
