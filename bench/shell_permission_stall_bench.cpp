// The longest stall of the main thread while the permission watcher re-checks against a mail
// host that answers after 3 seconds: a timer on the main thread ticks every 2 ms and the
// longest gap between its ticks is the stall. Reported twice: as measured, and without the
// time the thread only waited for a processor (on a busy machine that is the machine's
// stall, not the program's). For comparison: the same stretch of time with nobody asking
// anything (what the machine alone costs), and the question asked with the blocking form
// that worker threads use.
#include "MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include "platform/axtrust/AxTrust.h"
#include "platform/consent/AutomationConsent.h"
#include "shell/PermissionWatcher.h"
#include "support/SlowMailHost.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

constexpr auto hostDelay = 3s;

class ManualTimer final : public RepeatingTimer {
public:
    void schedule(std::chrono::milliseconds, std::function<void()> tick) override { *current = std::move(tick); }
    std::shared_ptr<std::function<void()>> current = std::make_shared<std::function<void()>>();
};

// A slow host on a private bus, and the process's permission layers pointed at it.
struct SlowHostRig {
    test::SlowMailHost host{0ms};
    QDBusConnection client = host.client();

    SlowHostRig()
    {
        host.answer(QStringLiteral("IsTrusted"), {true});
        host.answer(QStringLiteral("AutomationConsent"), {QStringLiteral("granted")});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(client));
        AutomationConsent::setShared(std::make_shared<MailHostAutomationConsent>(client));
    }
    ~SlowHostRig()
    {
        AxTrust::setShared(nullptr);
        AutomationConsent::setShared(nullptr);
    }
};

void permissionWatcherTick(benchmark::State& state)
{
    SlowHostRig rig;
    auto timer = std::make_unique<ManualTimer>();
    auto tick = timer->current;
    PermissionWatcher watcher(&PermissionWatcher::mailAutomationCheck, &PermissionWatcher::accessibilityCheck,
                              std::move(timer));
    watcher.start();
    if (!test::runEventLoopUntil([&] { return bool(*tick); }, 10s)) {
        state.SkipWithError("the watcher did not start");
        return;
    }
    rig.host.setDelay(hostDelay);

    LongestStalls stalls;
    for (auto _ : state) {
        test::MainThreadProbe probe;
        test::runEventLoopFor(10ms);
        QElapsedTimer recheck;
        recheck.start();
        (*tick)();
        // The re-check ends only with the host's answer (or its budget running out, which
        // a host that takes 3 s reaches; the bus library keeps it to within a few percent),
        // never sooner.
        if (!test::runEventLoopUntil([&] { return !watcher.isChecking(); }, 10s) || recheck.elapsed() < 2500) {
            state.SkipWithError("the re-check did not wait for the host");
            return;
        }
        test::runEventLoopFor(10ms);
        stalls.add(probe);
    }
    stalls.reportAgainstOneFrame(state);
}

void idleMainThread(benchmark::State& state)
{
    idleMainThreadFor(state, hostDelay + 20ms);
}

void blockingTrustQuestion(benchmark::State& state)
{
    SlowHostRig rig;
    rig.host.setDelay(hostDelay);
    LongestStalls stalls;
    for (auto _ : state) {
        test::MainThreadProbe probe;
        test::runEventLoopFor(10ms);
        benchmark::DoNotOptimize(AxTrust::shared()->trusted(false));
        test::runEventLoopFor(10ms);
        stalls.add(probe);
    }
    stalls.report(state);
    state.SetLabel("the worker-thread form, asked on the main thread");
}

} // namespace

BENCHMARK(permissionWatcherTick)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idleMainThread)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blockingTrustQuestion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
