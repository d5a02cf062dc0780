// The panel model's main-thread work: the gate for the seven action pills and the footer
// (asked on every render, so it must never reach the keyring or the bus), and a generation
// start, a selection change and a panel close while the mail program takes 2 s to open and
// to close a reply window.
#include <benchmark/benchmark.h>

#include "MainThreadStalls.h"
#include "PanelBenchSupport.h"
#include "drafting/PanelViewModel.h"
#include "drafting/ProviderKeyPresence.h"
#include "providers/AIProvider.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "records/ActivityHistoryStore.h"

#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>

#include <time.h>
#include <thread>

using namespace quorvane;
using quorvane::bench::Sandbox;
using namespace std::chrono_literals;

namespace {

// Runs panel models against a mail program, a provider and a keyring simulated in memory, and
// measures what their work costs the main thread. BenchWorld holds the shared state (selection,
// call counters, script time) and wires the model's hooks to it. A benchmark moves the selection,
// asks the model to act, runs the event loop until the expected state appears and then checks the
// outcome. The slow-window run reports the longest stalls, while the refresh and prefetch runs
// report the thread's CPU time, so that waiting does not count.
MailMessageRef message(const QString& id)
{
    MailMessageRef m;
    m.id = id;
    m.subject = QStringLiteral("Delivery schedule for the second quarter");
    m.sender = QStringLiteral("Ada Lovelace");
    m.senderAddress = QStringLiteral("ada@example.org");
    m.account = QStringLiteral("Work");
    m.accountID = QStringLiteral("acct-1");
    return m;
}

// Answers every request at once.
class QuickModel final : public AIProvider {
public:
    using AIProvider::complete;
    AIProviderKind kind() const override { return AIProviderKind::localopenai; }
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override
    {
        // Nothing is awaited, so the answer is ready when the call returns and no provider delay
        // enters the figures.
        co_return QStringLiteral("Thursday works for us.");
    }
};

// The state behind one model. The hooks made by environment() capture this, so a world must not
// move and has to outlive its model; the benchmarks declare it first for that reason. The counters
// are atomic and the selection is locked so that hooks can run on pool threads while the main
// thread changes or reads them.
struct BenchWorld {
    QTemporaryDir dir;
    ActivityHistoryStore activity{dir.filePath(QStringLiteral("activity.json"))};
    std::atomic<int> keyringReadsOnMain{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    // Read by the open and close hooks without a lock, so set it before the model can start any of
    // them. Zero keeps the windows instant for the benchmarks that do not study them.
    std::chrono::milliseconds scriptTime{0};
    std::mutex selectionLock;
    MailMessageRef selected;
    QString learnedAccount = QStringLiteral("acct-1");
    void select(const MailMessageRef& m)
    {
        std::lock_guard guard(selectionLock);
        selected = m;
    }
    // Taken from the constructing thread, so a world must be created on the main thread or the
    // keyring count below would watch the wrong one.
    Qt::HANDLE mainThread = QThread::currentThreadId();
    // Declared after the counter and the thread id that its lookup uses, so both exist before a
    // lookup can run.
    ProviderKeyPresence keys{[this](AIProviderKind) {
        if (QThread::currentThreadId() == mainThread)
            ++keyringReadsOnMain;
        return std::optional<QString>(QStringLiteral("sk-test"));
    }};

    // Starts from the permissive environment and replaces the hooks these benchmarks steer or
    // observe.
    PanelEnvironment environment()
    {
        PanelEnvironment env = bench::permissivePanelEnvironment(activity, dir.filePath(QStringLiteral("recent_cues.json")));
        env.activeProvider = [] { return AIProviderKind::claude; };
        // Replaces the constant yes of the permissive environment, so the gate goes through the
        // key presence and a keyring read on the main thread would be counted.
        env.hasKey = [this](AIProviderKind kind) { return keys.hasKey(kind); };
        env.prewarmEnabled = [] { return true; };
        env.isMailRunning = []() -> QCoro::Task<bool> { co_return true; };
        env.prewarmOpen = [this](const MailMessageRef&, bool) {
            // Blocks the calling thread on purpose: if the model ran this on the main thread, the
            // probe would see a stall of the whole script time.
            std::this_thread::sleep_for(scriptTime);
            // Counted after the sleep, so a wait for opens == 2 ends only once both scripts have
            // run their full time.
            ++opens;
        };
        env.prewarmClose = [this](const MailMessageRef&) {
            std::this_thread::sleep_for(scriptTime);
            ++closes;
            return PrewarmCloseOutcome::closed;
        };
        env.unarchive = [](MailMessageRef, QString) -> QCoro::Task<> { co_return; };
        // A mail program that answers at once with whatever is selected now.
        env.selectedIdentity = [this] {
            std::lock_guard guard(selectionLock);
            // Derived from the id alone, so the identity changes exactly when the selected id
            // does: <a@x> gives rfc:<a@x>.
            return std::optional<QString>(QStringLiteral("rfc:") + selected.id);
        };
        env.selectedMetadata = [this] {
            std::lock_guard guard(selectionLock);
            return selected;
        };
        env.hydrate = [](const MailMessageRef& m) {
            MailMessageRef full = m;
            full.content = QStringLiteral("Could you confirm the delivery dates for the second quarter?");
            full.hasLoadedContent = true;
            return full;
        };
        env.selectedMetadataAsync = [this]() -> QCoro::Task<MailMessageRef> {
            MailMessageRef current;
            {
                // The inner block releases the lock before the coroutine returns its copy, so no
                // caller resumes while the selection is locked.
                std::lock_guard guard(selectionLock);
                current = selected;
            }
            co_return current;
        };
        // Captures a copy of the synchronous hook, because env is a local of this function and a
        // reference to it would dangle.
        env.hydrateAsync = [hydrate = env.hydrate](MailMessageRef m) -> QCoro::Task<MailMessageRef> {
            MailMessageRef full = hydrate(m);
            co_return full;
        };
        env.provider = []() -> std::shared_ptr<AIProvider> { return std::make_shared<QuickModel>(); };
        env.promptServices = [] { return bench::inertPromptServices(QStringLiteral("STYLE")); };
        env.warmProvider = [](AIProviderKind) {};
        // With the sample count below, this makes acct-1 the one account with a learned style (240
        // samples); another account has no style and 0 samples.
        env.hasStyleContext = [this](const std::optional<QString>& accountID) { return accountID == learnedAccount; };
        env.accountSampleCount = [this](const std::optional<QString>& accountID) {
            return accountID == learnedAccount ? qint64(240) : qint64(0);
        };
        env.defaultReplyActionOverride = [] { return std::optional<QString>(); };
        env.hasSeenMyStyleDefaultNote = [] { return true; };
        return env;
    }
};

void BM_GateForEveryPillAndTheFooter(benchmark::State& state)
{
    BenchWorld world;
    world.keys.refresh(AIProviderKind::claude);
    // The presence has to be known before the loop, or the gate would be measured, and would
    // answer, as if the key were missing.
    test::runEventLoopUntil([&] { return world.keys.hasKey(AIProviderKind::claude); }, 5s);
    PanelViewModel model(world.environment());
    model.setLiveMessage(message(QStringLiteral("<a@x>")));
    model.setInput(QStringLiteral("Thank them and confirm Thursday"));
    int enabled = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the check after the loop sees one pass and not a running
        // sum.
        enabled = 0;
        for (const PanelAction action : allPanelActions) {
            // With an empty input the free-form pill is asked about with false as the second
            // argument; the other pills always pass true.
            const bool typing = action == PanelAction::freeform && model.inputValue(action).isEmpty();
            enabled += model.reasonDisabled(action, !typing, false) ? 0 : 1;
        }
        // The footer's question is the eighth, on top of the seven pills, hence the 8 expected
        // below.
        enabled += model.reasonDisabled(model.currentAction(), true, false) ? 0 : 1;
        benchmark::DoNotOptimize(enabled);
    }
    // Every pill (free-form's stays usable for typing) and the footer's reply are enabled.
    if (enabled != 8)
        state.SkipWithError("unexpected gate answers");
    // The count also covers the refresh before the loop, so that one has to read the keyring on
    // another thread too.
    if (world.keyringReadsOnMain != 0)
        state.SkipWithError("the keyring was read on the main thread");
    state.SetLabel("7 pills + footer per iteration");
}
BENCHMARK(BM_GateForEveryPillAndTheFooter)->Unit(benchmark::kMicrosecond);

// Plays one sequence per iteration: reply to A, move to B, reply to B, close the panel. The two
// opens and two closes sleep 8 s in total, and the figure of interest is how little of that the
// main thread feels.
void BM_StartChangeAndCloseWithSlowReplyWindows(benchmark::State& state)
{
    // Static, so the folder is set up once and outlives every call of this function.
    static Sandbox sandbox;
    LongestStalls stalls;
    for (auto _ : state) {
        // A new world per iteration starts both counters at zero, which the waits for exactly 2
        // rely on.
        BenchWorld world;
        world.scriptTime = 2s;
        world.keys.refresh(AIProviderKind::claude);
        test::runEventLoopUntil([&] { return world.keys.hasKey(AIProviderKind::claude); }, 5s);
        PanelViewModel model(world.environment());
        world.select(message(QStringLiteral("<a@x>")));
        model.setLiveMessage(message(QStringLiteral("<a@x>")));
        model.reconcileSelectionIdentityDependents();

        // Created after the key refresh and the model's construction, so the set-up stays out of
        // the stall figures.
        test::MainThreadProbe probe;
        model.run(PanelAction::reply); // opens A's window ahead (2 s)
        // Waits for the answer and not for the window. The provider answers at once, so the move
        // to B can come while A's 2 s open is still running.
        test::runEventLoopUntil([&] { return !model.isStreaming(); }, 5s);
        world.select(message(QStringLiteral("<b@x>")));
        model.setLiveMessage(message(QStringLiteral("<b@x>")));
        model.reconcileSelectionIdentityDependents(); // A no longer wanted
        model.run(PanelAction::reply);                 // opens B's (2 s)
        test::runEventLoopUntil([&] { return world.opens == 2 && model.prewarmState() == PrewarmReplyState::ready(QStringLiteral("<b@x>"), false); }, 10s);
        // A's late window was closed on its open's completion; closing the panel closes B's (2 s).
        model.panelDidClose();
        test::runEventLoopUntil([&] { return world.closes == 2; }, 10s);
        stalls.add(probe);
        // Pool work may still use the world's hooks, so it must end before the world is destroyed
        // at the end of the iteration.
        QThreadPool::globalInstance()->waitForDone();
        if (world.opens != 2 || world.closes != 2)
            state.SkipWithError("reply windows not opened and closed as expected");
    }
    stalls.reportAgainstOneFrame(state);
}
// Wall-clock time, because sleeping scripts use no CPU, and a fixed two iterations, because each
// one lasts for seconds.
BENCHMARK(BM_StartChangeAndCloseWithSlowReplyWindows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_IdleMainThread(benchmark::State& state)
{
    idleMainThreadFor(state, 4s);
}
BENCHMARK(BM_IdleMainThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// CPU time of the calling (main) thread: what a refresh or a prefetch costs the event loop,
// without the worker's scripts.
double mainThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One refresh whose selection moved each time: gate, decision, publish and reconciliation.
void BM_SelectionRefreshMainThreadShare(benchmark::State& state)
{
    BenchWorld world;
    PanelViewModel model(world.environment());
    const MailMessageRef a = message(QStringLiteral("<a@x>"));
    const MailMessageRef b = message(QStringLiteral("<b@x>"));
    bool wrong = false;
    qint64 turn = 0;
    for (auto _ : state) {
        // Turn 0 selects b and turn 1 selects a, so each refresh finds a selection other than the
        // last one.
        const MailMessageRef& next = (turn++ % 2) ? a : b;
        world.select(next);
        const double before = mainThreadSeconds();
        model.refreshContext(false);
        test::runEventLoopUntil([&] { return !model.contextRefreshInFlight(); }, 5s);
        // The thread's CPU clock stands still while the event loop sleeps and ignores the pool's
        // work, so what remains is the main thread's share, the loop's own polling included.
        state.SetIterationTime(mainThreadSeconds() - before);
        wrong = wrong || !model.liveMessage() || model.liveMessage()->id != next.id;
    }
    QThreadPool::globalInstance()->waitForDone();
    if (wrong)
        state.SkipWithError("a refresh did not publish the new selection");
    state.SetLabel("main-thread CPU per refresh; target 0.2 ms");
}
BENCHMARK(BM_SelectionRefreshMainThreadShare)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One explicit open whose account alternates between learned and unlearned, so that every
// prefetch also switches the default reply action.
void BM_PrefetchMainThreadShare(benchmark::State& state)
{
    BenchWorld world;
    PanelViewModel model(world.environment());
    MailMessageRef learned = message(QStringLiteral("<a@x>"));
    MailMessageRef unlearned = message(QStringLiteral("<b@x>"));
    // Not the learned account, so this message has no style context and a sample count of 0.
    unlearned.accountID = QStringLiteral("acct-2");
    bool wrong = false;
    qint64 turn = 0;
    for (auto _ : state) {
        // Turn 0 expects the styled reply and 240 samples, turn 1 the plain reply and 0, and so on
        // in turn.
        const bool styled = turn++ % 2 == 0;
        world.select(styled ? learned : unlearned);
        const PanelAction expected = styled ? PanelAction::replyStyled : PanelAction::reply;
        const double before = mainThreadSeconds();
        model.prefetchForExplicitOpen();
        // From the second turn on, the previous turn has left the other action in place, so this
        // wait cannot end before the prefetch has switched it.
        test::runEventLoopUntil([&] { return model.currentAction() == expected; }, 5s);
        state.SetIterationTime(mainThreadSeconds() - before);
        wrong = wrong || model.currentAction() != expected || model.voiceSampleCount() != (styled ? 240 : 0);
    }
    // Declared locals go away on return, so pool work that may still call the world's hooks has to
    // finish first.
    QThreadPool::globalInstance()->waitForDone();
    if (wrong)
        state.SkipWithError("a prefetch did not pick the expected reply action");
    state.SetLabel("main-thread CPU per prefetch; target 0.2 ms");
}
BENCHMARK(BM_PrefetchMainThreadShare)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
