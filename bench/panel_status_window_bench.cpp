// The panel with every banner and the footer on screen (offscreen): the main-thread cost of
// one published change of the model (the shown message, or a further provider failure)
// until the scene has taken it. Target: ≤ 2 ms p50. The keyring is never read while drawing:
// the run fails when the key reader is called after the first frame.
#include "drafting/PanelTestWorld.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/Localization.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelBanners.h"
#include "panel/PanelFooter.h"
#include "panel/PanelView.h"
#include "platform/DefaultsStore.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/ProviderCatalogue.h"
#include "settings/AppSettings.h"
#include "shell/PermissionWatcher.h"
#include "shell/RepeatingTimer.h"
#include "ui/TovrelDesign.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace quorvane {
namespace {

// Times alternating changes to a panel model, each together with the event pass that follows it,
// against a real PanelView loaded into a QQuickView. Settings, key reader, readiness, permissions
// and outage rule are fixed answers, and NoTimer drops whatever it is asked to schedule, so the
// drawn state depends only on the changes made here. Set-up runs first, then a settling wait, then
// the timed loop, and only then the checks that make the figures count. The view and window point
// at locals declared before them, which are therefore destroyed after them.
struct NoTimer final : RepeatingTimer {
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
};

// Runs a nested event loop for a fixed time, so queued events and timers are delivered meanwhile;
// it waits for no particular condition.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_PanelStatusChange(benchmark::State& state)
{
    installTranslations();
    registerDesignModule();
    registerProviderModule();
    test::PanelWorld world;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    settings.setPanelSimpleMode(false);
    settings.setActiveProvider(AIProviderKind::claude);
    NotificationCenter center;
    // Atomic, so the count stays right even if the reader is called off the main thread.
    std::atomic<int> keyReads{0};
    ProviderKeyPresence keys([&](AIProviderKind kind) -> std::optional<QString> {
        ++keyReads;
        return kind == AIProviderKind::gemini ? std::optional<QString>(QStringLiteral("g-key")) : std::nullopt;
    });
    keys.refreshCloudKinds();
    LocalProviderReadinessStore readiness(settings, [](AIProviderKind, LocalProviderReadinessStore::Configuration,
                                                       CancellationToken) -> QCoro::Task<ProviderReadinessState> {
        co_return ProviderReadinessState::ready();
    });
    // Both checks answer false; the run ends by requiring the mailAutomation state.
    PermissionWatcher perms([]() -> QCoro::Task<bool> { co_return false; },
                            []() -> QCoro::Task<bool> { co_return false; }, std::make_unique<NoTimer>());
    auto model = test::makeModel(world);

    PanelViewEnvironment env;
    env.settings = &settings;
    env.defaults = &defaults;
    env.notifications = &center;
    env.permissions = &perms;
    env.scheduler = &QtOneShotScheduler::shared();
    // The view reads the test world's clock, not the system's.
    env.now = [&] { return world.now; };
    env.keyPresence = &keys;
    env.refreshReadiness = [](AIProviderKind, CancellationToken) {};
    env.openSettingsPane = [](const QString&, const QString&) {};
    env.status.readiness = &readiness;
    env.status.brokenRule = [](AIProviderKind, const QString&) {
        return std::optional<BrokenProviderRule>(
            BrokenProviderRule{QStringLiteral("claude"), std::nullopt, QStringLiteral("Outage upstream"), {}});
    };
    PanelView view(*model, env);

    QQuickView window;
    // Both names must be in the root context before the component is created, because its bindings
    // look them up.
    window.rootContext()->setContextProperty(QStringLiteral("panelView"), &view);
    window.rootContext()->setContextProperty(QStringLiteral("panelModel"), model.get());
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(720, 660);
    if (!window.rootObject()) {
        QQmlComponent component(window.engine());
        component.setData("import QtQuick\nimport \"qrc:/qt/qml/Quorvane/Panel\"\n"
                          "PanelRoot { panel: null; view: panelView; model: panelModel }",
                          QUrl(QStringLiteral("qrc:/bench/PanelStatus.qml")));
        window.setContent(QUrl(), &component, component.create(window.rootContext()));
    }
    if (!window.rootObject()) {
        state.SkipWithError("the panel's QML did not load");
        return;
    }
    window.show();
    // Three failures: every banner shows.
    for (int i = 0; i < 3; ++i)
        model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
    settle(300);
    // Taken after settling, so key reads from set-up and the first frames are not held against the
    // timed loop.
    const int readsBefore = keyReads;

    QList<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Even passes publish a message with a fresh id (m0, m2, up to m298), odd ones a further
        // failure: 150 of each in 300 passes.
        if (i % 2 == 0)
            model->setLiveMessage(test::sampleMessage(QStringLiteral("m%1").arg(i)));
        else
            model->setProviderFailureEvent(PanelProviderFailureEvent::make(AIProviderKind::claude));
        // Inside the timed span, because work the change only queued would otherwise go
        // unmeasured.
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.append(seconds);
        ++i;
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.isEmpty()) {
        // With 300 samples this is index 150 of the sorted list, the 151st smallest; 0.0015 s is
        // reported as 1.5.
        state.counters["p50_ms"] = samples[samples.size() / 2] * 1000;
        state.counters["max_ms"] = samples.last() * 1000;
    }
    // Checked after the loop, so a banner lost during the timed changes also fails the run; only
    // the first failing condition is reported.
    if (!view.banners().killSwitchShown() || !view.banners().failureShown()
        || view.banners().permissionState() != PanelBanners::PermissionState::mailAutomation)
        state.SkipWithError("the banners are not all shown");
    else if (view.footer().footerStatus().label.isEmpty())
        state.SkipWithError("the footer shows no status");
    else if (keyReads != readsBefore)
        state.SkipWithError("the keyring was read while drawing");
}
// Manual time makes the library use the seconds passed to SetIterationTime, leaving the sample
// bookkeeping out of the result.
BENCHMARK(BM_PanelStatusChange)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvane
