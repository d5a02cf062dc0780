#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/Localization.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetViewModel.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>

using namespace quorvane;
using namespace quorvane::test;
using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

namespace {

const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);

// One answer of the fake service, held until the test releases it.
template <typename T>
struct Reply {
    std::optional<T> value;
    std::exception_ptr error;
    QTimer gate;
    bool answered = false;

    Reply() { gate.setSingleShot(true); }
    void succeed(T v)
    {
        value = std::move(v);
        open();
    }
    void fail(std::exception_ptr e)
    {
        error = std::move(e);
        open();
    }
    void open()
    {
        answered = true;
        gate.start(0);
    }
    QCoro::Task<T> wait(std::shared_ptr<Reply> keep)
    {
        co_await qCoro(&keep->gate, &QTimer::timeout);
        if (keep->error)
            std::rethrow_exception(keep->error);
        co_return *keep->value;
    }
};

template <typename T>
using Replies = QList<std::shared_ptr<Reply<T>>>;

struct FakeService {
    // The journal check answers at once.
    bool journalSafe = true;
    std::optional<InboxResetUndoReceipt> pending;
    Replies<InboxResetMailboxScope> scopes;
    Replies<InboxResetSnapshot> scans;
    QList<std::pair<qint64, std::optional<InboxResetMailboxScope>>> scanArguments;
    Replies<QString> quarantines;
    std::optional<QString> journalFile;
    int journalQuestions = 0;

    InboxResetViewModelService bind()
    {
        InboxResetViewModelService s;
        s.journalLoadedSafely = [this]() -> QCoro::Task<bool> {
            ++journalQuestions;
            co_return journalSafe;
        };
        // Copies: a member named in co_return would be moved from.
        s.pendingRecoveryReceipt = [this]() -> QCoro::Task<std::optional<InboxResetUndoReceipt>> {
            co_return std::optional<InboxResetUndoReceipt>(pending);
        };
        s.currentMailboxScope = [this](CancellationToken) {
            auto r = std::make_shared<Reply<InboxResetMailboxScope>>();
            scopes.append(r);
            return r->wait(r);
        };
        s.scanCurrentView = [this](qint64 limit, std::optional<InboxResetMailboxScope> scope, CancellationToken) {
            scanArguments.append({limit, scope});
            auto r = std::make_shared<Reply<InboxResetSnapshot>>();
            scans.append(r);
            return r->wait(r);
        };
        s.quarantineUnsafeRecoveryJournal = [this](QDateTime) {
            auto r = std::make_shared<Reply<QString>>();
            quarantines.append(r);
            return r->wait(r);
        };
        s.damagedJournalLocation = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(journalFile);
        };
        return s;
    }
};

InboxResetMailboxScope inbox() { return {QStringLiteral("Inbox — Work"), 1, QStringLiteral("ACC"), QStringLiteral("INBOX")}; }

InboxResetMessage mail(qint64 id, const QString& who, bool read = true, int days = 40)
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("ACC");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = id;
    m.rfcMessageID = QStringLiteral("m%1@x").arg(id);
    m.sender = who;
    m.senderAddress = who + QStringLiteral("@shop.example");
    m.subject = QStringLiteral("Hello");
    m.dateSent = now.addDays(-days);
    m.isRead = read;
    return m;
}

InboxResetSnapshot snapshotOf(QList<InboxResetMessage> messages)
{
    return {QUuid::createUuid(), now, inbox().title, std::move(messages), false, 0};
}

InboxResetUndoReceipt receipt()
{
    InboxResetUndoItem item;
    item.originalMessage = mail(1, QStringLiteral("a"));
    item.currentLocator = item.originalMessage.id();
    item.action = InboxResetAction::archive;
    return {QUuid::createUuid(), now, {item}};
}

template <typename Condition>
bool settle(Condition condition)
{
    for (int i = 0; i < 200 && !condition(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

class ViewModelTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        makeModel();
    }
    void makeModel()
    {
        InboxResetViewModel::Options options;
        options.clock = &clock;
        options.activity = activity.get();
        options.correspondents = [this](int limit) {
            askedLimit = limit;
            return correspondents;
        };
        options.zone = QTimeZone::utc();
        model = std::make_unique<InboxResetViewModel>(fake.bind(), store,
                                                      [this](const QString& path) { revealed.append(path); }, options);
    }
    // Present with an empty journal and answer the scope question: the selection is ready.
    void presentReady()
    {
        model->prepareForPresentation();
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    }
    void scanTo(const QList<InboxResetMessage>& messages)
    {
        model->startScan();
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
        fake.scans.back()->succeed(snapshotOf(messages));
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::results || model->phase() == Phase::empty; }));
    }
    // The names of the members announced, in order.
    QStringList recordPublications()
    {
        auto names = std::make_shared<QStringList>();
        const std::pair<void (InboxResetViewModel::*)(), const char*> signals[] = {
            {&InboxResetViewModel::phaseChanged, "phase"},
            {&InboxResetViewModel::snapshotChanged, "snapshot"},
            {&InboxResetViewModel::actionsChanged, "actions"},
            {&InboxResetViewModel::reviewedKeepIDsChanged, "reviewedKeepIDs"},
            {&InboxResetViewModel::automaticSelectionIDsChanged, "automaticSelectionIDs"},
            {&InboxResetViewModel::applyResultChanged, "applyResult"},
            {&InboxResetViewModel::undoResultChanged, "undoResult"},
            {&InboxResetViewModel::recoveryReceiptChanged, "recoveryReceipt"},
            {&InboxResetViewModel::isRecoveryFlowChanged, "isRecoveryFlow"},
            {&InboxResetViewModel::isCheckingRecoveryChanged, "isCheckingRecovery"},
            {&InboxResetViewModel::hasUnresolvedReceiptChanged, "hasUnresolvedReceipt"},
            {&InboxResetViewModel::hasDamagedRecoveryJournalChanged, "hasDamagedRecoveryJournal"},
            {&InboxResetViewModel::isReviewingPlanChanged, "isReviewingPlan"},
            {&InboxResetViewModel::errorMessageChanged, "errorMessage"},
            {&InboxResetViewModel::mailboxSelectionChanged, "mailboxSelection"},
            {&InboxResetViewModel::isStopRequestedChanged, "isStopRequested"},
        };
        for (const auto& [signal, name] : signals) {
            const QString text = QString::fromLatin1(name);
            QObject::connect(model.get(), signal, model.get(), [names, text] { names->append(text); });
        }
        m_publications = names;
        return {};
    }
    QStringList publications() const { return *m_publications; }

    FakeClock clock{now};
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store{defaults};
    std::unique_ptr<ActivityHistoryStore> activity;
    FakeService fake;
    QStringList correspondents;
    int askedLimit = 0;
    QStringList revealed;
    std::unique_ptr<InboxResetViewModel> model;
    std::shared_ptr<QStringList> m_publications;
};

} // namespace

TEST_F(ViewModelTest, AFreshModelHasAskedNothing)
{
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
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
    model->setAction(InboxResetAction::trash, model->messages().first());
    fake.pending = receipt();
    recordPublications();
    model->prepareForPresentation();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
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
    EXPECT_EQ(fake.journalQuestions, questions);
    EXPECT_EQ(model->phase(), Phase::receipt);
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.error.pending_recovery"));
}

TEST_F(ViewModelTest, ScanChecksTheJournalThenScansTheShownScope)
{
    correspondents = {QStringLiteral(" Boss@Shop.example")};
    presentReady();
    const int questions = fake.journalQuestions;
    scanTo({mail(1, QStringLiteral("a"), false, 2), mail(2, QStringLiteral("boss")), mail(3, QStringLiteral("c"))});
    EXPECT_EQ(fake.journalQuestions, questions + 1);
    ASSERT_EQ(fake.scanArguments.size(), 1);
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
    fake.pending = receipt();
    model->startScan();
    ASSERT_TRUE(settle([&] { return model->phase() == Phase::receipt; }));
    EXPECT_TRUE(fake.scans.isEmpty());
}

TEST_F(ViewModelTest, ScanWithoutAReadySelectionOnlyRefreshes)
{
    model->startScan(); // checking
    EXPECT_EQ(fake.scopes.size(), 1);
    fake.scopes.back()->fail(std::make_exception_ptr(
        InboxResetServiceError(InboxResetServiceError::Kind::noSelectedMailbox)));
    ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::unavailable; }));
    EXPECT_EQ(model->mailboxUnavailableReason(), tr("inbox_reset.error.no_selected_mailbox"));
    model->startScan(); // unavailable
    EXPECT_EQ(fake.scopes.size(), 2);
    EXPECT_EQ(fake.journalQuestions, 0);
    EXPECT_TRUE(fake.scans.isEmpty());
}

TEST_F(ViewModelTest, CancellingAScanDropsItsLateAnswer)
{
    presentReady();
    for (const bool failLate : {false, true}) {
        model->startScan();
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::scanning; }));
        const auto running = fake.scans.back();
        model->cancelScan();
        EXPECT_EQ(model->phase(), Phase::start);
        EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
        if (failLate)
            running->fail(std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::scanFailed)));
        else
            running->succeed(snapshotOf({mail(1, QStringLiteral("a"))}));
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
    ASSERT_TRUE(settle([&] { return first->answered && !first->gate.isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_FALSE(model->hasSnapshot());
}

TEST_F(ViewModelTest, AScanFailureShowsItsTextAndRefreshes)
{
    presentReady();
    model->startScan();
    ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
    fake.scans.back()->fail(std::make_exception_ptr(InboxResetServiceError(InboxResetServiceError::Kind::scopeChanged)));
    ASSERT_TRUE(settle([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(model->phase(), Phase::start);
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.error.scope_changed"));
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
}

TEST_F(ViewModelTest, ADamagedJournalBlocksScanningUntilItIsMovedAside)
{
    fake.journalSafe = false;
    recordPublications();
    model->prepareForPresentation();
    ASSERT_TRUE(settle([&] { return model->hasDamagedRecoveryJournal(); }));
    const QString corrupt = tr("inbox_reset.error.recovery_journal_corrupt");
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
    fake.quarantines.back()->fail(std::make_exception_ptr(std::runtime_error("move failed")));
    ASSERT_TRUE(settle([&] { return !model->isCheckingRecovery(); }));
    EXPECT_TRUE(model->hasDamagedRecoveryJournal());
    EXPECT_EQ(model->errorMessage(), tr("inbox_reset.recovery_damaged.quarantine_failed"));

    model->quarantineDamagedRecoveryJournal();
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
    model->stopAfterCurrentOperation();
    EXPECT_FALSE(model->isStopRequested());
    EXPECT_EQ(stop.count(), 0);
}

TEST_F(ViewModelTest, ResetClearsTheWorkflowButKeepsWhatOutlivesIt)
{
    store.remember(InboxResetAction::archive, InboxResetViewModel::senderKey(mail(1, QStringLiteral("a"))), now);
    correspondents = {QStringLiteral("boss@shop.example")};
    presentReady();
    scanTo({mail(1, QStringLiteral("a"))});
    ASSERT_TRUE(model->lastAutomaticProposalFingerprint());
    model->setReviewingPlan(true);
    recordPublications();
    model->reset();
    EXPECT_EQ(publications(), (QStringList{"phase", "snapshot", "actions", "automaticSelectionIDs", "isReviewingPlan",
                                           "mailboxSelection"}));
    EXPECT_EQ(model->mailboxSelectionState(), Selection::checking);
    EXPECT_TRUE(model->pendingSenderChoices().isEmpty());
    EXPECT_EQ(model->protectedCorrespondents(), QSet<QString>{QStringLiteral("boss@shop.example")});
    EXPECT_TRUE(model->lastAutomaticProposalFingerprint());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(ViewModelTest, StagingIsIgnoredOutsideResultsAndApplyNeedsADecision)
{
    const auto m = mail(1, QStringLiteral("a"));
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
    EXPECT_FALSE(model->canApplyPlan());
}

TEST_F(ViewModelTest, ProposalsAreAnnouncedOnceAsASuggestionRecord)
{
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
    scanTo({mail(2, QStringLiteral("a")), mail(1, QStringLiteral("a")), mail(3, QStringLiteral("b"))});
    EXPECT_EQ(activity->records().size(), 1) << "the same proposals after a reset";

    activity->prepareForFactoryReset();
    presentReady();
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
    model.reset();
    running->succeed(snapshotOf({mail(1, QStringLiteral("a"))}));
    EXPECT_TRUE(settle([&] { return !running->gate.isActive(); }));
    QCoreApplication::processEvents();
}
