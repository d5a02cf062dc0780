// What a script run pays for its flight-log entry: `record` only measures and queues, the
// file is written on the recorder's own queue. The second case is the work a caller would
// wait for if it wrote the entry itself (format, atomic write, prune the folder).
#include <benchmark/benchmark.h>

#include "mail/ScriptFlightRecorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

using quorvane::ScriptFlightRecorder;

namespace {

QString scriptOfSize(qsizetype bytes)
{
    const QString line = QStringLiteral("    set subj to subject of msg -- «re: planning» ✓\n");
    QString script = QStringLiteral("tell application \"Mail\"\n");
    while (script.size() < bytes)
        script += line;
    return script;
}

void recordReturns(benchmark::State& state)
{
    QTemporaryDir dir;
    ScriptFlightRecorder recorder(dir.path());
    const QString script = scriptOfSize(state.range(0));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        recorder.record(QStringLiteral("inbox-reset-apply"), script, started, 8,
                        ScriptFlightRecorder::Outcome::success(1234, QStringLiteral("ok")));
    recorder.waitForPendingWrites();
    state.SetLabel("caller's cost of one entry");
}

void recordAndWaitForTheDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    ScriptFlightRecorder recorder(dir.path());
    const QString script = scriptOfSize(state.range(0));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        recorder.record(QStringLiteral("inbox-reset-apply"), script, started, 8,
                        ScriptFlightRecorder::Outcome::success(1234, QStringLiteral("ok")));
        recorder.waitForPendingWrites();
    }
    state.SetLabel("entry written and folder pruned");
}

} // namespace

// A fixed number of runs: every entry queued is also written before the case ends.
BENCHMARK(recordReturns)->Arg(2 << 10)->Arg(128 << 10)->Iterations(2000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordAndWaitForTheDisk)->Arg(2 << 10)->Arg(128 << 10)->Iterations(500)->Unit(benchmark::kMicrosecond);
