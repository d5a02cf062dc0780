/*
 * Lets a test play the service by hand. FakeService::bind() hands the view model functions that
 * note their arguments, append a Reply and wait on it; the test finds the newest Reply at the back
 * of its list and calls succeed() or fail(). The answer arrives through the event loop, so tests
 * follow it with settle(). ViewModelTest ties the fake, a fixed clock, the choice store and the
 * activity history to one model, and its helpers bring that model to a ready selection or a
 * finished scan.
 */
#pragma once

// The view model over a controllable fake service: each service call waits until the test
// answers it, so every state in between can be looked at.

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

namespace quorvane::test {

using Phase = InboxResetViewModel::Phase;
using Selection = InboxResetViewModel::MailboxSelection;

// Shared by the fake clock and the message dates, so ages do not depend on the day of the run: 40
// days before it is 21 May 2026.
inline const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);

// One answer of the fake service, held until the test releases it.
template <typename T>
struct Reply {
    // Empty until succeed(). wait() reads it only when there is no error, so one of the two must
    // be set before the gate opens.
    std::optional<T> value;
    std::exception_ptr error;
    // Serves as a signal that can be fired once, not as a delay.
    QTimer gate;
    bool answered = false;

    // Without single shot, a timer of zero milliseconds would fire again on each pass of the event
    // loop.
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
        // Zero milliseconds means the next pass of the event loop, so the waiting code does not
        // resume inside succeed() or fail() but after the test has returned to the loop.
        gate.start(0);
    }
    // Takes a shared pointer to its own Reply. The coroutine frame holds it, so timer and value
    // outlive the list they were in when a test replaces the fake during a wait.
    QCoro::Task<T> wait(std::shared_ptr<Reply> keep)
    {
        // A QCoro task runs at once up to its first wait, so it is already listening when the fake
        // returns the task and before the test can answer.
        co_await qCoro(&keep->gate, &QTimer::timeout);
        if (keep->error)
            std::rethrow_exception(keep->error);
        co_return *keep->value;
    }
};

// Shared because both the list and the waiting coroutine hold a Reply, and either may go first.
// New calls are appended, so back() is the latest.
template <typename T>
using Replies = QList<std::shared_ptr<Reply<T>>>;

// Plays the service. For scans, applies, verifications, undos, acknowledgements and opens, the
// argument list and the list of replies grow together, so the same index in both means the same
// call.
struct FakeService {
    // The journal check answers at once.
    bool journalSafe = true;
    // When set, the journal check waits for the test as well.
    bool holdJournalCheck = false;
    // Filled only while holdJournalCheck is set; otherwise the check returns journalSafe and
    // leaves no Reply.
    Replies<bool> journalChecks;
    // Stands for the journal's contents. Tests set it before answering a call, because the model
    // asks for it again after the operation.
    std::optional<InboxResetUndoReceipt> pending;
    Replies<InboxResetMailboxScope> scopes;
    Replies<InboxResetSnapshot> scans;
    QList<std::pair<qint64, std::optional<InboxResetMailboxScope>>> scanArguments;
    Replies<QString> quarantines;
    std::optional<QString> journalFile;
    // Counts held and immediate checks alike.
    int journalQuestions = 0;

    // Keeps the progress function so that a test can report as the service would, and the token so
    // that it can see a cancellation arrive.
    struct ApplyCall {
        QList<InboxResetDecision> decisions;
        InboxResetProgress progress;
        CancellationToken token;
    };
    // Used for verifying and undoing, which both take a receipt.
    struct ReceiptCall {
        InboxResetUndoReceipt receipt;
        InboxResetProgress progress;
        CancellationToken token;
    };
    QList<ApplyCall> applyCalls;
    Replies<InboxResetApplyResult> applies;
    QList<ReceiptCall> verifyCalls;
    Replies<InboxResetVerificationResult> verifications;
    QList<ReceiptCall> undoCalls;
    Replies<InboxResetUndoResult> undos;
    QList<InboxResetUndoReceipt> acknowledged;
    // The bound function returns nothing, but a Reply needs a value type, so a bool stands in and
    // done() drops it.
    Replies<bool> acknowledgements;
    QList<InboxResetMessage> opened;
    Replies<bool> opens;

    // Turns a bool reply into a task without a value. An error thrown by the wait still passes
    // through.
    static QCoro::Task<void> done(QCoro::Task<bool> waiting) { co_await std::move(waiting); }

    // The functions capture `this`, so the fake must stay at its address while they can be called.
    // Assigning a new FakeService to the same member keeps them valid and clears the lists.
    InboxResetViewModelService bind()
    {
        InboxResetViewModelService s;
        s.journalLoadedSafely = [this]() -> QCoro::Task<bool> {
            // Counted before any wait, so a test sees the question even while the answer is held
            // back.
            ++journalQuestions;
            if (holdJournalCheck) {
                auto r = std::make_shared<Reply<bool>>();
                journalChecks.append(r);
                auto waiting = r->wait(r);
                const bool safe = co_await std::move(waiting);
                co_return safe;
            }
            co_return journalSafe;
        };
        // Copies: a member named in co_return would be moved from.
        s.pendingRecoveryReceipt = [this]() -> QCoro::Task<std::optional<InboxResetUndoReceipt>> {
            co_return std::optional<InboxResetUndoReceipt>(pending);
        };
        // Not a coroutine itself: it appends the Reply and passes on the waiting task, so the call
        // is visible in the list as soon as the model has made it.
        s.currentMailboxScope = [this](CancellationToken) {
            auto r = std::make_shared<Reply<InboxResetMailboxScope>>();
            scopes.append(r);
            return r->wait(r);
        };
        s.scanCurrentView = [this](qint64 limit, std::optional<InboxResetMailboxScope> scope, CancellationToken) {
            // The scope is noted together with the limit, so a test can check which mailbox the
            // scan was asked for.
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
        s.apply = [this](QList<InboxResetDecision> decisions, InboxResetProgress progress, CancellationToken token) {
            // Noted before the Reply is made, so a test that sees the Reply also finds its
            // arguments.
            applyCalls.append({std::move(decisions), std::move(progress), std::move(token)});
            auto r = std::make_shared<Reply<InboxResetApplyResult>>();
            applies.append(r);
            return r->wait(r);
        };
        s.verifyRecovery = [this](InboxResetUndoReceipt receipt, InboxResetProgress progress, CancellationToken token) {
            verifyCalls.append({std::move(receipt), std::move(progress), std::move(token)});
            auto r = std::make_shared<Reply<InboxResetVerificationResult>>();
            verifications.append(r);
            return r->wait(r);
        };
        s.undo = [this](InboxResetUndoReceipt receipt, InboxResetProgress progress, CancellationToken token) {
            undoCalls.append({std::move(receipt), std::move(progress), std::move(token)});
            auto r = std::make_shared<Reply<InboxResetUndoResult>>();
            undos.append(r);
            return r->wait(r);
        };
        s.acknowledgeAppliedReceipt = [this](InboxResetUndoReceipt receipt) {
            acknowledged.append(std::move(receipt));
            auto r = std::make_shared<Reply<bool>>();
            acknowledgements.append(r);
            return done(r->wait(r));
        };
        s.openInMail = [this](InboxResetMessage message) {
            opened.append(std::move(message));
            auto r = std::make_shared<Reply<bool>>();
            opens.append(r);
            return done(r->wait(r));
        };
        return s;
    }
};

// Account and mailbox match those mail() fills in, so the generated messages belong to the scope
// on offer.
inline InboxResetMailboxScope inbox() { return {QStringLiteral("Inbox — Work"), 1, QStringLiteral("ACC"), QStringLiteral("INBOX")}; }

inline InboxResetMessage mail(qint64 id, const QString& who, bool read = true, int days = 40)
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("ACC");
    m.accountName = QStringLiteral("Work");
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

// Gets a fresh ID on each call, so two snapshots of the same messages are still told apart.
inline InboxResetSnapshot snapshotOf(QList<InboxResetMessage> messages)
{
    return {QUuid::createUuid(), now, inbox().title, std::move(messages), false, 0};
}

// The locator is the original one, as if the message had not moved.
inline InboxResetUndoReceipt receipt()
{
    InboxResetUndoItem item;
    item.originalMessage = mail(1, QStringLiteral("a"));
    item.currentLocator = item.originalMessage.id();
    item.action = InboxResetAction::archive;
    return {QUuid::createUuid(), now, {item}};
}

// Runs the event loop until the condition holds, for at most 200 passes. A pass with nothing to do
// returns at once, so the limit counts passes rather than time; that is enough for replies, whose
// gates open on the next pass.
template <typename Condition>
bool settle(Condition condition)
{
    for (int i = 0; i < 200 && !condition(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, since the last pass may have been the one that fulfilled it.
    return condition();
}

// Owns all that the model points to. The model is declared after clock, store, history and fake,
// so it is destroyed before them.
class ViewModelTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Needed before expected and actual texts are compared, as both come from the
        // translations.
        installTranslations();
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        makeModel();
    }
    // Apart from SetUp so that a test can build another model over the same members after changing
    // or replacing them.
    void makeModel()
    {
        InboxResetViewModel::Options options;
        options.clock = &clock;
        options.activity = activity.get();
        // Reads the member when called, so a test may fill `correspondents` after the model
        // exists. The limit asked for is kept for checking.
        options.correspondents = [this](int limit) {
            askedLimit = limit;
            return correspondents;
        };
        // Same zone as `now`, so day boundaries do not move with the zone of the machine.
        options.zone = QTimeZone::utc();
        model = std::make_unique<InboxResetViewModel>(fake.bind(), store,
                                                      [this](const QString& path) { revealed.append(path); }, options);
    }
    // Present with an empty journal and answer the scope question: the selection is ready.
    void presentReady()
    {
        model->prepareForPresentation();
        ASSERT_TRUE(settle([&] { return !fake.scopes.isEmpty(); }));
        // Without this answer the selection would go on checking.
        fake.scopes.back()->succeed(inbox());
        ASSERT_TRUE(settle([&] { return model->mailboxSelectionState() == Selection::ready; }));
    }
    void scanTo(const QList<InboxResetMessage>& messages)
    {
        model->startScan();
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
        fake.scans.back()->succeed(snapshotOf(messages));
        // Takes empty as well, so the helper also serves a scan that finds nothing.
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::results || model->phase() == Phase::empty; }));
    }
    // The names of the members announced, in order.
    QStringList recordPublications()
    {
        // A new list on each call. Earlier connections stay and go on filling their own lists,
        // while publications() shows the newest, so a test can begin a fresh recording midway.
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
            {&InboxResetViewModel::isAcknowledgingReceiptChanged, "isAcknowledgingReceipt"},
            {&InboxResetViewModel::openingMessageIDChanged, "openingMessageID"},
            {&InboxResetViewModel::operationCompletedChanged, "operationCompleted"},
            {&InboxResetViewModel::operationTotalChanged, "operationTotal"},
        };
        for (const auto& [signal, name] : signals) {
            const QString text = QString::fromLatin1(name);
            // The model is the context object, so the connections end with it. Names are added as
            // the signals are emitted, which is what makes the order testable.
            QObject::connect(model.get(), signal, model.get(), [names, text] { names->append(text); });
        }
        m_publications = names;
        // The names are read through publications(); nothing has been announced yet at this point.
        return {};
    }
    // Needs an earlier recordPublications(), since the pointer is null until then.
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

} // namespace quorvane::test
