// What a flood of 2,000 broadcast wake-ups from another program costs the main thread: the
// longest stall of its loop (a timer ticking every 2 ms; also without the time the thread only
// waited for a processor) and the processor time the main thread spent while the flood was
// received, the sender's user asked of the bus and the observers woken. For comparison, the
// same stretch with nothing sent.
#include "MainThreadStalls.h"

#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"
#include "support/PrivateBus.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

constexpr int floodSize = 2000;
const QString floodName = QStringLiteral("bench.flood");
const QString endName = QStringLiteral("bench.flood.end");

double mainThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void signalFlood(benchmark::State& state)
{
    test::PrivateBus bus;
    LongestStalls stalls;
    double cpuMs = 0;
    int woken = 0;
    for (auto _ : state) {
        QDBusConnection flooder = bus.connect();
        DBusCrossProcessSignal observer(bus.connect());
        std::atomic<int> floodWakes = 0;
        std::atomic<bool> ended = false;
        observer.observe(floodName, [&] { ++floodWakes; });
        observer.observe(endName, [&] { ended = true; });

        test::MainThreadProbe probe;
        const double before = mainThreadCpuMs();
        std::thread sending([&] {
            for (int n = 0; n < floodSize; ++n) {
                QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(DBusCrossProcessSignal::path),
                                                                 QLatin1String(DBusCrossProcessSignal::interface),
                                                                 QLatin1String(DBusCrossProcessSignal::member));
                signal << (n + 1 == floodSize ? endName : floodName);
                flooder.send(signal);
            }
        });
        const bool done = test::runEventLoopUntil([&] { return ended.load(); }, 60s);
        sending.join();
        if (!done) {
            state.SkipWithError("the flood's last wake-up never came");
            return;
        }
        cpuMs = std::max(cpuMs, mainThreadCpuMs() - before);
        stalls.add(probe);
        woken = std::max(woken, floodWakes.load());
    }
    stalls.report(state);
    state.counters["main_thread_cpu_ms"] = cpuMs;
    state.counters["wakes_per_flood"] = woken;
}
BENCHMARK(signalFlood)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void nothingSent(benchmark::State& state)
{
    idleMainThreadFor(state, 300ms);
}
BENCHMARK(nothingSent)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
