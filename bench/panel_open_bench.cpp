// The floating panel on a real X server (run it under tests/support/with-xvfb): the time from
// a Ctrl+Shift+M typed by another X client (XTest) to the panel's first frame on screen, for
// a panel made in the hot key's handler (cold), for the first show of a panel prepared at
// idle after launch (as the application does), and for showing the kept panel again.
// Target: ≤ 30 ms p50 for the prepared and the kept panel. Also the main-thread cost of one
// keystroke into the request field in the full layout (target ≤ 2 ms).
#include "drafting/PanelTestWorld.h"
#include "foundation/Localization.h"
#include "panel/FloatingPanel.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelContext.h"
#include "panel/PanelRequest.h"
#include "platform/DefaultsStore.h"
#include "platform/activewindow/ActiveWindow.h"
#include "platform/announcer/Announcer.h"
#include "platform/hotkeys/X11HotkeyBackend.h"
#include "settings/AppSettings.h"
#include "shell/GlobalHotkey.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace quorvane {
namespace {

constexpr xcb_keysym_t controlL = 0xffe3, shiftL = 0xffe1, keyM = 0x006d;

// Another program on the display: it types Ctrl+Shift+M as a keyboard would.
class Typist {
public:
    Typist()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {
    }
    ~Typist()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection); }
    void ctrlShiftM()
    {
        const xcb_keycode_t codes[] = {code(controlL), code(shiftL), code(keyM)};
        for (xcb_keycode_t c : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, c, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (int i = 2; i >= 0; --i)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, codes[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

private:
    xcb_keycode_t code(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
};

struct Fixture {
    test::PanelWorld world;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    NotificationCenter center;
    RecordingAnnouncer announcer;
    GlobalHotkey hotkeys{std::make_shared<X11HotkeyBackend>(), center};
    std::unique_ptr<FloatingPanel> panel;
    Typist typist;

    Fixture() { settings.setPanelSimpleMode(false); }

    std::unique_ptr<FloatingPanel> make()
    {
        FloatingPanel::Environment env;
        env.model = world.environment();
        env.view.settings = &settings;
        env.view.defaults = &defaults;
        env.view.notifications = &center;
        env.view.refreshReadiness = [](AIProviderKind, CancellationToken) {};
        env.view.announcer = &announcer;
        env.view.scheduler = &QtOneShotScheduler::shared();
        env.frames = &defaults;
        env.activeWindow = ActiveWindow::system();
        return std::make_unique<FloatingPanel>(std::move(env));
    }

    // Types the hot key and waits for the panel's next frame; the seconds in between, or -1.
    double openByHotkey(bool makeInHandler)
    {
        QElapsedTimer timer;
        std::atomic<qint64> swappedAt{-1};
        QEventLoop loop;
        QMetaObject::Connection swapped;
        auto watch = [&] {
            swapped = QObject::connect(
                &panel->window(), &QQuickWindow::frameSwapped, &loop,
                [&] {
                    qint64 expected = -1;
                    swappedAt.compare_exchange_strong(expected, timer.nsecsElapsed());
                    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
        };
        hotkeys.registerKey(GlobalHotkey::panelHotkeyId, GlobalHotkey::panelKey, GlobalHotkey::panelModifiers, [&] {
            if (makeInHandler || !panel) {
                panel = make();
                watch();
            }
            panel->showWithCues();
        });
        if (panel && !makeInHandler)
            watch();
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        timer.start();
        typist.ctrlShiftM();
        loop.exec();
        QObject::disconnect(swapped);
        hotkeys.unregisterKey(GlobalHotkey::panelHotkeyId);
        return swappedAt < 0 ? -1 : double(swappedAt) / 1e9;
    }

    void hide()
    {
        panel->orderOut();
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
    }
};

void report(benchmark::State& state, QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.isEmpty())
        return;
    state.counters["p50_ms"] = samples[samples.size() / 2] * 1000;
    state.counters["max_ms"] = samples.last() * 1000;
}

void BM_PanelOpen(benchmark::State& state)
{
    installTranslations();
    const int mode = int(state.range(0)); // 0 cold, 1 prepared at idle, 2 shown again
    Fixture f;
    if (!f.typist.ok() || !QGuiApplication::platformName().startsWith(u"xcb")) {
        state.SkipWithError("needs an X server (run under tests/support/with-xvfb)");
        return;
    }
    QList<double> samples;
    for (auto _ : state) {
        if (mode == 0) {
            f.panel.reset();
        } else if (!f.panel) {
            f.panel = f.make();
        } else if (mode == 1) {
            f.panel = f.make();
        }
        if (mode == 2 && !f.panel->isVisible() && samples.isEmpty()) {
            (void)f.openByHotkey(false); // the first show is not what this measures
            f.hide();
        }
        const double seconds = f.openByHotkey(mode == 0);
        if (seconds < 0) {
            state.SkipWithError("no frame within 5 s");
            return;
        }
        state.SetIterationTime(seconds);
        samples.append(seconds);
        state.PauseTiming();
        f.hide();
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_PanelOpen)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"cold0_prepared1_again2"})->UseManualTime()
    ->Iterations(15)->Unit(benchmark::kMillisecond);

// One keystroke into the request field: the model publishes, the view's bindings follow
// (the seven pills are evaluated again), the scene is polished for the next frame.
void BM_PanelKeystroke(benchmark::State& state)
{
    installTranslations();
    Fixture f;
    f.panel = f.make();
    f.panel->showWithCues();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    QString text = QStringLiteral("Thanks for the update, ");
    QList<double> samples;
    for (auto _ : state) {
        text.append(QChar(char16_t(u'a' + samples.size() % 26)));
        QElapsedTimer timer;
        timer.start();
        f.panel->viewModel().setInput(text);
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.append(seconds);
    }
    if (f.panel->viewModel().input() != text)
        state.SkipWithError("the keystroke did not reach the model");
    else if (f.panel->view().request().pills().size() != 7)
        state.SkipWithError("the pills are not shown");
    report(state, samples);
}
BENCHMARK(BM_PanelKeystroke)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// One published change with the context rows present (full layout): a pinned message while
// the mail program's selection moves between two messages, so the chip's drift warning, help
// text and announcement come and go; the teaser and the error row stay. The sender was looked
// up once before timing. Target: <= 2 ms of main-thread time per change.
void BM_PanelContextChange(benchmark::State& state)
{
    installTranslations();
    Fixture f;
    int lookups = 0;
    f.panel = [&] {
        FloatingPanel::Environment env;
        env.model = f.world.environment();
        env.view.settings = &f.settings;
        env.view.defaults = &f.defaults;
        env.view.notifications = &f.center;
        env.view.refreshReadiness = [](AIProviderKind, CancellationToken) {};
        env.view.announcer = &f.announcer;
        env.view.scheduler = &QtOneShotScheduler::shared();
        env.view.context.senderInsight = [&lookups](QString address) -> QCoro::Task<SenderInsight> {
            ++lookups;
            SenderProfile profile{address};
            profile.totalSent = 5;
            SenderInsight insight{profile, QStringLiteral("5 messages · neutral, medium")};
            co_return insight;
        };
        env.view.context.readiness = [](AIProviderKind) { return ProviderReadinessState::ready(); };
        env.frames = &f.defaults;
        env.activeWindow = ActiveWindow::system();
        return std::make_unique<FloatingPanel>(std::move(env));
    }();
    PanelViewModel& model = f.panel->viewModel();
    auto message = [](const QString& id, const QString& sender) {
        MailMessageRef m = test::sampleMessage(id);
        m.sender = sender;
        m.recipients = {QStringLiteral("me@example.org"), QStringLiteral("bo@example.org")};
        return m;
    };
    const MailMessageRef pinned = message(QStringLiteral("m1"), QStringLiteral("\"Ann Lee\" <ann@example.org>"));
    const MailMessageRef other = message(QStringLiteral("m2"), QStringLiteral("Bo <bo@example.org>"));
    model.setLiveMessage(pinned);
    model.togglePin();
    model.setLastError(QStringLiteral("The server closed the connection."));
    f.panel->showWithCues();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    const int lookupsBefore = lookups;
    QList<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model.setLiveMessage(samples.size() % 2 == 0 ? other : pinned);
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.append(seconds);
    }
    const PanelContext& context = f.panel->view().context();
    if (context.chipForm() != QStringLiteral("message") || !context.showErrorRow() || context.historyBadge().isEmpty())
        state.SkipWithError("the context rows are not shown");
    else if (lookups != lookupsBefore)
        state.SkipWithError("a redraw looked the sender up again");
    report(state, samples);
}
BENCHMARK(BM_PanelContextChange)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvane
