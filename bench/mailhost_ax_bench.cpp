// Setting a megabyte (and a quarter of one) of text without a line break into a shown
// compose window's body
// through the accessibility tree (what a client does to insert a long draft), until
// the host is idle again: the call plus the layout and paint that follow it. Once as
// a paragraph of words, once as one unbroken run (a pasted encoded blob); and once
// more each with the body focused, as a client that focuses it first leaves it (its
// caret is drawn then, which must not lay the paragraph out again). Checks that the
// body then holds exactly that text.
//
// Widgets need a QApplication, and the shared benchmark main makes a core application,
// so each measurement runs in a child process of this program: its entry point is
// wrapped (mailhost_ax_bench.libs passes --wrap=main to the linker), and started again
// with QUORVANE_AX_BENCH_CHILD set it measures once and reports on stdout instead.
#include "PageFaults.h"

#include "mailhost/core/MailStore.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <sys/resource.h>

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

QString textOf(qsizetype chars, bool words)
{
    static const char* const vocabulary[] = {"the", "quarterly", "numbers", "look", "better", "than", "expected,",
                                             "and", "we", "should", "plan", "the", "offsite", "agenda", "soon."};
    QString text;
    text.reserve(chars + 32);
    if (words) {
        for (int i = 0; text.size() < chars; ++i)
            text += QLatin1String(vocabulary[(i * 7 + i / 13) % 15]) + u' ';
    } else {
        for (int i = 0; text.size() < chars; ++i)
            text += QChar(u'A' + (i * 31 + i / 7) % 26);
    }
    text.truncate(chars);
    return text;
}

int runChild(int argc, char** argv, const char* variant)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MailStore store(HostConfig{}, QString());
    WindowRegistry windows;
    ComposeWindow window(&store, ComposeContent{});
    windows.add(&window);
    window.show();
    QCoreApplication::processEvents();
    AxTree ax(&windows);
    const quint64 body = ax.elementFor(window.bodyEditor());
    if (QByteArray(variant).endsWith("-focused")) {
        windows.activate(&window);
        window.bodyEditor()->setFocus();
        QCoreApplication::processEvents();
    }
    const qsizetype chars = qEnvironmentVariableIntValue("QUORVANE_AX_BENCH_CHARS");
    const QString text = textOf(chars, QByteArray(variant).startsWith("words"));
    const json value = text.toStdString();

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    const AxResult set = ax.setAttribute(body, QStringLiteral("AXValue"), value);
    QCoreApplication::processEvents(); // the layout and paint the change causes
    const qint64 ns = timer.nsecsElapsed();
    getrusage(RUSAGE_SELF, &after);

    const bool ok = set.ok() && ax.attribute(body, QStringLiteral("AXNumberOfCharacters")).value == chars
                    && window.bodyEditor()->toPlainText() == text;
    std::printf("%lld %d %ld\n", static_cast<long long>(ns), ok ? 1 : 0, after.ru_minflt - before.ru_minflt);
    std::fflush(stdout);
    return 0;
}

void setText(benchmark::State& state, const char* variant)
{
    const qint64 chars = state.range(0);
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_AX_BENCH_CHILD"), QString::fromLatin1(variant));
        env.insert(QStringLiteral("QUORVANE_AX_BENCH_CHARS"), QString::number(chars));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 3 || out[1] != "1") {
            state.SkipWithError("the body does not hold the text that was set");
            return;
        }
        state.SetIterationTime(double(out[0].toLongLong()) / 1e9);
        state.counters["page_faults"] = out[2].toDouble();
    }
    state.counters["page_fault_us"] = pageFaultMicros();
    state.SetBytesProcessed(state.iterations() * chars * qint64(sizeof(QChar)));
}

// A quarter and a whole megabyte (UTF-16 units): the time grows with the length.
void BM_SetWords(benchmark::State& state) { setText(state, "words"); }
BENCHMARK(BM_SetWords)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SetUnbroken(benchmark::State& state) { setText(state, "unbroken"); }
BENCHMARK(BM_SetUnbroken)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SetWordsFocused(benchmark::State& state) { setText(state, "words-focused"); }
BENCHMARK(BM_SetWordsFocused)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SetUnbrokenFocused(benchmark::State& state) { setText(state, "unbroken-focused"); }
BENCHMARK(BM_SetUnbrokenFocused)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

extern "C" int __real_main(int argc, char** argv);

// The program's entry: the measuring child, or the benchmark main.
extern "C" int __wrap_main(int argc, char** argv)
{
    if (const char* variant = std::getenv("QUORVANE_AX_BENCH_CHILD"))
        return runChild(argc, argv, variant);
    return __real_main(argc, argv);
}
