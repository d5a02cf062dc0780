// A restart of the real mail host over the 50,000-message corpus of the index benchmark
// (run mailhost_index_bench first, or point QUORVANE_INDEX_BENCH_CORPUS at its corpus),
// its index saved and nothing changed. Measured from the exec: the name owned on the bus,
// the library indexed (the iteration's time), the host's CPU time (every thread) and peak
// memory until then, and the first Messages call on the 5,000-message list folder.
//
// The host runs offscreen on a bus of its own; the indexed state is asked for once a
// millisecond, so the figure is that close. QUORVANE_RESTART_BENCH_HOST names another
// host program to measure (an earlier build, side by side).
#include "MailHostProcess.h"

#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fstream>

using namespace quorvane;
using quorvane::test::MailHostProcess;

namespace {

QString corpusRoot()
{
    const QString corpus = qEnvironmentVariableIsSet("QUORVANE_INDEX_BENCH_CORPUS")
                               ? qEnvironmentVariable("QUORVANE_INDEX_BENCH_CORPUS")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/mailhost-index-corpus");
    return QFile::exists(corpus + QStringLiteral("/manifest.json")) ? corpus + QStringLiteral("/Big") : QString();
}

// CPU time of every thread of the process so far (nanoseconds on a processor).
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(QFile::encodeName(tasks + u'/' + task + QStringLiteral("/schedstat")).constData());
        long long ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

long peakKiB(qint64 pid)
{
    std::ifstream status(QFile::encodeName(QStringLiteral("/proc/%1/status").arg(pid)).constData());
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

bool indexed(MailHostProcess& host)
{
    return QJsonDocument::fromJson(host.control(QStringLiteral("IndexingState")).toUtf8())
        .object()
        .value(QStringLiteral("indexed"))
        .toBool();
}

// Starts the host and waits (event-driven) for its name; false after `timeoutMs`.
bool startAndWaitForName(MailHostProcess& host, const QStringList& arguments, int timeoutMs)
{
    QDBusServiceWatcher watcher(mailhostbus::service, host.bus(), QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const QString program = qEnvironmentVariableIsSet("QUORVANE_RESTART_BENCH_HOST")
                                ? qEnvironmentVariable("QUORVANE_RESTART_BENCH_HOST")
                                : MailHostProcess::executable();
    host.process().start(program, arguments);
    if (!host.onBus())
        loop.exec();
    return host.onBus();
}

bool waitIndexed(MailHostProcess& host, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!indexed(host)) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void BM_HostRestartNothingChanged(benchmark::State& state)
{
    const QString root = corpusRoot();
    if (root.isEmpty()) {
        state.SkipWithError("no corpus: run mailhost_index_bench first");
        return;
    }
    QTemporaryDir data;
    MailHostProcess host(data.path());
    const QStringList arguments = host.arguments({QStringLiteral("--maildir"), root});
    // The first start indexes from scratch and saves the index.
    if (!startAndWaitForName(host, arguments, 20000) || !waitIndexed(host, 600000)) {
        state.SkipWithError("the first start did not index");
        return;
    }
    const QString account = QJsonDocument::fromJson(host.control(QStringLiteral("Accounts")).toUtf8())
                                .array()
                                .first()[QStringLiteral("id")]
                                .toString();
    host.stop();
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        if (!startAndWaitForName(host, arguments, 20000)) {
            state.SkipWithError("the host did not take its name");
            return;
        }
        const qint64 nameNs = wall.nsecsElapsed();
        if (!waitIndexed(host, 60000)) {
            state.SkipWithError("the host did not index");
            return;
        }
        const qint64 indexedNs = wall.nsecsElapsed();
        const qint64 pid = host.process().processId();
        const qint64 cpu = cpuNs(pid);
        const long peak = peakKiB(pid);
        QElapsedTimer first;
        first.start();
        const QString listed = host.control(QStringLiteral("Messages"), {account, QStringLiteral("Lists/dev")});
        const qint64 firstNs = first.nsecsElapsed();
        const qsizetype count = QJsonDocument::fromJson(listed.toUtf8()).array().size();
        host.stop();
        if (count != 5000) {
            state.SkipWithError("the list folder does not hold its 5,000 messages");
            return;
        }
        state.SetIterationTime(double(indexedNs) / 1e9);
        state.counters["name_ms"] = double(nameNs) / 1e6;
        state.counters["cpu_ms"] = double(cpu) / 1e6;
        state.counters["peak_rss_MiB"] = double(peak) / 1024;
        state.counters["first_messages_ms"] = double(firstNs) / 1e6;
    }
}
BENCHMARK(BM_HostRestartNothingChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
