// Setting a megabyte of text without a line break into a shown compose window's body
// through the accessibility tree (what a client does to insert a long draft), until
// the host is idle again: the call plus the layout and paint that follow it. Once as
// a paragraph of words, once as one unbroken run (a pasted encoded blob). Checks that
// the body then holds exactly that text.
//
// Widgets need a QApplication, and the shared benchmark main makes a core application,
// so each measurement runs in a child process of this program: its entry point is
// wrapped (mailhost_ax_bench.libs passes --wrap=main to the linker), and started again
// with QUORVANE_AX_BENCH_CHILD set it measures once and reports on stdout instead.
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

using namespace quorvane::mailhost;
using nlohmann::json;

namespace {

constexpr int kChars = 1024 * 1024;

QString megabyte(bool words)
{
    static const char* const vocabulary[] = {"the", "quarterly", "numbers", "look", "better", "than", "expected,",
                                             "and", "we", "should", "plan", "the", "offsite", "agenda", "soon."};
    QString text;
    text.reserve(kChars + 32);
    if (words) {
        for (int i = 0; text.size() < kChars; ++i)
            text += QLatin1String(vocabulary[(i * 7 + i / 13) % 15]) + u' ';
    } else {
        for (int i = 0; text.size() < kChars; ++i)
            text += QChar(u'A' + (i * 31 + i / 7) % 26);
    }
    text.truncate(kChars);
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
    const QString text = megabyte(qstrcmp(variant, "words") == 0);
    const json value = text.toStdString();

    QElapsedTimer timer;
    timer.start();
    const AxResult set = ax.setAttribute(body, QStringLiteral("AXValue"), value);
    QCoreApplication::processEvents(); // the layout and paint the change causes
    const qint64 ns = timer.nsecsElapsed();

    const bool ok = set.ok() && ax.attribute(body, QStringLiteral("AXNumberOfCharacters")).value == kChars
                    && window.bodyEditor()->toPlainText() == text;
    if (!set.ok())
        std::fprintf(stderr, "%s: %s\n", qPrintable(set.error), qPrintable(set.message));
    std::printf("%lld %d\n", static_cast<long long>(ns), ok ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

void setMegabyte(benchmark::State& state, const char* variant)
{
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_AX_BENCH_CHILD"), QString::fromLatin1(variant));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 2 || out[1] != "1") {
            state.SkipWithError("the body does not hold the text that was set");
            return;
        }
        state.SetIterationTime(double(out[0].toLongLong()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * kChars * qint64(sizeof(QChar)));
}

void BM_SetMegabyteOfWords(benchmark::State& state) { setMegabyte(state, "words"); }
BENCHMARK(BM_SetMegabyteOfWords)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SetMegabyteUnbroken(benchmark::State& state) { setMegabyte(state, "unbroken"); }
BENCHMARK(BM_SetMegabyteUnbroken)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

extern "C" int __real_main(int argc, char** argv);

// The program's entry: the measuring child, or the benchmark main.
extern "C" int __wrap_main(int argc, char** argv)
{
    if (const char* variant = std::getenv("QUORVANE_AX_BENCH_CHILD"))
        return runChild(argc, argv, variant);
    return __real_main(argc, argv);
}
