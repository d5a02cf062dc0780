// The view model's presentation, journal check, scan, staging and proposals over the fake service.
#include "InboxResetViewModelFixture.h"

using namespace quorvane;
using namespace quorvane::test;

TEST_F(ViewModelTest, AFreshModelHasAskedNothing)
{
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
    // Running the event loop once lets work queued during construction come out, so the zero
    // counts below also cover deferred questions, not just immediate ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.journalQuestions, 0);
    EXPECT_TRUE(fake.scopes.isEmpty());
}

TEST_F(ViewModelTest, PresentingWithAnEmptyJournalRefreshesTheSelectionWithoutScanning)
{
    presentReady();
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_EQ(model->mailboxScope(), inbox());
    EXPECT_FALSE(model->isCheckingRecovery());
    EXPECT_TRUE(fake.scans.isEmpty());
}

TEST_F(ViewModelTest, PresentingOverPendingRecordsShowsTheRebuiltReceipt)
{
    presentReady();
    scanTo({mail(1, QStringLiteral("a"))});
    // Staging an action over a finished scan gives the later presentation a snapshot and a
    // decision to throw away; without them neither would appear among the publications.
    model->setAction(InboxResetAction::trash, model->messages().first());
    // The pending receipt is set only now because the scan above checks the journal too and would
    // have ended in the receipt phase instead of results.
    fake.pending = receipt();
    recordPublications();
    model->prepareForPresentation();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
    // The phase leaves results first, then the check starts, the old snapshot and actions go, and
    // the check ends before the receipt is published. The move to the receipt phase comes last, so
    // a listener reacting to it has already been told of the receipt and both flags.
    EXPECT_EQ(publications(),
              (QStringList{"phase", "isCheckingRecovery", "snapshot", "actions", "isCheckingRecovery",
                           "recoveryReceipt", "isRecoveryFlow", "hasUnresolvedReceipt", "phase"}));
    EXPECT_EQ(model->recoveryReceipt(), fake.pending);
    EXPECT_TRUE(model->isRecoveryFlow());
    EXPECT_FALSE(model->hasSnapshot());
    EXPECT_TRUE(model->actions().isEmpty());
    EXPECT_EQ(model->mailboxSelectionState(), Selection::ready) << "a check keeps the selection";

    // Over the unresolved receipt, presenting changes nothing and scanning only complains.
    const int questions = fake.journalQuestions;
    model->prepareForPresentation();
    model->startScan();
    QCoreApplication::processEvents();
    // Compared with a saved count because the earlier presentations and the scan asked the journal
    // as well; an equal count means the second presentation did not ask again.
    EXPECT_EQ(fake.journalQuestions, questions);
    EXPECT_EQ(model->phase(), Phase::receipt);
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.error.pending_recovery"));
}

TEST_F(ViewModelTest, ScanChecksTheJournalThenScansTheShownScope)
{
    // The leading space and the capitals are deliberate: the set checked below holds the address
    // trimmed and in lower case.
    correspondents = {QStringLiteral(" Boss@Shop.example")};
    presentReady();
    const int questions = fake.journalQuestions;
    scanTo({mail(1, QStringLiteral("a"), false, 2), mail(2, QStringLiteral("boss")), mail(3, QStringLiteral("c"))});
    // One question more than after presenting shows that a scan checks the journal itself and does
    // not rely on the presentation's answer.
    EXPECT_EQ(fake.journalQuestions, questions + 1);
    ASSERT_EQ(fake.scanArguments.size(), 1);
    // The scan is handed the scope that presenting resolved, so it reads the same mailbox the user
    // was shown.
    EXPECT_EQ(fake.scanArguments[0], std::make_pair(qint64(150), std::optional(inbox())));
    EXPECT_EQ(askedLimit, 80);
    EXPECT_EQ(model->protectedCorrespondents(), QSet<QString>{QStringLiteral("boss@shop.example")});
    EXPECT_EQ(model->phase(), Phase::results);
    EXPECT_EQ(model->count(InboxResetLane::act), 1);
    EXPECT_EQ(model->count(InboxResetLane::review), 1);
    EXPECT_EQ(model->count(InboxResetLane::clear), 1);
}

TEST_F(ViewModelTest, ScanOverPendingRecordsShowsTheReceiptInstead)
{
    presentReady();
    // Set after presenting, so only the scan's own journal check can discover the records.
    fake.pending = receipt();
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
    // No scan reached the service, which shows that the journal's answer is awaited before any
    // mail is read.
    EXPECT_TRUE(fake.scans.isEmpty());
}

TEST_F(ViewModelTest, ScanWithoutAReadySelectionOnlyRefreshes)
{
    model->startScan(); // checking
    // While the selection is still being checked, starting a scan asks for the mailbox scope and
    // goes no further.
    EXPECT_EQ(fake.scopes.size(), 1);
    fake.scopes.back()->fail(std::make_exception_ptr(
        InboxResetServiceError(InboxResetServiceError::Kind::noSelectedMailbox)));
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::unavailable; }));
    EXPECT_EQ(model->mailboxUnavailableReason(), tr("inbox_reset.error.no_selected_mailbox"));
    model->startScan(); // unavailable
    EXPECT_EQ(fake.scopes.size(), 2);
    // The selection is tested before the journal, so neither refused scan, from checking or from
    // unavailable, gets as far as a journal question.
    EXPECT_EQ(fake.journalQuestions, 0);
    EXPECT_TRUE(fake.scans.isEmpty());
}

TEST_F(ViewModelTest, CancellingAScanDropsItsLateAnswer)
{
    presentReady();
    // The first round answers the cancelled scan with a result, the second with an error. Both use
    // the same model, so each round has to end with a ready selection or the next scan would only
    // refresh.
    for (const bool failLate : {false, true}) {
        model->startScan();
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
        // Keeps hold of the running request so it can still be answered after the model has given
        // up on it.
        const auto running = fake.scans.back();
        model->cancelScan();
        EXPECT_EQ(model->phase(), Phase::start);
        // Cancelling also begins a fresh scope lookup, which stays open until it is answered
        // further down.
        EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
        if (failLate)
            running->fail(std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::scanFailed)));
        else
            running->succeed(snapshotOf({mail(1, QStringLiteral("a"))}));
        // The stale scan was answered before this lookup, and the event loop runs again
        // afterwards, so the late answer has its chance to do harm before the checks.
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(model->phase(), Phase::start);
        EXPECT_FALSE(model->hasSnapshot());
        EXPECT_FALSE(model->errorMessage());
    }
}

TEST_F(ViewModelTest, PresentingAgainDuringAScanDropsTheFirstScan)
{
    presentReady();
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
    const auto first = fake.scans.back();
    model->prepareForPresentation();
    first->succeed(snapshotOf({mail(1, QStringLiteral("a"))}));
    // Waits until the answer has gone through; otherwise the checks below could pass merely
    // because it was still on its way.
    ASSERT_TRUE(settle([&] { return first->answered && !first->gate.isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_FALSE(model->hasSnapshot());
}

TEST_F(ViewModelTest, AScanFailureShowsItsTextAndRefreshes)
{
    presentReady();
    model->startScan();
    // The journal check comes first and finishes later, so the list of scans is still empty right
    // after the start and has no last element to fail.
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    fake.scans.back()->fail(std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::scopeChanged)));
    ASSERT_TRUE(settle([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.error.scope_changed"));
    // The failure text is already shown while the new scope lookup is unanswered, so refreshing
    // does not wipe the message.
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
}

TEST_F(ViewModelTest, ADamagedJournalBlocksScanningUntilItIsMovedAside)
{
    fake.journalSafe = false;
    recordPublications();
    model->prepareForPresentation();
    ASSERT_TRUE(settle([&] { return model->hasDamagedRecoveryJournal(); }));
    const QString corrupt = tr("inbox_reset.error.recovery_journal_corrupt");
    // The check flag appears twice, once going on and once going off. The phase is absent because
    // the model never leaves start.
    EXPECT_EQ(publications(), (QStringList{"isCheckingRecovery", "isCheckingRecovery", "hasUnresolvedReceipt",
                                           "hasDamagedRecoveryJournal", "mailboxSelection", "errorMessage"}));
    EXPECT_EQ(model->mailboxSelectionState(), Selection::unavailable);
    EXPECT_EQ(model->mailboxUnavailableReason(), corrupt);
    EXPECT_EQ(model->errorMessage(), corrupt);

    model->refreshMailboxSelection();
    model->startScan();
    EXPECT_TRUE(fake.scopes.isEmpty());

    // A reset clears the unresolved flag, not the damage; the next check finds it again.
    model->reset();
    EXPECT_TRUE(model->hasDamagedRecoveryJournal());
    // The reset put the selection back to checking, so this call only looks up the scope. It takes
    // the second call, with a ready selection, to reach the journal and find the damage.
    model->startScan();
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->hasUnresolvedReceipt(); }));
    EXPECT_TRUE(fake.scans.isEmpty());

    // A failed move keeps the damage; a second try is allowed; none while checking.
    model->quarantineDamagedRecoveryJournal();
    model->quarantineDamagedRecoveryJournal();
    ASSERT_EQ(fake.quarantines.size(), 1) << "refused while the first runs";
    // This is a plain runtime error, not a service error; its own text is not shown, and the user
    // sees the fixed message about the failed move.
    fake.quarantines.back()->fail(std::make_exception_ptr(std::runtime_error("move failed")));
    ASSERT_TRUE(settle([&] { return !model->isCheckingRecovery(); }));
    EXPECT_TRUE(model->hasDamagedRecoveryJournal());
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.recovery_damaged.quarantine_failed"));

    model->quarantineDamagedRecoveryJournal();
    // The journal is made sound before the move is answered, so a check that follows the move
    // finds no damage.
    fake.journalSafe = true;
    fake.quarantines.back()->succeed(QStringLiteral("/moved"));
    ASSERT_TRUE(settle([&] { return !model->hasDamagedRecoveryJournal() && !fake.scopes.isEmpty(); }));
    fake.scopes.back()->succeed(inbox());
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    EXPECT_FALSE(model->errorMessage());
    scanTo({mail(1, QStringLiteral("a"))});
    EXPECT_EQ(model->phase(), Phase::results);
}

TEST_F(ViewModelTest, RevealingADamagedJournalShowsOnlyAnExistingFile)
{
    model->revealDamagedRecoveryJournal(); // not damaged: nothing
    fake.journalSafe = false;
    model->prepareForPresentation();
    ASSERT_TRUE(settle([&] { return model->hasDamagedRecoveryJournal(); }));
    model->revealDamagedRecoveryJournal(); // the file has gone
    QCoreApplication::processEvents();
    EXPECT_TRUE(revealed.isEmpty());
    // The failed reveal leaves the damage message standing.
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.error.recovery_journal_corrupt"));
    fake.journalFile = QStringLiteral("/data/inbox_reset_intents.json");
    model->revealDamagedRecoveryJournal();
    ASSERT_TRUE(settle([&] { return !revealed.isEmpty(); }));
    EXPECT_EQ(revealed, QStringList(*fake.journalFile));
}

TEST_F(ViewModelTest, StopRequestOnlyWhileApplyingOrUndoing)
{
    presentReady();
    scanTo({mail(1, QStringLiteral("a"))});
    QSignalSpy stop(model.get(), &InboxResetViewModel::isStopRequestedChanged);
    // The model is in results here, so the request is dropped, not held for a later run; the spy
    // also rules out a flag that flips on and back.
    model->stopAfterCurrentOperation();
    EXPECT_FALSE(model->isStopRequested());
    EXPECT_EQ(stop.count(), 0);
}

TEST_F(ViewModelTest, ResetClearsTheWorkflowButKeepsWhatOutlivesIt)
{
    // The choice is stored before the scan, under the key of the sender the scan will return, so
    // the scan has something to propose.
    store.remember(InboxResetAction::archive, InboxResetViewModel::senderKey(mail(1, QStringLiteral("a"))), now);
    correspondents = {QStringLiteral("boss@shop.example")};
    presentReady();
    scanTo({mail(1, QStringLiteral("a"))});
    // Establishes that a fingerprint exists, without which finding one after the reset would prove
    // nothing.
    ASSERT_TRUE(model->lastAutomaticProposalFingerprint());
    model->setReviewingPlan(true);
    recordPublications();
    model->reset();
    EXPECT_EQ(publications(), (QStringList{"phase", "snapshot", "actions", "automaticSelectionIDs", "isReviewingPlan",
                                           "mailboxSelection"}));
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
    EXPECT_TRUE(model->pendingSenderChoices().isEmpty());
    EXPECT_EQ(model->protectedCorrespondents(), QSet<QString>{QStringLiteral("boss@shop.example")});
    // Because the fingerprint survives, a later scan with the same proposals is not announced a
    // second time.
    EXPECT_TRUE(model->lastAutomaticProposalFingerprint());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(ViewModelTest, StagingIsIgnoredOutsideResultsAndApplyNeedsADecision)
{
    const auto m = mail(1, QStringLiteral("a"));
    // Still in the start phase, so both the single and the batch call must leave the actions
    // empty.
    model->setAction(InboxResetAction::trash, m);
    model->archive({m});
    EXPECT_TRUE(model->actions().isEmpty());
    presentReady();
    scanTo({m});
    EXPECT_FALSE(model->canApplyPlan());
    QSignalSpy canApply(model.get(), &InboxResetViewModel::canApplyPlanChanged);
    model->setAction(InboxResetAction::trash, m);
    EXPECT_TRUE(model->canApplyPlan());
    EXPECT_EQ(canApply.count(), 1);
    model->startScan();
    // Checked without waiting: starting a scan withdraws the plan at once, before the journal or
    // the service has answered.
    EXPECT_FALSE(model->canApplyPlan());
}

TEST_F(ViewModelTest, ProposalsAreAnnouncedOnceAsASuggestionRecord)
{
    // One remembered choice covers a sender, not a message: of the three mails scanned below, the
    // two from the same sender are proposed and the third is left alone, giving an affected count
    // of 2.
    store.remember(InboxResetAction::archiveAndMarkRead, InboxResetViewModel::senderKey(mail(1, QStringLiteral("a"))),
                   now);
    presentReady();
    scanTo({mail(1, QStringLiteral("a")), mail(2, QStringLiteral("a")), mail(3, QStringLiteral("b"))});
    EXPECT_EQ(model->automaticSelectionIDs().size(), 2);
    ASSERT_EQ(activity->records().size(), 1);
    const auto& record = activity->records().first();
    EXPECT_EQ(record.status, QuorvaneActivityStatus::proposed);
    EXPECT_EQ(record.origin, QuorvaneActivityOrigin::learnedChoice);
    EXPECT_EQ(record.kind, QuorvaneActivityKind::inboxCleanup);
    EXPECT_EQ(record.destination, QuorvaneActivityDestination::inboxCleanup);
    EXPECT_EQ(record.target, inbox().title);
    EXPECT_EQ(record.affectedCount, 2);

    model->reset();
    presentReady();
    // The first two mails swap places, so the comparison with the earlier proposals must not
    // depend on scan order; the count stays at 1.
    scanTo({mail(2, QStringLiteral("a")), mail(1, QStringLiteral("a")), mail(3, QStringLiteral("b"))});
    EXPECT_EQ(activity->records().size(), 1) << "the same proposals after a reset";

    activity->prepareForFactoryReset();
    presentReady();
    // Only one message is proposed now, where there were two before, so this is a different set of
    // proposals; it still leaves no record once a factory reset is being prepared.
    scanTo({mail(1, QStringLiteral("a"))});
    EXPECT_TRUE(activity->records().isEmpty());
    EXPECT_EQ(model->automaticSelectionIDs().size(), 1) << "proposals are staged all the same";
}

TEST_F(ViewModelTest, ReleasingTheModelDuringAScanDropsTheAnswer)
{
    presentReady();
    model->startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    const auto running = fake.scans.back();
    // This is the smart pointer's reset, which destroys the model, unlike the arrow call that
    // clears the workflow. The pointer is empty afterwards, so nothing more can be asked of the
    // model.
    model.reset();
    running->succeed(snapshotOf({mail(1, QStringLiteral("a"))}));
    // The test holds the request itself, so it can outlive the model; passing means the late
    // answer was delivered with no receiver and nothing crashed.
    EXPECT_TRUE(settle([&] { return !running->gate.isActive(); }));
    QCoreApplication::processEvents();
}
