// The Inbox Reset journal and apply at their largest:
// - applying 150 mutating decisions (archive, archive and mark read, mark read, junk, trash)
//   through the real mail host on a private bus, with the journal on a real disk and every
//   write flushed (file and folder); reports the time in mail calls and the rest (journal
//   reads, checks and flushed writes), and checks that every decision was applied;
// - one staging plus its update with 0, 75 and 149 records already journalled;
// - the live recovery indicator over a journal of 150 records.
#include "GeneratedInbox.h"
#include "MailHostProcess.h"
#include "TempDir.h"

#include "foundation/Clock.h"
#include "foundation/FileSystem.h"
#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetService.h"
#include "mail/DeadlineTimer.h"
#include "mail/InboxResetApply.h"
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

// Two of the three benchmarks here build their journal records by hand with message() and
// settled(), and the third drives the service against a running mail host. The host run goes from
// a generated inbox through a scan to a plan and one apply, while a wrapper round the mail call
// adds up its share of the time. All three take their largest size from this count, and each
// checks its result, so a run that did less work than intended is reported as an error and not as
// a fast time.
constexpr int kMessages = 150;

// A made-up message that differs from its neighbours by n alone: library ID, message ID, subject
// and date. The date moves on one hour per n, so n = 151 gives 7 February 2026, 16:30 UTC.
InboxResetMessage message(int n)
{
    InboxResetMessage m;
    m.accountID = QStringLiteral("ACC-1");
    m.accountName = QStringLiteral("Work");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = n;
    m.rfcMessageID = QStringLiteral("m%1@example.org").arg(n);
    m.sender = QStringLiteral("Ann <ann@example.org>");
    m.senderAddress = QStringLiteral("ann@example.org");
    m.subject = QStringLiteral("A subject of ordinary length, number %1").arg(n);
    m.dateSent = QDateTime(QDate(2026, 2, 1), QTime(9, 30), Qt::UTC).addSecs(n * 3600);
    return m;
}

// A record whose move is already known to have worked: it has a current locator and is not marked
// uncertain. liveIndicator expects a journal of such records to read as review.
InboxResetPendingIntent settled(int n)
{
    InboxResetPendingIntent i;
    i.id = QUuid::createUuid();
    i.createdAt = QDateTime::currentDateTimeUtc();
    i.decision = {message(n), InboxResetAction::archive};
    // Starts from the message's own locator and changes the mailbox and the library ID. Message 5
    // ends up in Archive with ID 1005, so the new IDs cannot meet the original ones, which stay
    // below 1000.
    InboxResetMessageLocator there = i.decision.message.id();
    there.mailboxName = QStringLiteral("Archive");
    there.libraryID += 1000;
    i.currentLocator = there;
    i.outcomeUncertain = false;
    i.commandAccepted = false;
    return i;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    // Runs a nested event loop until the task ends, so replies that arrive as events are still
    // handled while the caller waits. The task can only be moved, hence the std::move.
    return QCoro::waitFor(std::move(task));
}

void applyAgainstMailHost(benchmark::State& state)
{
    // Summed by hand over the runs, because the benchmark's own timer cannot split a run into mail
    // calls and the rest.
    double mailSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the host so that it is destroyed after it: the host's files, the mail
        // and the journal all lie in this folder. Each run gets a new one, since applying a plan
        // changes the mailboxes.
        TempDir temp;
        // Must be set before the service is made below, because its default options name no
        // journal path.
        qputenv("XDG_DATA_HOME", temp.file(QStringLiteral("data")).toUtf8());
        const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), kMessages);
        MailHostProcess host(temp.file(QStringLiteral("host")));
        host.start(host.arguments({QStringLiteral("--config"), inbox.configPath}));
        host.waitUntilIndexed();
        auto workspace = std::make_shared<LinuxWorkspace>(host.workspaceOptions(host.arguments()));
        auto recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
        auto runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
            std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{host.bus(), workspace}), workspace, recorder,
            std::make_shared<SystemDeadlineTimer>()});
        // The bridge has one runner for the whole process, so the earlier one is kept and put back
        // after the run.
        auto previous = MailBridge::setRunner(runner);

        // The mail calls, timed where the service makes them.
        auto inMail = std::make_shared<std::atomic<qint64>>(0);
        InboxResetBackend backend = InboxResetBackend::live();
        // Wraps the real call in a clock that runs from the request until the rows are back,
        // waiting included. The counter is a shared pointer because the backend is handed on with
        // copies of this lambda, and all of them must add to the same total.
        backend.applyBatch = [inMail](QList<InboxResetDecision> d) -> QCoro::Task<QList<InboxResetBackendMutation>> {
            QElapsedTimer t;
            t.start();
            auto rows = co_await MailBridge::applyInboxResetBatchAsync(std::move(d));
            *inMail += t.nsecsElapsed();
            co_return rows;
        };
        auto service = std::make_unique<InboxResetService>(backend, InboxResetService::Options{});
        InboxResetSnapshot snapshot;
        (void)QTest::qWaitFor(
            [&] {
                try {
                    // A scan that throws counts as not ready yet and is tried again for up to ten
                    // seconds. The wait's own result is dropped, as the size check below covers a
                    // scan that never succeeded.
                    snapshot = await(service->scanCurrentView(kMessages, std::nullopt));
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            10000);
        if (snapshot.messages.size() != kMessages) {
            state.SkipWithError("the scan did not read the generated inbox");
            break;
        }
        // The five actions are dealt out in turn, so 150 messages give 30 of each before the swap
        // for messages already read.
        static const InboxResetAction actions[] = {InboxResetAction::archive, InboxResetAction::archiveAndMarkRead,
                                                   InboxResetAction::markRead, InboxResetAction::junk,
                                                   InboxResetAction::trash};
        QList<InboxResetDecision> plan;
        for (int i = 0; i < kMessages; ++i) {
            const InboxResetMessage& m = snapshot.messages[i];
            // A mark-read only for unread messages, so that every decision changes something.
            const InboxResetAction a = actions[i % 5] == InboxResetAction::markRead && m.isRead
                ? InboxResetAction::trash
                : actions[i % 5];
            plan << InboxResetDecision{m, a};
        }
        QElapsedTimer total;
        state.ResumeTiming();

        // Started after the benchmark's timer resumes and read before it pauses, so the cost of
        // those two calls stays out of the counters.
        total.start();
        const InboxResetApplyResult result = await(service->apply(plan));
        const qint64 elapsed = total.nsecsElapsed();

        state.PauseTiming();
        totalSeconds += elapsed / 1e9;
        mailSeconds += *inMail / 1e9;
        if (result.appliedCount() != kMessages) {
            state.SkipWithError("not every decision was applied");
            break;
        }
        // The order matters: the service goes first while its runner still exists, then the bridge
        // gets its earlier runner back, then the local reference is dropped. The recorder must
        // finish writing before the temporary folder with its logs is removed.
        service.reset();
        MailBridge::setRunner(previous);
        runner.reset();
        recorder->waitForPendingWrites();
        state.ResumeTiming();
    }
    // The counters are means per run. With two runs, 8 s in total and 6 s in mail calls would give
    // total_s 4, mail_s 3 and journal_and_rest_s 1.
    const double runs = double(state.iterations());
    state.counters["total_s"] = totalSeconds / runs;
    state.counters["mail_s"] = mailSeconds / runs;
    state.counters["journal_and_rest_s"] = (totalSeconds - mailSeconds) / runs;
}
// Two fixed runs, since each one starts a host and fills an inbox. Real time is used because much
// of the work happens in another process, which this process's CPU time would not show.
BENCHMARK(applyAgainstMailHost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void stageAndUpdate(benchmark::State& state)
{
    TempDir temp;
    const QString path = temp.file(QStringLiteral("Quorvane/inbox_reset_intents.json"));
    QList<InboxResetPendingIntent> existing;
    for (int n = 0; n < state.range(0); ++n)
        existing << settled(n);
    // Writes all the earlier records in one go, so that filling the journal does not take one
    // staging per record.
    InboxResetJournal::liveJournalWriter()(InboxResetJournal::encode(existing), path);
    NotificationCenter quiet;
    InboxResetJournal journal(path, InboxResetJournal::liveJournalWriter(), std::make_shared<SystemClock>(),
                              FileSystem::real(), quiet);
    // Number 151 lies outside the IDs of the earlier records (0 to 148 at most), so the new record
    // is about a message the journal does not hold yet.
    const InboxResetDecision decision{message(kMessages + 1), InboxResetAction::trash};
    InboxResetMessageLocator trashed = decision.message.id();
    trashed.mailboxName = QStringLiteral("Trash");
    for (auto _ : state) {
        const QUuid id = journal.stageIntent(decision);
        journal.updateIntent(id, trashed, false, false);
        state.PauseTiming();
        // The new record must be the last of range + 1 and carry the Trash locator, which shows
        // that both the staging and the update took effect.
        if (journal.pendingIntents().size() != state.range(0) + 1 || journal.pendingIntents().last().currentLocator != trashed)
            state.SkipWithError("the record was not settled");
        // Takes the record out again outside the timed part. Without this the journal would grow
        // by one on each pass and the figure would no longer belong to its argument.
        journal.clearIntent(id);
        state.ResumeTiming();
    }
}
// The argument counts the records already there, so 149 measures the step that brings the journal
// to 150.
BENCHMARK(stageAndUpdate)->Arg(0)->Arg(75)->Arg(149)->Unit(benchmark::kMillisecond)->UseRealTime();

void liveIndicator(benchmark::State& state)
{
    TempDir temp;
    // The live functions below take no path, so the data folder has to be redirected before the
    // first of them is called.
    qputenv("XDG_DATA_HOME", temp.path().toUtf8());
    QList<InboxResetPendingIntent> full;
    for (int n = 0; n < kMessages; ++n)
        full << settled(n);
    // Written to the place the service itself names, so that the indicator finds these records and
    // not a journal of the user's.
    InboxResetJournal::liveJournalWriter()(InboxResetJournal::encode(full), *InboxResetService::liveIntentJournalURL());
    for (auto _ : state) {
        const InboxResetRecoveryIndicator indicator = InboxResetService::liveRecoveryIndicator();
        if (indicator != InboxResetRecoveryIndicator::review)
            state.SkipWithError("150 settled records must read as review");
        benchmark::DoNotOptimize(indicator);
    }
}
BENCHMARK(liveIndicator)->Unit(benchmark::kMillisecond);

} // namespace
