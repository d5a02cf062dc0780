// Inbox Reset recovery at its largest, through the real mail host on a private bus with the
// journal on a real disk and every write flushed (file and folder):
// - undoing a receipt of 150 applied moves and mark-reads, two journal writes per message;
//   checks that every message was restored and the journal emptied;
// - verifying 150 moves whose outcome the journal records as uncertain; checks that every
//   one was settled.
#include "GeneratedInbox.h"
#include "MailHostProcess.h"
#include "TempDir.h"

#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetService.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridge.h"
#include "mail/ScriptFlightRecorder.h"
#include "mail/ScriptRunner.h"
#include "platform/scripthost/LinuxScriptHost.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Applied sets up a host, a runner and a service and applies a full plan, and both benchmarks
// start from that state. One then undoes the receipt it got. The other rewrites the journal on
// disk so that each outcome is unknown, opens a new service on it and verifies what that service
// offers for recovery. The setup is repeated for every run, because recovery uses up the records,
// and the mail time is counted apart by wrappers put in by reopen().
constexpr int kMessages = 150;

template <typename T>
T await(QCoro::Task<T> task)
{
    // Waits in a nested event loop, so replies from the host still arrive while the caller is
    // blocked.
    return QCoro::waitFor(std::move(task));
}

// A host over a generated inbox of 150, the bridge's runner on its bus, and the plan applied.
struct Applied {
    // The first member, and so the last to be destroyed: host, logs, mail and journal all have
    // their files in this folder.
    TempDir temp;
    std::unique_ptr<MailHostProcess> host;
    std::shared_ptr<ScriptFlightRecorder> recorder;
    std::shared_ptr<ScriptRunner> runner;
    // The runner the bridge had before start(), put back by the destructor.
    std::shared_ptr<ScriptRunner> previous;
    std::unique_ptr<InboxResetService> service;
    std::optional<InboxResetUndoReceipt> receipt;
    // Shared with the timing wrappers, so the count carries on when reopen() replaces the service.
    std::shared_ptr<std::atomic<qint64>> inMail = std::make_shared<std::atomic<qint64>>(0);

    // Given to the service as its journal path and also used by the benchmarks to read and write
    // the file directly, so both sides must use this one function.
    QString journal() const { return temp.file(QStringLiteral("data/Quorvane/inbox_reset_intents.json")); }

    // movesOnly: every decision moves its message (each one a verification candidate).
    void start(bool movesOnly = false)
    {
        const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), kMessages);
        host = std::make_unique<MailHostProcess>(temp.file(QStringLiteral("host")));
        // The host has to be running and indexed before the runner is built on its bus and the
        // first scan is made.
        host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
        host->waitUntilIndexed();
        auto workspace = std::make_shared<LinuxWorkspace>(host->workspaceOptions(host->arguments()));
        recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{host->bus(), workspace}), workspace, recorder,
            std::make_shared<SystemDeadlineTimer>()});
        previous = MailBridge::setRunner(runner);
        reopen();
        InboxResetSnapshot snapshot;
        (void)QTest::qWaitFor(
            [&] {
                try {
                    // A throwing scan is tried again for up to ten seconds. If none succeeds the
                    // plan below stays empty, and the callers notice it from the size of the
                    // receipt.
                    snapshot = await(service->scanCurrentView(kMessages, std::nullopt));
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            10000);
        static const InboxResetAction actions[] = {InboxResetAction::archive, InboxResetAction::archiveAndMarkRead,
                                                   InboxResetAction::markRead, InboxResetAction::junk,
                                                   InboxResetAction::trash};
        QList<InboxResetDecision> plan;
        for (int i = 0; i < snapshot.messages.size(); ++i) {
            const InboxResetMessage& m = snapshot.messages[i];
            // Message 2 falls on mark read. It keeps that action if it is unread in a normal
            // start, but goes to the trash if it is already read or if movesOnly is set.
            const InboxResetAction a = actions[i % 5] == InboxResetAction::markRead && (m.isRead || movesOnly)
                ? InboxResetAction::trash
                : actions[i % 5];
            plan << InboxResetDecision{m, a};
        }
        receipt = await(service->apply(plan)).receipt;
    }
    void reopen()
    {
        // The old service goes before the new one is made, so two services never have the same
        // journal open.
        service.reset();
        InboxResetService::Options options;
        options.journalPath = journal();
        // The mail calls, timed where the service makes them.
        InboxResetBackend backend = InboxResetBackend::live();
        // The outer lambda takes the real call by value, so the wrapper keeps the original and
        // does not end up calling itself once it is assigned back to the same field. The counter
        // is captured under its own name because a member cannot be captured directly.
        auto timed = [inMail = inMail](auto call) {
            return [inMail, call](QList<InboxResetUndoItem> items) -> QCoro::Task<QList<InboxResetBackendMutation>> {
                QElapsedTimer t;
                t.start();
                auto rows = co_await call(std::move(items));
                *inMail += t.nsecsElapsed();
                co_return rows;
            };
        };
        // Undo and verify are the calls wrapped here. The apply in start() goes through the
        // backend's own function, so its mail time is not counted.
        backend.undoBatch = timed(backend.undoBatch);
        backend.verifyBatch = timed(backend.verifyBatch);
        service = std::make_unique<InboxResetService>(backend, options);
    }
    ~Applied()
    {
        // The service is dropped before the runner it works through. The recorder must finish its
        // writes while the folder still exists, and it is null if start() did not get as far as
        // making it.
        service.reset();
        MailBridge::setRunner(previous);
        runner.reset();
        if (recorder)
            recorder->waitForPendingWrites();
    }
};

// Reports the mean run, split into mail calls and the rest (journal reads, checks, writes).
void report(benchmark::State& state, double totalSeconds, double mailSeconds)
{
    const double runs = double(state.iterations());
    state.counters["total_s"] = totalSeconds / runs;
    state.counters["mail_s"] = mailSeconds / runs;
    // What is left of the total after the mail calls. For two runs with 10 s in total and 7 s in
    // mail, the mean is 1.5 s.
    state.counters["journal_and_rest_s"] = (totalSeconds - mailSeconds) / runs;
}

void undoAgainstMailHost(benchmark::State& state)
{
    double totalSeconds = 0;
    double mailSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Applied applied;
        applied.start();
        // Undo is measured over a full receipt only. A shorter one would give a better time for
        // less work.
        if (!applied.receipt || applied.receipt->items.size() != kMessages) {
            state.SkipWithError("the plan was not applied");
            break;
        }
        *applied.inMail = 0;
        QElapsedTimer total;
        state.ResumeTiming();
        // This clock covers the undo alone and feeds total_s, so neither the setup above nor the
        // checks below are part of it.
        total.start();
        const InboxResetUndoResult result = await(applied.service->undo(*applied.receipt));
        const qint64 elapsed = total.nsecsElapsed();
        state.PauseTiming();
        totalSeconds += elapsed / 1e9;
        mailSeconds += *applied.inMail / 1e9;
        // The second condition reads the journal from disk again, so it tests what was really
        // written and not what the service holds in memory.
        if (result.restoredCount() != kMessages
            || InboxResetJournal::load(applied.journal(), FileSystem::real()).intents.size() != 0) {
            state.SkipWithError("not every message was restored");
            break;
        }
        state.ResumeTiming();
    }
    report(state, totalSeconds, mailSeconds);
}
BENCHMARK(undoAgainstMailHost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void verifyAgainstMailHost(benchmark::State& state)
{
    double totalSeconds = 0;
    double mailSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Applied applied;
        // Moves only, as the check below needs all 150 records to come back as candidates for
        // verification.
        applied.start(true);
        // Every record's outcome unknown, as after a crash between each call and its answer.
        QList<InboxResetPendingIntent> intents = InboxResetJournal::load(applied.journal(), FileSystem::real()).intents;
        // Drops the known new place and marks the outcome as uncertain, so the service cannot
        // settle a record from the journal alone. The messages really were moved, so the host can
        // still confirm each one.
        for (InboxResetPendingIntent& intent : intents) {
            intent.currentLocator.reset();
            intent.outcomeUncertain = true;
            intent.commandAccepted = false;
        }
        // Written straight to the file, past the running service. The reopen that follows is
        // needed so that a new service starts from the changed records.
        InboxResetJournal::liveJournalWriter()(InboxResetJournal::encode(intents), applied.journal());
        applied.reopen();
        // Taken from the reopened service, not from the receipt apply returned, so it reflects the
        // uncertain records.
        const std::optional<InboxResetUndoReceipt> receipt = await(applied.service->pendingRecoveryReceipt());
        if (!receipt || receipt->items.size() != kMessages) {
            state.SkipWithError("the plan was not applied");
            break;
        }
        *applied.inMail = 0;
        QElapsedTimer total;
        state.ResumeTiming();
        total.start();
        const InboxResetVerificationResult result = await(applied.service->verifyRecovery(*receipt));
        const qint64 elapsed = total.nsecsElapsed();
        state.PauseTiming();
        totalSeconds += elapsed / 1e9;
        mailSeconds += *applied.inMail / 1e9;
        // Each of the 150 moves must be settled. One left uncertain ends the benchmark with an
        // error.
        if (result.verifiedCount != kMessages) {
            state.SkipWithError("not every move was settled");
            break;
        }
        // Set anew on each run, not added up, so it reads 150 after any number of runs.
        state.counters["verified"] = double(result.verifiedCount);
        state.ResumeTiming();
    }
    report(state, totalSeconds, mailSeconds);
}
// Real time, because the work is shared with the host process and with flushed disk writes, which
// CPU time here would leave out.
BENCHMARK(verifyAgainstMailHost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
