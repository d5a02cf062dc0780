// The service around the journal: the scan and scope requests with their clamp and error
// translation, the recovery receipt, keeping applied changes, and the worker it runs on.
#include "InboxResetServiceFixture.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Kind = InboxResetBackendError::Kind;
using ServiceKind = InboxResetServiceError::Kind;

namespace {

// Rethrowing is the only way to get at the type behind an exception_ptr. Both no error and an
// error of another type give nullopt.
std::optional<ServiceKind> serviceError(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const InboxResetServiceError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

// The limit is held to 1 to 150 before it reaches the backend: 0 and -5 become 1, 500 becomes 150.
// The expected scope is passed on unchanged.
TEST_F(InboxResetServiceTest, ScanClampsTheLimitAndRunsOnTheWorker)
{
    QThread* scanThread = nullptr;
    fake->setScan([&](qint64 limit, std::optional<InboxResetMailboxScope>) {
        scanThread = QThread::currentThread();
        return InboxResetSnapshot{QUuid::createUuid(), {}, u"Inbox"_qs, {}, false, limit};
    });
    const InboxResetMailboxScope scope{u"Inbox"_qs, 1, u"ACC-1"_qs, u"INBOX"_qs};
    for (const auto& [asked, sent] : {std::pair<qint64, qint64>{0, 1}, {-5, 1}, {1, 1}, {150, 150}, {500, 150}}) {
        const auto scanned = awaitTask(service->scanCurrentView(asked, scope));
        ASSERT_TRUE(scanned.value) << asked << " " << scanned.what();
        // Read from the fake's record of calls, which shows what the service sent and not what it
        // was asked for.
        EXPECT_EQ(fake->calls().last().limit, sent);
        EXPECT_EQ(fake->calls().last().expectedScope, scope);
    }
    EXPECT_NE(scanThread, QThread::currentThread());
}

TEST_F(InboxResetServiceTest, ErrorTranslation)
{
    // scopeChanged is the one row where the two requests differ: a scan reports it as such, while
    // asking for the current scope turns it into scanFailed. Errors without a counterpart of their
    // own, even a plain runtime_error, also end as scanFailed.
    const struct {
        std::exception_ptr thrown;
        std::optional<ServiceKind> scan;
        std::optional<ServiceKind> scope;
    } cases[] = {
        {std::make_exception_ptr(InboxResetBackendError(Kind::mailNotRunning)), ServiceKind::mailNotRunning, ServiceKind::mailNotRunning},
        {std::make_exception_ptr(InboxResetBackendError(Kind::noMessageViewer)), ServiceKind::noMessageViewer, ServiceKind::noMessageViewer},
        {std::make_exception_ptr(InboxResetBackendError(Kind::noSelectedMailbox)), ServiceKind::noSelectedMailbox, ServiceKind::noSelectedMailbox},
        {std::make_exception_ptr(InboxResetBackendError(Kind::unsupportedSelectedMailbox)), ServiceKind::unsupportedSelectedMailbox, ServiceKind::unsupportedSelectedMailbox},
        {std::make_exception_ptr(InboxResetBackendError(Kind::scopeChanged)), ServiceKind::scopeChanged, ServiceKind::scanFailed},
        {std::make_exception_ptr(InboxResetBackendError(Kind::malformedResponse)), ServiceKind::scanFailed, ServiceKind::scanFailed},
        {std::make_exception_ptr(InboxResetBackendError(Kind::messageMissing)), ServiceKind::scanFailed, ServiceKind::scanFailed},
        {std::make_exception_ptr(std::runtime_error("script timed out")), ServiceKind::scanFailed, ServiceKind::scanFailed},
    };
    for (const auto& c : cases) {
        // The return types have to be written out, since a body that only rethrows would be
        // deduced as void.
        fake->setScan([&](qint64, std::optional<InboxResetMailboxScope>) -> InboxResetSnapshot { std::rethrow_exception(c.thrown); });
        fake->setScope([&]() -> InboxResetMailboxScope { std::rethrow_exception(c.thrown); });
        EXPECT_EQ(serviceError(awaitTask(service->scanCurrentView(150, std::nullopt)).error), c.scan);
        EXPECT_EQ(serviceError(awaitTask(service->currentMailboxScope()).error), c.scope);
    }
    // Cancelled first: the mail program is never asked.
    CancellationSource cancelled;
    cancelled.cancel();
    // Counted after the table's own calls, so an unchanged number shows that neither cancelled
    // request got through to the backend.
    const qsizetype asked = fake->calls().size();
    // Cancellation arrives as CancelledError and is not translated into a service error.
    EXPECT_TRUE(awaitTask(service->scanCurrentView(150, std::nullopt, cancelled.token())).threw<CancelledError>());
    EXPECT_TRUE(awaitTask(service->currentMailboxScope(cancelled.token())).threw<CancelledError>());
    EXPECT_EQ(fake->calls().size(), asked);

    EXPECT_EQ(InboxResetServiceError(ServiceKind::unsupportedSelectedMailbox).key(),
              std::string("inbox_reset.error.unsupported_selected_mailbox"));
    EXPECT_EQ(InboxResetServiceError(ServiceKind::pendingRecovery).key(), std::string("inbox_reset.error.pending_recovery"));
}

// Follows one journal of three intents through recovery: the receipt built from it, keeping some
// of its items, keeping the rest, and then a journal the service refuses to use.
TEST_F(InboxResetServiceTest, RecoveryReceiptAndKeepingChanges)
{
    const InboxResetMessageLocator archived = irMoved(irMessage(1), u"Archive"_qs, 71);
    const InboxResetPendingIntent confirmed = irIntent(1, Action::archive, archived, false, false);
    const InboxResetPendingIntent staged = irIntent(2, Action::trash);
    const InboxResetPendingIntent third = irIntent(3, Action::junk, std::nullopt, false, true);
    writeJournal({confirmed, staged, third});
    // The service from SetUp was created before this journal was written, so a new one is needed
    // to start from it.
    service = make();

    const auto first = awaitTask(service->pendingRecoveryReceipt());
    // Two layers to check: whether the task gave a value, and whether that value holds a receipt.
    ASSERT_TRUE(first.value && *first.value);
    const InboxResetUndoReceipt receipt = **first.value;
    ASSERT_EQ(receipt.items.size(), 3);
    EXPECT_EQ(receipt.items[0], (InboxResetUndoItem{irMessage(1), archived, Action::archive, false, false}));
    // With no moved locator given for the staged intent, the item carries the message's own id
    // instead.
    EXPECT_EQ(receipt.items[1], (InboxResetUndoItem{irMessage(2), irMessage(2).id(), Action::trash, true, false}));
    EXPECT_EQ(receipt.createdAt, clock->now());
    // Asking again uses nothing up: the items are the same, and only the receipt's id is new.
    const auto second = awaitTask(service->pendingRecoveryReceipt());
    EXPECT_NE((*second.value)->id, receipt.id);
    EXPECT_EQ((*second.value)->items, receipt.items);

    // Keeping two of three leaves the third; an item of another action matches nothing.
    ChangeCounter changes;
    InboxResetUndoReceipt kept = receipt;
    kept.items = {receipt.items[0], receipt.items[1], receipt.items[2]};
    // The journal holds junk for the third message, so trash matches no intent and that one stays.
    kept.items[2].action = Action::trash;
    ASSERT_TRUE(awaitTask(service->acknowledgeAppliedReceipt(kept)).value);
    EXPECT_EQ(journalOnDisk(), QList({third}));
    // Two intents were removed by one call, which announces a single change.
    EXPECT_EQ(changes.count(), 1);
    // The same item with its real action now matches and empties the journal, after which there is
    // no receipt to offer.
    kept.items = {receipt.items[2]};
    ASSERT_TRUE(awaitTask(service->acknowledgeAppliedReceipt(kept)).value);
    EXPECT_TRUE(journalOnDisk().isEmpty());
    EXPECT_EQ(*awaitTask(service->pendingRecoveryReceipt()).value, std::nullopt);

    // Unsafe journal: no receipt, keeping refused.
    writeJournal({confirmed, confirmed});
    service = make();
    EXPECT_FALSE(*awaitTask(service->journalLoadedSafely()).value);
    EXPECT_EQ(*awaitTask(service->pendingRecoveryReceipt()).value, std::nullopt);
    EXPECT_TRUE(awaitTask(service->acknowledgeAppliedReceipt(receipt)).threw<InboxResetIntentJournalError>());
    // The file name takes its time from the argument, with dashes for the colons and without the
    // clock's 250 milliseconds. The same service then reports a good journal, with no new one
    // made.
    const QString aside = *awaitTask(service->quarantineUnsafeRecoveryJournal(clock->now())).value;
    EXPECT_TRUE(aside.endsWith(u"inbox_reset_intents.damaged-2026-03-04T05-06-07Z.json"_qs));
    EXPECT_TRUE(*awaitTask(service->journalLoadedSafely()).value);
}

// Starting on an existing journal must leave the file byte for byte as it was and announce no
// change.
TEST_F(InboxResetServiceTest, CreationWritesNothing)
{
    writeJournal({irIntent(1, Action::archive)});
    const QByteArray before = temp.read(u"data/Quorvane/inbox_reset_intents.json"_qs);
    // Created before the service, so that a change announced during construction would be counted.
    ChangeCounter changes;
    service = make();
    // Waiting for this answer first makes sure the journal has been loaded before the counts are
    // read.
    EXPECT_TRUE(*awaitTask(service->journalLoadedSafely()).value);
    // The planted journal is not included, since writeJournal does not go through the counting
    // writer.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(temp.read(u"data/Quorvane/inbox_reset_intents.json"_qs), before);
}

} // namespace

namespace {

TEST_F(InboxResetServiceTest, OpeningAMessageTranslatesTheMailProgramsAnswer)
{
    // The first row is success: no exception and no expected error. Unlike a scan, which folds
    // messageMissing into scanFailed, opening keeps messageMissing and messageChanged apart, and
    // the remaining kinds become openFailed.
    const struct {
        std::exception_ptr thrown;
        std::optional<ServiceKind> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {std::make_exception_ptr(InboxResetBackendError(Kind::mailNotRunning)), ServiceKind::mailNotRunning},
        {std::make_exception_ptr(InboxResetBackendError(Kind::messageMissing)), ServiceKind::messageMissing},
        {std::make_exception_ptr(InboxResetBackendError(Kind::messageChanged)), ServiceKind::messageChanged},
        {std::make_exception_ptr(InboxResetBackendError(Kind::malformedResponse)), ServiceKind::openFailed},
        {std::make_exception_ptr(InboxResetBackendError(Kind::scopeChanged)), ServiceKind::openFailed},
        {std::make_exception_ptr(std::runtime_error("script timed out")), ServiceKind::openFailed},
    };
    for (const auto& c : cases) {
        // One answer is queued for each openInMail call, so the two have to stay paired within the
        // loop.
        fake->queueOpen({std::nullopt, c.thrown, {}, {}});
        const auto opened = awaitTask(service->openInMail(irMessage(4)));
        EXPECT_EQ(serviceError(opened.error), c.expected) << opened.what();
        EXPECT_EQ(fake->calls().last().message, irMessage(4));
    }
}

// Such a message has to be turned down by the service itself, before the backend is involved.
TEST_F(InboxResetServiceTest, AMessageThatCannotBeIdentifiedIsNeverShown)
{
    // Starts from the message the test above opens successfully and changes one field, so each
    // refusal can be traced to that field.
    auto with = [](auto change) {
        InboxResetMessage m = irMessage(4);
        change(m);
        return m;
    };
    // The placeholder text counts as missing in either letter case, for the mailbox name as for
    // the message id, and so do an empty account and a negative library id.
    const InboxResetMessage invalid[] = {
        with([](InboxResetMessage& m) { m.accountID.clear(); }),
        with([](InboxResetMessage& m) { m.mailboxName = u"Missing Value"_qs; }),
        with([](InboxResetMessage& m) { m.rfcMessageID = u"missing value"_qs; }),
        with([](InboxResetMessage& m) { m.libraryID = -1; }),
    };
    for (const InboxResetMessage& m : invalid) {
        const auto opened = awaitTask(service->openInMail(m));
        EXPECT_EQ(serviceError(opened.error), ServiceKind::openFailed);
    }
    // Checked once after the loop, so it covers all four messages.
    EXPECT_EQ(fake->callCount(u"open"_qs), 0);
}

} // namespace
