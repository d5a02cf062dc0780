// The view model over the real service and the real mail host on a private bus with a
// generated inbox: presentation, scan, lanes, proposals, a damaged journal, and a plan applied,
// kept, undone, refused for a changed message and stopped part-way.
#include "InboxResetTestSupport.h"

#include "GeneratedInbox.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetViewModel.h"
#include "mail/MailHostTest.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

namespace {

// Message numbers run from 0 to 23, so the numbers written out in the tests must stay below 24.
// Before newsletters are moved to sender 2, each of the six senders has 24 / 6 = 4 messages.
constexpr int inboxSize = 24;

// The sender of generated message n, as the generator picks it.
int senderOf(int n) { return GeneratedInbox::isNewsletter(n) ? 2 : n % 6; }

// Runs view model, service and mail host together. SetUp brings up the host over the generated
// mail, but a test calls start() itself, so that it can first put a remembered choice in the store
// or a damaged journal on disk. Results arrive through the event loop, hence the waits with time
// limits in the helpers.
class InboxResetViewModelEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        // The mail has to be written before the host starts, because the host is given the
        // configuration path that write() returns.
        inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), inboxSize);
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        // A scan begun before the index is complete could miss messages, and the tests count on
        // all 24.
        host->waitUntilIndexed();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
    }
    void TearDown() override
    {
        // The model goes first because its service functions were made over *service. The base
        // class tears down last, after both users of the host are gone.
        model.reset();
        service.reset();
        MailHostTest::TearDown();
    }
    QString journal() const { return temp.file(QStringLiteral("journal/Quorvane/inbox_reset_intents.json")); }

    void start()
    {
        InboxResetService::Options options;
        // The journal lies in the test's temporary directory, where journalOnDisk() can read it
        // back.
        options.journalPath = journal();
        service = std::make_unique<InboxResetService>(InboxResetBackend::live(), options);
        InboxResetViewModel::Options vm;
        vm.activity = activity.get();
        // With no correspondents, the expected lanes can be worked out from message flags and
        // sender counts alone.
        vm.correspondents = [](int) { return QStringList(); };
        model = std::make_unique<InboxResetViewModel>(InboxResetViewModelService::over(*service), store,
                                                      [](const QString&) {}, vm);
    }
    bool scanned()
    {
        model->startScan();
        // A scan that fails does not reach results, so it shows up here as false once the 15
        // seconds are over.
        return QTest::qWaitFor([&] { return model->phase() == Phase::results; }, 15000);
    }
    // The scanned messages of generated message numbers.
    QList<InboxResetMessage> numbered(const QList<int>& numbers) const
    {
        // The result follows the order of `numbers`, not that of the scan, so callers may pair it
        // by index with a list of actions.
        QList<InboxResetMessage> found;
        for (int n : numbers)
            for (const InboxResetMessage& m : model->messages())
                if (m.rfcMessageID == GeneratedInbox::messageId(n))
                    found << m;
        // Catches a missing or doubled message, but lets the test go on with what was found.
        EXPECT_EQ(found.size(), numbers.size());
        return found;
    }
    bool applied()
    {
        model->applyPlan();
        // An apply that skips messages still ends in a receipt. One that ends in an error leaves
        // no receipt, and this returns false after the time limit.
        return QTest::qWaitFor([&] { return model->phase() == Phase::receipt; }, 30000);
    }
    // The inbox as the host itself lists it: Message-ID with read, flagged and junk state.
    QStringList hostInbox()
    {
        // Asks the host directly, so a wrong picture in the model cannot hide a wrong state in the
        // mailbox.
        QStringList rows;
        const auto listed = nlohmann::json::parse(
            host->control(QStringLiteral("Messages"), {GeneratedInbox::accountID, QStringLiteral("INBOX")}).toStdString());
        for (const auto& m : listed)
            rows << QStringLiteral("%1 read=%2 flagged=%3 junk=%4")
                        .arg(QString::fromStdString(m["messageId"].get<std::string>()))
                        .arg(m["read"].get<bool>())
                        .arg(m["flagged"].get<bool>())
                        .arg(m["junk"].get<bool>());
        // Sorted, so that two listings compare equal even if messages come back in another order
        // after being moved.
        rows.sort();
        return rows;
    }
    QList<InboxResetPendingIntent> journalOnDisk() const
    {
        // Loads the file afresh instead of asking the service, so the tests see what was really
        // written.
        return InboxResetJournal::load(journal(), FileSystem::real()).intents;
    }
    bool presentReady()
    {
        model->prepareForPresentation();
        // Waits for the check to end either way and then asks how it ended, so an unavailable
        // mailbox gives false without using up the 15 seconds.
        return QTest::qWaitFor([&] { return model->mailboxSelectionState() != Selection::checking; }, 15000) &&
               model->mailboxSelectionState() == Selection::ready;
    }

    GeneratedInbox inbox;
    DefaultsStore defaults;
    // Built from `defaults`, so it must stay declared after it.
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<InboxResetService> service;
    std::unique_ptr<InboxResetViewModel> model;
};

// Rebuilds the expected lane totals from the generator's flags and compares them with the model's.
// One remembered choice for sender 1 lets the same scan show its proposals too.
TEST_F(InboxResetViewModelEndToEnd, ScanSortsTheInboxAndProposesRememberedChoices)
{
    const InboxResetSenderKey bo{GeneratedInbox::accountID, QStringLiteral("bo.chen@example.org"),
                                 QStringLiteral("bo chen")};
    // Has to be in the store before the scan, since the scan is what turns remembered choices into
    // proposals.
    store.remember(InboxResetAction::archive, bo, QDateTime::currentDateTimeUtc());
    start();
    ASSERT_TRUE(presentReady()) << model->mailboxUnavailableReason().toStdString();
    EXPECT_EQ(model->phase(), Phase::start);
    const auto scope = *model->mailboxScope();
    EXPECT_EQ(scope.accountID, GeneratedInbox::accountID);

    model->startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::results; }, 15000))
        << model->errorMessage().value_or(QString()).toStdString();
    ASSERT_EQ(model->messages().size(), inboxSize);
    EXPECT_EQ(model->snapshot()->scopeTitle, scope.title);

    // Every generated message is over a month old and no subject is transactional.
    int senderCounts[6] = {};
    // Counts all messages of a sender, including flagged and junk ones, before any lane is
    // decided, because the rule below needs the final totals.
    for (int n = 0; n < inboxSize; ++n)
        ++senderCounts[senderOf(n)];
    qsizetype act = 0, review = 0, clear = 0, proposals = 0;
    for (int n = 0; n < inboxSize; ++n) {
        const bool read = GeneratedInbox::isRead(n), junk = GeneratedInbox::isJunk(n);
        // The order matters: a flagged message goes to act even when it is junk or read, while a
        // reply counts only if unread and not junk. Of the rest, junk, read mail and senders with
        // three or more messages go to clear; what remains goes to review.
        if (GeneratedInbox::isFlagged(n) || (!junk && !read && GeneratedInbox::isReply(n)))
            ++act;
        else if (junk || read || senderCounts[senderOf(n)] >= 3)
            ++clear;
        else
            ++review;
        // Adds 0 or 1. Numbers 1, 7, 13 and 19 are the ones below 24 with remainder 1, so there
        // can be at most four proposals.
        proposals += senderOf(n) == 1 && read && !junk && !GeneratedInbox::isFlagged(n);
    }
    EXPECT_EQ(model->count(InboxResetLane::act), act);
    EXPECT_EQ(model->count(InboxResetLane::review), review);
    EXPECT_EQ(model->count(InboxResetLane::clear), clear);
    // Without this, a generator that gave no matching message would let the proposal checks pass
    // on zero.
    ASSERT_GT(proposals, 0);
    EXPECT_EQ(model->automaticSelectionIDs().size(), proposals);
    EXPECT_EQ(model->planCounts().archive, proposals);
    // The scan writes one record of its own for the proposals, before anything is applied.
    ASSERT_EQ(activity->records().size(), 1);
    EXPECT_EQ(activity->records().first().affectedCount, proposals);
}

TEST_F(InboxResetViewModelEndToEnd, ADamagedJournalBlocksScanningUntilMovedAside)
{
    // Opening a QFile for writing does not create directories, and the service has not made this
    // one yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(journal()).path()));
    QFile damaged(journal());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not a journal");
    damaged.close();
    start();
    // presentReady() would not fit here, because the selection is expected to end as unavailable.
    model->prepareForPresentation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasDamagedRecoveryJournal(); }, 15000));
    // Asking for a scan must not get past the damaged journal: the selection is still unavailable
    // afterwards.
    model->startScan();
    EXPECT_EQ(model->mailboxSelectionState(), Selection::unavailable);

    model->quarantineDamagedRecoveryJournal();
    // No second prepareForPresentation() is needed; the model checks the mailbox again by itself
    // once the file is moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mailboxSelectionState() == Selection::ready; }, 15000))
        << model->errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(model->hasDamagedRecoveryJournal());
    // The damaged file is kept under a new name beside the journal, and there must be exactly one
    // such copy.
    const QStringList aside = QFileInfo(journal()).dir().entryList({QStringLiteral("inbox_reset_intents.damaged-*")});
    EXPECT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();

    model->startScan();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::results; }, 15000));
}

// Bo Chen wrote messages 1, 7, 13 and 19; all read, none flagged or junk.
const QList<int> boMessages{1, 7, 13, 19};

// Follows a choice through its whole life: archived as a group, kept, stored for the sender, and
// proposed when a message of that sender turns up again.
TEST_F(InboxResetViewModelEndToEnd, KeepingAGroupArchiveTeachesTheNextScan)
{
    start();
    ASSERT_TRUE(presentReady()) << model->mailboxUnavailableReason().toStdString();
    ASSERT_TRUE(scanned());
    const QList<InboxResetMessage> bo = numbered(boMessages);
    // All of the sender's messages are staged in one call, which is what makes this a choice about
    // the sender.
    model->setAction(InboxResetAction::archive, bo);
    ASSERT_TRUE(applied()) << model->errorMessage().value_or(QString()).toStdString();
    ASSERT_EQ(model->applyResult()->appliedCount(), bo.size());
    ASSERT_EQ(model->learnedChoicesAwaitingConfirmation().size(), 1);
    // Taken now because keeping clears the receipt. The item's current locator tells where message
    // 7 is after the move, which the host needs to bring it back.
    std::optional<InboxResetUndoItem> seven;
    for (const InboxResetUndoItem& item : model->activeUndoReceipt()->items)
        if (item.originalMessage.rfcMessageID == GeneratedInbox::messageId(7))
            seven = item;
    ASSERT_TRUE(seven);

    model->keepChanges();
    // The phase and the flag are both awaited, so the checks below do not run while the keeping is
    // still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::start && !model->isAcknowledgingReceipt(); },
                                15000));
    EXPECT_TRUE(journalOnDisk().isEmpty());
    const auto choices = store.allChoices(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].address, QStringLiteral("bo.chen@example.org"));
    EXPECT_EQ(choices[0].action, InboxResetAction::archive);

    // One of them back in the inbox: the next scan proposes the remembered choice for it.
    host->control(QStringLiteral("MoveMessage"), {seven->currentLocator.libraryID, QStringLiteral("INBOX")});
    // Keeping refreshes the mailbox selection, and the next scan has to wait for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mailboxSelectionState() == Selection::ready; }, 15000));
    ASSERT_TRUE(scanned());
    const QList<InboxResetMessage> back = numbered({7});
    ASSERT_EQ(back.size(), 1);
    // The other three messages of this sender are still archived, so the proposal covers message 7
    // and nothing else.
    EXPECT_EQ(model->automaticSelectionIDs(), InboxResetLocatorSet{back[0].id()});
    EXPECT_EQ(model->action(back[0]), InboxResetAction::archive);
}

TEST_F(InboxResetViewModelEndToEnd, UndoPutsEveryMessageBackWithItsState)
{
    start();
    ASSERT_TRUE(presentReady());
    // Taken before the scan and the apply, as the state the undo has to bring back.
    const QStringList before = hostInbox();
    ASSERT_TRUE(scanned());
    // 3 and 9 are unread, 10 is read and flagged.
    const QList<InboxResetMessage> chosen = numbered({3, 9, 10, 4, 7});
    // Paired by index with `chosen`: 3 is archived and marked read, 9 marked read, 10 junked, 4
    // trashed, 7 archived. Moves and flag changes are thus undone together.
    const InboxResetAction actions[] = {InboxResetAction::archiveAndMarkRead, InboxResetAction::markRead,
                                        InboxResetAction::junk, InboxResetAction::trash, InboxResetAction::archive};
    for (int i = 0; i < chosen.size(); ++i)
        model->setAction(actions[i], chosen[i]);
    ASSERT_TRUE(applied());
    ASSERT_EQ(model->applyResult()->appliedCount(), 5);
    // Shows that the apply really changed the inbox; otherwise the final comparison would prove
    // nothing.
    EXPECT_NE(hostInbox(), before);

    model->undo();
    // The phase was already receipt before the undo, so the undo result is asked for as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == Phase::receipt && model->hasUndoResult(); }, 30000));
    EXPECT_EQ(model->undoResult()->restoredCount(), 5);
    EXPECT_FALSE(model->hasUnresolvedReceipt());
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(journalOnDisk().isEmpty());
    // The rows hold the Message-ID and flags but no library ID, so a message may return under
    // another library ID and still match.
    EXPECT_EQ(hostInbox(), before);
    EXPECT_EQ(activity->records().first().status, QuorvaneActivityStatus::undone);
}

TEST_F(InboxResetViewModelEndToEnd, AMessageChangedSinceTheScanIsLeftAlone)
{
    start();
    ASSERT_TRUE(presentReady());
    ASSERT_TRUE(scanned());
    const QList<InboxResetMessage> chosen = numbered({4, 8});
    model->setAction(InboxResetAction::trash, chosen);

    // Message 4 gets another subject on disk; the restarted host indexes the file again.
    const QDir cur(inbox.root + QStringLiteral("/cur"));
    bool rewritten = false;
    for (const QString& name : cur.entryList(QDir::Files)) {
        QFile file(cur.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray raw = file.readAll();
        // The angle brackets make the match cover a whole ID, not the beginning or end of a longer
        // one.
        if (!raw.contains("<" + GeneratedInbox::messageId(4).toUtf8() + ">"))
            continue;
        // The Message-ID stays the same, so the message can still be found but no longer looks as
        // it did when scanned.
        raw.replace("Subject: Project note 4", "Subject: Something else entirely");
        // Emptied first, so that the new text replaces the old instead of following it.
        file.resize(0);
        file.write(raw);
        rewritten = true;
    }
    ASSERT_TRUE(rewritten);
    // Model and service live on with the old snapshot; just the host restarts, and the apply waits
    // until it has read the new subject.
    host->stop();
    host->start(host->startedArguments());
    host->waitUntilIndexed();

    ASSERT_TRUE(applied()) << model->errorMessage().value_or(QString()).toStdString();
    const auto& outcomes = model->applyResult()->outcomes;
    ASSERT_EQ(outcomes.size(), 2);
    // Outcomes follow the order of the plan, so index 0 is message 4 and index 1 is message 8.
    EXPECT_EQ(outcomes[0].status, InboxResetApplyStatus::skipped);
    // Compares the beginning only, which leaves room for further text after the translated reason.
    EXPECT_TRUE(outcomes[0].detail.value_or(QString()).startsWith(tr("inbox_reset.error.state_changed")))
        << outcomes[0].detail.value_or(QString()).toStdString();
    EXPECT_EQ(outcomes[1].status, InboxResetApplyStatus::applied);
    EXPECT_EQ(inbox.whereIs(4).first, QStringLiteral("INBOX"));
    EXPECT_EQ(inbox.whereIs(8).first, QStringLiteral("Trash"));
    // The skipped message leaves no journal entry, since nothing was done that could be undone.
    ASSERT_EQ(journalOnDisk().size(), 1);
    EXPECT_EQ(journalOnDisk()[0].decision.message.rfcMessageID, GeneratedInbox::messageId(8));
}

TEST_F(InboxResetViewModelEndToEnd, AStopAfterTheFirstReportEndsTheRestUntouched)
{
    start();
    ASSERT_TRUE(presentReady());
    ASSERT_TRUE(scanned());
    const QList<InboxResetMessage> ten = numbered({1, 2, 4, 5, 7, 8, 10, 11, 13, 14});
    model->setAction(InboxResetAction::archive, ten);
    // Asks for the stop from within the first progress report, while the apply is still running.
    // Later reports would ask again, which does no harm to the expected result.
    const auto stop = QObject::connect(model.get(), &InboxResetViewModel::operationCompletedChanged, model.get(),
                                       [&] { model->stopAfterCurrentOperation(); });
    ASSERT_TRUE(applied());
    QObject::disconnect(stop);

    const QString stopped = tr("inbox_reset.error.stopped_by_user");
    QSet<QString> reached;
    qsizetype skipped = 0;
    // Outcomes come in plan order. Once one is skipped, an applied one may not follow, which the
    // check on `skipped` enforces.
    for (const InboxResetApplyOutcome& o : model->applyResult()->outcomes) {
        if (o.status == InboxResetApplyStatus::skipped) {
            EXPECT_EQ(o.detail, stopped);
            ++skipped;
        } else {
            EXPECT_EQ(o.status, InboxResetApplyStatus::applied);
            EXPECT_EQ(skipped, 0) << "only the rest is stopped";
            reached.insert(o.messageID.rfcMessageID);
        }
    }
    // Where exactly the stop takes hold is left open: at least one message is done and at least
    // one is not.
    EXPECT_GE(reached.size(), 1);
    EXPECT_GE(skipped, 1);
    QSet<QString> journalled;
    for (const InboxResetPendingIntent& intent : journalOnDisk())
        journalled.insert(intent.decision.message.rfcMessageID);
    // The journal must name exactly the messages that were moved, so that an undo neither misses
    // one nor touches the rest.
    EXPECT_EQ(journalled, reached);
    EXPECT_EQ(activity->records().first().status, QuorvaneActivityStatus::partiallySucceeded);
}

} // namespace
