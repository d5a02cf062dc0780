// The diagnostics report and the setup group's scan for other copies, on realistic data.
// Targets: the report without the probe, with 10,000 crash files and 200 request-log entries,
// ≤ 50 ms; the longest main-thread stall while a 30-second probe runs ≤ 16 ms; the scan of 50
// desktop entries ≤ 5 ms, off the main thread.
#include "MainThreadStalls.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridge.h"
#include "mail/MailDiagnostics.h"
#include "mail/ScriptRunner.h"
#include "platform/installs/ApplicationRegistry.h"
#include "platform/scripthost/FakeScriptHost.h"
#include "platform/workspace/FakeWorkspace.h"
#include "settingsui/DiagnosticsBundle.h"
#include "shell/InstallAudit.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Entries run newest first, each 97 seconds older than the one before. With 200 of them the last
// is 199 × 97 = 19,303 seconds back, about 03:38 UTC on the same day, so every date falls in 2026,
// which the bullet count in BM_ReportWithoutProbe relies on.
QList<RequestLogEntry> requestLog(int count)
{
    QList<RequestLogEntry> entries;
    const QDateTime newest = QDateTime::fromString(QStringLiteral("2026-12-17T09:00:00Z"), Qt::ISODate);
    const char* providers[] = {"groq", "claude", "openai", "ollama"};
    for (int i = 0; i < count; ++i) {
        RequestLogEntry e;
        e.id = QUuid::createUuid();
        e.date = newest.addSecs(-97 * i);
        // Provider repeats every four entries and action every three, so the pairs repeat only
        // after twelve: entry 0 is groq with summarize, entry 1 claude with reply.
        e.provider = QString::fromLatin1(providers[i % 4]);
        e.action = i % 3 ? QStringLiteral("reply") : QStringLiteral("summarize");
        e.promptPreview = QStringLiteral("Subject: budget review %1").arg(i);
        e.responsePreview = QStringLiteral("Thanks, the numbers look right.");
        e.inputTokens = 800 + i;
        e.outputTokens = 90 + i;
        entries << e;
    }
    return entries;
}

// Answers the report's questions with fixed values, so the time measured is the report's own work
// and not that of a mail program or permission check. The clock is real, and the crash folder is
// whatever the caller passes.
DiagnosticsSources sources(const QString& crashFolder, const QString& home)
{
    DiagnosticsSources s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    s.bundle = {QStringLiteral("1.4.0"), QStringLiteral("212")};
    s.executablePath = QStringLiteral("/usr/bin/quorvane");
    s.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    s.mailVersion = [] { return std::optional<QString>(QStringLiteral("0.9.1")); };
    s.mailAutomation = [] { return true; };
    s.accessibility = [] { return true; };
    s.activeModel = [] { return std::pair{QStringLiteral("groq"), QStringLiteral("llama-3.3-70b-versatile")}; };
    s.brokenReason = [](const QString&, const QString&) { return std::optional<QString>(); };
    s.duplicates = [] { return QStringList{QStringLiteral("/opt/quorvane/bin/quorvane")}; };
    s.probe = []() -> QCoro::Task<QString> { co_return QStringLiteral("Mail running: yes\nMail windows: 3\n"); };
    s.counters = [] { return QStringLiteral("reply insertions: 12 ok, 1 failed"); };
    s.crashFolder = crashFolder;
    s.homeFolder = home;
    // Built once and captured by value: the callback runs after this function has returned, and it
    // hands out the same list on each call.
    const QList<RequestLogEntry> entries = requestLog(200);
    s.requests = [entries] { return entries; };
    return s;
}

// Runs the build on this thread's event loop; the report, or nothing after `timeout`.
std::optional<QString> build(DiagnosticsSources s, std::chrono::milliseconds timeout)
{
    std::optional<QString> text;
    // The closure needs a name. The coroutine reaches `s` and `text` through it after suspending,
    // and a temporary closure would be gone by the end of the statement.
    auto run = [&]() -> QCoro::Task<> {
        QCoro::Task<QString> building = DiagnosticsBundle::build(std::move(s));
        text = co_await std::move(building);
    };
    // A QCoro task starts at once and runs to its first suspension here. The event loop below then
    // resumes it, and a filled `text` is the sign that it has finished.
    QCoro::Task<> running = run();
    test::runEventLoopUntil([&] { return text.has_value(); }, timeout);
    return text;
}

void BM_ReportWithoutProbe(benchmark::State& state)
{
    QTemporaryDir home;
    const QString logs = home.filePath(QStringLiteral(".local/state/Quorvane/logs"));
    QDir().mkpath(logs);
    for (int i = 0; i < 10000; ++i) {
        // Zero padding to eight digits gives the last file, i = 9999, the name
        // crash-202600009999.log that the check below looks for.
        QFile f(QStringLiteral("%1/crash-2026%2.log").arg(logs).arg(i, 8, 10, QLatin1Char('0')));
        // Opening comes first in the condition because it creates the file. Each tenth file then
        // gets 7 bytes and the others stay empty; 9999 is not a multiple of ten, hence the "(0
        // bytes)" expected below.
        if (f.open(QIODevice::WriteOnly) && i % 10 == 0)
            f.write("SIGSEGV");
    }
    // A log whose name lacks the crash prefix, in the same folder. Opening it for writing is
    // enough to create it.
    QFile(logs + QStringLiteral("/telemetry.log")).open(QIODevice::WriteOnly);
    qsizetype lines = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> report = build(sources(logs, home.path()), 10s);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Guards against timing a shortened report: the last crash file must be listed, and
        // exactly 50 of the 200 requests must appear as dated bullets.
        if (!report || !report->contains(QStringLiteral("  crash-202600009999.log (0 bytes)"))
            || report->count(QStringLiteral("\u2022 2026-")) != 50) {
            state.SkipWithError("the report is not complete");
            // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
            break;
        }
        lines = report->count(QLatin1Char('\n')) + 1;
    }
    state.counters["report_lines"] = double(lines);
}
BENCHMARK(BM_ReportWithoutProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The system probe through the real runner, over a mail program that takes 30 s to answer.
void BM_MainThreadWhileProbeRuns(benchmark::State& state)
{
    QTemporaryDir scratch;
    auto host = std::make_shared<FakeScriptHost>();
    host->setDefaultBehaviour(FakeScriptHost::Behaviour::answer(QStringLiteral("Mail running: yes\n")).after(30s));
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->setRunning(MailBridge::mailBundleIdentifier, true);
    auto recorder = std::make_shared<ScriptFlightRecorder>(scratch.filePath(QStringLiteral("scripts")));
    // The runner is shared through MailBridge, so the one it replaces is kept and put back after
    // the loop.
    const std::shared_ptr<ScriptRunner> previous = MailBridge::setRunner(std::make_shared<ScriptRunner>(
        ScriptRunner::Dependencies{host, workspace, recorder, std::make_shared<SystemDeadlineTimer>()}));
    LongestStalls stalls;
    for (auto _ : state) {
        // Nothing here creates this logs folder, so there are no crash files to list and the probe
        // accounts for nearly all of the run.
        DiagnosticsSources s = sources(scratch.filePath(QStringLiteral("logs")), scratch.path());
        // Replaces the canned probe. The lambda captures nothing, so its coroutine does not depend
        // on the closure staying alive while it waits.
        s.probe = []() -> QCoro::Task<QString> {
            const MailScript script = mailDiagnosticsScript();
            QCoro::Task<QString> running =
                MailBridge::runScriptAsync(script, DiagnosticsBundle::probeBudgetSeconds, false);
            co_return co_await std::move(running);
        };
        test::MainThreadProbe probe;
        QElapsedTimer timer;
        timer.start();
        // 40 seconds leaves 10 to spare over the fake host's 30-second answer.
        const std::optional<QString> report = build(std::move(s), 40s);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        stalls.add(probe);
        if (!report || !report->contains(QStringLiteral("=== MailBridge probe ===\nMail running: yes\n"))) {
            state.SkipWithError("the probe's answer is missing");
            // A break rather than a return, so that the previous runner is still restored below.
            break;
        }
    }
    stalls.report(state);
    MailBridge::setRunner(previous);
}
// One iteration, since each lasts at least 30 seconds.
BENCHMARK(BM_MainThreadWhileProbeRuns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A desktop's applications folders with 50 entries in all (30, 15 and 5), one copy of this
// application in each, every entry starting an executable of its own.
void BM_DuplicateScan(benchmark::State& state)
{
    QTemporaryDir root;
    QStringList dataDirs;
    const int entriesPerFolder[] = {30, 15, 5};
    for (int folder = 0; folder < 3; ++folder) {
        const QString data = root.filePath(QStringLiteral("data%1").arg(folder));
        dataDirs << data;
        for (int i = 0; i < entriesPerFolder[folder]; ++i) {
            // The folder number is part of the path, so the three copies start bin0/app0,
            // bin1/app0 and bin2/app0, three different executables.
            const QString bin = root.filePath(QStringLiteral("bin%1/app%2").arg(folder).arg(i));
            QDir().mkpath(QFileInfo(bin).absolutePath());
            QFile exe(bin);
            exe.open(QIODevice::WriteOnly);
            exe.write("#!/bin/sh\n");
            exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // Ids repeat across the folders, the application's own included. Finding three copies
            // therefore requires a scan that does not stop at the first folder holding an id.
            const QString id = i == 0 ? QStringLiteral("ai.quorvane.app") : QStringLiteral("org.example.app%1").arg(i);
            const QString entry = QStringLiteral("%1/applications/%2.desktop").arg(data, id);
            QDir().mkpath(QFileInfo(entry).absolutePath());
            QFile desktop(entry);
            desktop.open(QIODevice::WriteOnly);
            // QString::arg replaces only numbered markers, so %U stays in the Exec line as the
            // desktop entry field code.
            desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=%2 %U\n").arg(i).arg(bin).toUtf8());
        }
    }
    // Taking the first folder also removes it from the list, so this must precede the join: data0
    // becomes the home folder, data1 and data2 the system ones.
    qputenv("XDG_DATA_HOME", dataDirs.takeFirst().toUtf8());
    qputenv("XDG_DATA_DIRS", dataDirs.join(QLatin1Char(':')).toUtf8());
    ApplicationRegistry::setShared(std::make_shared<DesktopEntryRegistry>());
    qsizetype found = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Off the main thread, as the setup group scans.
        QList<QUrl> copies;
        // The worker writes `copies` by reference without a lock; wait() returns only once the
        // thread has ended, so the read afterwards cannot race. Starting and joining the thread
        // count towards the time.
        QThread* worker = QThread::create([&] { copies = InstallAudit::duplicateInstallations(); });
        worker->start();
        worker->wait();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // QThread::create leaves ownership with the caller, and a QThread may be deleted only
        // after it has finished.
        delete worker;
        found = copies.size();
        if (found != 3) {
            state.SkipWithError("not every copy was found");
            break;
        }
    }
    state.counters["copies"] = double(found);
    ApplicationRegistry::setShared(nullptr);
}
BENCHMARK(BM_DuplicateScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace quorvane
