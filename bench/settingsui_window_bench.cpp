// The settings window's first show (view model, QML build, first frame with the software
// backend) against showing the kept window again. Targets: first show ≤ 250 ms, again ≤ 30 ms.
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "style/StyleIndexerStatus.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quorvane {
namespace {

std::unique_ptr<SettingsWindow> makeWindow(AppSettings& settings, NotificationCenter& center)
{
    // Nothing reaches the bus or the desktop: both permissions answer no at once.
    static StyleIndexerStatus status;
    SetupPaneModel::Environment setup;
    setup.mailAutomation = []() -> QCoro::Task<bool> { co_return false; };
    setup.accessibility = setup.mailAutomation;
    AppPaneModel::Environment app{[] { return false; }, [](bool) { return false; }, nullptr};
    auto model = std::make_unique<SettingsViewModel>(settings, center,
                                                     std::make_unique<AppPaneModel>(settings, std::move(app)),
                                                     std::make_unique<SetupPaneModel>(settings, status, std::move(setup)));
    return std::make_unique<SettingsWindow>(std::move(model));
}

// Shows the window and returns once its next frame is on screen; false after 5 s without one.
bool showAndWaitForFrame(QQuickWindow& window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.show();
    if (!swapped)
        loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

// The content is the whole settings view: four tabs, every group of the first tab.
bool isWholeView(const SettingsWindow& window)
{
    QQuickItem* root = window.rootObject();
    return window.status() == QQuickView::Ready && root &&
           root->findChild<QQuickItem*>(QStringLiteral("providersGroup")) &&
           root->findChild<QQuickItem*>(QStringLiteral("myStyleGroup"));
}

void BM_SettingsWindowFirstShow(benchmark::State& state)
{
    installTranslations();
    DefaultsStore defaults;
    AppSettings settings(defaults);
    NotificationCenter center;
    // The process's very first window compiles the QML; later ones reuse the loaded types.
    double first = -1;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = makeWindow(settings, center);
        const bool shown = showAndWaitForFrame(*window);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (first < 0)
            first = seconds;
        longest = std::max(longest, seconds);
        if (!shown || !isWholeView(*window)) {
            state.SkipWithError("the settings window showed no complete first frame");
            break;
        }
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first * 1e3;
    state.counters["max_ms"] = longest * 1e3;
}
BENCHMARK(BM_SettingsWindowFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SettingsWindowShowAgain(benchmark::State& state)
{
    installTranslations();
    DefaultsStore defaults;
    AppSettings settings(defaults);
    NotificationCenter center;
    auto window = makeWindow(settings, center);
    if (!showAndWaitForFrame(*window)) {
        state.SkipWithError("the settings window showed no first frame");
        return;
    }
    double longest = 0;
    int rendered = 0;
    QObject::connect(window.get(), &QQuickWindow::afterRendering, window.get(), [&] { ++rendered; },
                     Qt::DirectConnection);
    for (auto _ : state) {
        window->hide();
        QElapsedTimer timer;
        timer.start();
        const bool shown = showAndWaitForFrame(*window);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        if (!shown || !isWholeView(*window)) {
            state.SkipWithError("the settings window showed no frame when shown again");
            break;
        }
    }
    state.counters["max_ms"] = longest * 1e3;
    state.counters["frames"] = rendered;
}
BENCHMARK(BM_SettingsWindowShowAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace quorvane
