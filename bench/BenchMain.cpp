// The one main of every benchmark: a Qt core application (queues, timers and events
// work as in the product), then Google Benchmark. Benchmarks of windows get a GUI
// application instead, offscreen with the software Quick backend unless told otherwise.
#include "foundation/Allocator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#ifdef QUORVANE_BENCH_GUI
#include <QGuiApplication>
#endif

int main(int argc, char** argv)
{
    // As the product runs, so that stall figures measure its allocator.
    quorvane::keepAllocatorResponsive();
#ifdef QUORVANE_BENCH_GUI
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
