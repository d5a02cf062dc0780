// Onboarding's once-a-second work on the compose plug-in step and the lookup behind it.
// - BM_PluginStepTick: one tick with the presence refresh (scripted launch date and report,
//   answered at once as a fake bus does); target ≤ 0.5 ms on the main thread.
// - BM_MailLaunchDateRoundTrip: the launch-date lookup against a running mail host on the
//   session bus (started here on a temporary mailbox when none runs), one asynchronous bus
//   call plus two small kernel files; reported with its p99 ("p99_ms"), target ≤ 2 ms.
#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/MailHostBus.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "shell/PermissionWatcher.h"
#include "style/StyleIndexerStatus.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

class ImmediateScheduler final : public OnboardingScheduler {
public:
    void after(std::chrono::milliseconds, QObject*, std::function<void()>) override {}
};

void BM_PluginStepTick(benchmark::State& state)
{
    installTranslations();
    SystemClock clock;
    auto no = []() -> QCoro::Task<bool> { co_return false; };
    PermissionWatcher watcher(no, no);
    StyleIndexerStatus status;
    const QDateTime launched = clock.now().addSecs(-60);
    OnboardingViewModel::Services services;
    services.permissions = &watcher;
    services.indexerStatus = &status;
    services.clock = &clock;
    services.scheduler = std::make_shared<ImmediateScheduler>();
    std::int64_t lookups = 0;
    services.mailLaunchDate = [launched, &lookups]() -> QCoro::Task<std::optional<QDateTime>> {
        ++lookups;
        const std::optional<QDateTime> date = launched;
        co_return date;
    };
    services.extensionLastSeen = [&clock]() -> QCoro::Task<std::optional<QDateTime>> { co_return clock.now(); };
    OnboardingViewModel model(services);
    model.goToStep(OnboardingStep::mailExtension);
    model.goToStep(OnboardingStep::teachVoice);
    for (auto _ : state) {
        // Back on the step each round, so that every tick refreshes and tests the goal.
        model.goToStep(OnboardingStep::mailExtension);
        model.tick();
        benchmark::DoNotOptimize(model.extensionPresence());
    }
    if (model.extensionPresence() != MailExtensionPresence::enabled)
        state.SkipWithError("the plug-in was not seen");
    state.counters["lookups_per_tick"] = double(lookups - 1) / double(state.iterations());
}
BENCHMARK(BM_PluginStepTick)->Unit(benchmark::kMicrosecond);

bool hostRuns(const QDBusConnection& bus)
{
    return bus.interface() && bus.interface()->isServiceRegistered(mailhostbus::service).value();
}

void BM_MailLaunchDateRoundTrip(benchmark::State& state)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        state.SkipWithError("no session bus (run under dbus-run-session)");
        return;
    }
    QTemporaryDir data;
    QProcess host;
    if (!hostRuns(bus)) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(QUORVANE_MAILHOST_EXE), {QStringLiteral("--data-dir"), data.path()});
        for (int i = 0; i < 300 && !hostRuns(bus); ++i)
            QThread::msleep(20);
        if (!hostRuns(bus)) {
            state.SkipWithError("the mail host did not start");
            return;
        }
    }
    LinuxWorkspace workspace;
    std::vector<double> samples;
    std::optional<QDateTime> date;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<std::optional<QDateTime>> lookup = workspace.launchDate(QStringLiteral("com.apple.mail"));
        date = QCoro::waitFor(std::move(lookup));
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (host.state() != QProcess::NotRunning) {
        host.terminate();
        host.waitForFinished(3000);
    }
    if (!date || *date > QDateTime::currentDateTimeUtc()) {
        state.SkipWithError("no plausible launch date");
        return;
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}
BENCHMARK(BM_MailLaunchDateRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
} // namespace quorvane
