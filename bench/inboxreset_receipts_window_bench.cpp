// The Inbox Reset window with a full plan: 150 scanned messages, every one staged. Measures the
// main thread from opening the plan review to its first frame, from apply to the receipt's
// first frame (150 confirmed rows), and from undo to the undo receipt's; each as the time to
// the frame and the longest stall on the way. The service answers at once, so what is measured
// is the screens' own work. Target: every own stall within one frame.

#include "MainThreadStalls.h"
#include "foundation/Localization.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetWindowController.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <stdexcept>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using Phase = InboxResetViewModel::Phase;
// A real window and view model run over a service made of plain lambdas, so no mail host or
// journal takes part. Each pass scans, stages the whole plan, then measures three steps in a fixed
// order: plan review, receipt and undo receipt. Each step needs the state the one before it left
// behind. measure() collects the worst time and stalls in one Step per screen, and a reset at the
// end brings the model back for the next pass.
const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);
constexpr int scanned = 150;

// Sixty senders over 150 messages, with ages from 0 to 69 days and every fourth message unread.
QList<InboxResetMessage> inbox()
{
    QList<InboxResetMessage> messages;
    for (int i = 0; i < scanned; ++i) {
        InboxResetMessage m;
        m.accountID = QStringLiteral("ACC");
        m.accountName = QStringLiteral("Work");
        m.mailboxName = QStringLiteral("INBOX");
        m.libraryID = i + 1;
        m.rfcMessageID = QStringLiteral("<m%1@example.org>").arg(i);
        m.senderAddress = QStringLiteral("person%1@example.org").arg(i % 60);
        m.sender = QStringLiteral("Person %1 <%2>").arg(i % 60).arg(m.senderAddress);
        m.subject = QStringLiteral("About the plan for the quarter, part %1").arg(i);
        m.dateSent = now.addDays(-(i % 70));
        m.isRead = i % 4 != 0;
        messages.append(m);
    }
    return messages;
}

// A service that answers every call at once: applies and undoes every decision.
InboxResetViewModelService immediateService()
{
    // The lambdas are coroutines that never suspend, so each result is ready as soon as the call
    // returns. They capture nothing, so no coroutine depends on its lambda still being there.
    InboxResetViewModelService s;
    s.journalLoadedSafely = []() -> QCoro::Task<bool> { co_return true; };
    // With a journal that loaded and no receipt pending, the model is told that there is nothing
    // to recover.
    s.pendingRecoveryReceipt = []() -> QCoro::Task<std::optional<InboxResetUndoReceipt>> { co_return std::nullopt; };
    s.currentMailboxScope = [](CancellationToken) -> QCoro::Task<InboxResetMailboxScope> {
        co_return InboxResetMailboxScope{QStringLiteral("Inbox — Work"), 1, QStringLiteral("ACC"), QStringLiteral("INBOX")};
    };
    // Ignores the limit and the scope and returns the full 150, under a new snapshot ID for each
    // scan.
    s.scanCurrentView = [](qint64, std::optional<InboxResetMailboxScope>, CancellationToken) -> QCoro::Task<InboxResetSnapshot> {
        co_return InboxResetSnapshot{QUuid::createUuid(), now, QStringLiteral("Inbox — Work"), inbox(), false, 0};
    };
    s.quarantineUnsafeRecoveryJournal = [](QDateTime) -> QCoro::Task<QString> { co_return QString(); };
    s.damagedJournalLocation = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    s.apply = [](QList<InboxResetDecision> decisions, InboxResetProgress, CancellationToken) -> QCoro::Task<InboxResetApplyResult> {
        InboxResetApplyResult result;
        InboxResetUndoReceipt receipt{QUuid::createUuid(), now, {}};
        // Builds one outcome and one undo item per decision, in the same order, so the receipt has
        // as many rows as the plan. The current locator is the original with the mailbox set to
        // Archive, whatever the action was.
        for (const InboxResetDecision& d : decisions) {
            result.outcomes.append({d.message.id(), d.action, InboxResetApplyStatus::applied, std::nullopt});
            InboxResetUndoItem item;
            item.originalMessage = d.message;
            item.currentLocator = d.message.id();
            item.currentLocator.mailboxName = QStringLiteral("Archive");
            item.action = d.action;
            receipt.items.append(item);
        }
        result.receipt = receipt;
        co_return result;
    };
    s.verifyRecovery = [](InboxResetUndoReceipt receipt, InboxResetProgress, CancellationToken) -> QCoro::Task<InboxResetVerificationResult> {
        co_return InboxResetVerificationResult{receipt, 0, 0};
    };
    s.undo = [](InboxResetUndoReceipt receipt, InboxResetProgress, CancellationToken) -> QCoro::Task<InboxResetUndoResult> {
        InboxResetUndoResult result;
        // Reports each item of the receipt it is given as restored, so the restored count equals
        // the receipt's size.
        for (const InboxResetUndoItem& item : receipt.items)
            result.outcomes.append({item, InboxResetUndoStatus::restored, std::nullopt});
        co_return result;
    };
    s.acknowledgeAppliedReceipt = [](InboxResetUndoReceipt) -> QCoro::Task<void> { co_return; };
    s.openInMail = [](InboxResetMessage) -> QCoro::Task<void> { co_return; };
    return s;
}

// The worst values for one screen over all passes.
struct Step {
    double ms = 0;
    LongestStalls stalls;
};

// Runs `act`, then the event loop until `done` holds and the window swapped a frame after it.
void measure(QQuickWindow& window, Step& step, const std::function<void()>& act, const std::function<bool()>& done)
{
    bool framed = false;
    // The condition is asked when a frame is swapped, not when the model changes. Reaching the
    // state is therefore not enough to end the step: a frame must follow.
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { framed = done(); });
    // Probe and clock both start before act(), so work done inside the call itself counts as well.
    MainThreadProbe probe;
    QElapsedTimer timer;
    timer.start();
    act();
    if (!runEventLoopUntil([&] { return framed; }, std::chrono::seconds(10)))
        throw std::runtime_error("no frame");
    // Keeps the slowest pass, not the mean: 12, 9 and 15 ms leave 15.
    step.ms = std::max(step.ms, double(timer.nsecsElapsed()) / 1e6);
    step.stalls.add(probe);
    if (qEnvironmentVariableIsSet("QUORVANE_BENCH_VERBOSE"))
        fprintf(stderr, "step %.1f ms, own stall %lld ms\n", double(timer.nsecsElapsed()) / 1e6, qint64(probe.longestOwnStall().count()));
    QObject::disconnect(connection);
}

void BM_PlanReviewReceiptAndUndoReceipt(benchmark::State& state)
{
    installTranslations();
    QTemporaryDir dir;
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store(defaults);
    ActivityHistoryStore activity(dir.filePath(QStringLiteral("activity.json")));
    InboxResetViewModel::Options options;
    options.activity = &activity;
    // An empty list, so the model gets no known correspondents.
    options.correspondents = [](int) { return QStringList(); };
    auto model = std::make_unique<InboxResetViewModel>(immediateService(), store, [](const QString&) {}, options);
    InboxResetWindowController::Environment env;
    // No host runs here, so there is nothing to watch.
    env.watchMailHost = false;
    InboxResetWindowController controller(std::move(model), env);
    // The model has moved into the controller and the local pointer is empty, so it is reached
    // through the controller from here on.
    InboxResetViewModel& vm = controller.viewModel();
    QQuickView& window = *controller.window();
    controller.prepareForShowing();
    // The window must be on screen, as measure() waits for its swapped frames.
    window.show();
    runEventLoopUntil([&] { return vm.mailboxSelectionState() == InboxResetViewModel::MailboxSelection::ready; },
                      std::chrono::seconds(5));

    Step review, receipt, undone;
    for (auto _ : state) {
        vm.startScan();
        if (!runEventLoopUntil([&] { return vm.phase() == Phase::results; }, std::chrono::seconds(5)))
            throw std::runtime_error("no results");
        const QList<InboxResetMessage> messages = vm.messages();
        // The first 100 messages are archived and the last 50 go to the trash, so all 150 are
        // staged and the counts checked below must both be 150.
        vm.setAction(InboxResetAction::archive, messages.mid(0, 100));
        vm.setAction(InboxResetAction::trash, messages.mid(100));
        // Lets the work that staging has queued run first, so that it does not count towards
        // opening the review.
        runEventLoopFor(std::chrono::milliseconds(50));
        measure(window, review, [&] { vm.setReviewingPlan(true); }, [&] { return vm.isReviewingPlan(); });
        // Both receipts use the same phase, and the undo result tells them apart. Here it must
        // still be absent, while the undo step below waits for it to appear.
        measure(window, receipt, [&] { vm.applyPlan(); },
                [&] { return vm.phase() == Phase::receipt && vm.hasApplyResult() && !vm.hasUndoResult(); });
        if (vm.applyResult()->appliedCount() != scanned)
            throw std::runtime_error("not every decision applied");
        measure(window, undone, [&] { vm.undo(); }, [&] { return vm.phase() == Phase::receipt && vm.hasUndoResult(); });
        if (vm.undoResult()->restoredCount() != scanned)
            throw std::runtime_error("not every message restored");
        // Takes the model back to where the first pass began and waits for the mailbox choice to
        // be ready, as before the loop.
        vm.reset();
        vm.prepareForPresentation();
        runEventLoopUntil([&] { return vm.mailboxSelectionState() == InboxResetViewModel::MailboxSelection::ready; },
                          std::chrono::seconds(5));
    }
    state.counters["review_frame_ms"] = review.ms;
    state.counters["receipt_frame_ms"] = receipt.ms;
    state.counters["undo_frame_ms"] = undone.ms;
    LongestStalls all;
    // The two maxima are taken separately and may come from different screens. Own stalls of 7, 12
    // and 9 ms report 12.
    all.any = std::max({review.stalls.any, receipt.stalls.any, undone.stalls.any});
    all.own = std::max({review.stalls.own, receipt.stalls.own, undone.stalls.own});
    all.reportAgainstOneFrame(state);
    window.hide();
}
BENCHMARK(BM_PlanReviewReceiptAndUndoReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleMainThread(benchmark::State& state)
{
    // Runs the same kind of probe with no window at work, which shows how much stall the machine
    // adds by itself.
    idleMainThreadFor(state, std::chrono::milliseconds(300));
}
BENCHMARK(BM_IdleMainThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
