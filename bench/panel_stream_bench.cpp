// A streamed answer on screen, end to end in one process: the local OpenAI-compatible
// provider reads server-sent events from a loopback fake server, the panel model publishes
// each piece, and the answer area (its real QML in a shown window) writes it into the text
// document. Two figures:
// - first token: from the server writing the first event to the first swapped frame that
//   shows its text (median and worst of 50 answers); goal at most 10 ms;
// - 10,000 events of about 5 characters sent as fast as the server can: the longest gap of a
//   1 ms main-thread heartbeat from the first shown text to the finished answer, once shown
//   as text and once as the action-item list; goal at most 16 ms.
// Run under the Xvfb helper (tests/support/with-xvfb) for real frames; offscreen works too.
// The loopback server's header is the TLS-capable build of cpp-httplib.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <benchmark/benchmark.h>

#include "MainThreadStalls.h"
#include "PanelBenchSupport.h"
#include "drafting/PanelViewModel.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelActionItems.h"
#include "panel/PanelOutput.h"
#include "panel/PanelView.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/LoopbackServer.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "ui/TovrelDesign.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace quorvane;
using quorvane::bench::Sandbox;
using namespace std::chrono_literals;

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string deltaEvent(const std::string& text)
{
    return "data: " + nlohmann::json({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}).dump() + "\n\n";
}

// The fake model server: each answer is `events`; with `holdAfterFirst` the rest waits until
// release() (or half a second), so the first event stands alone on the wire.
struct FakeModelServer {
    testing::LoopbackServer server;
    std::vector<std::string> events;
    bool holdAfterFirst = false;
    std::atomic<qint64> firstEventWrittenNs{0};
    std::mutex lock;
    std::condition_variable released;
    bool isReleased = false;

    FakeModelServer()
    {
        server.get("/v1/models", [](auto&, httplib::Response& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"bench","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [this](auto&, httplib::Response& response, int) {
            response.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
                for (std::size_t i = 0; i < events.size(); ++i) {
                    if (!sink.write(events[i].data(), events[i].size()))
                        return false;
                    if (i == 0) {
                        firstEventWrittenNs = nowNs();
                        if (holdAfterFirst) {
                            std::unique_lock guard(lock);
                            released.wait_for(guard, 500ms, [this] { return isReleased; });
                        }
                    }
                }
                const std::string done = "data: [DONE]\n\n";
                sink.write(done.data(), done.size());
                sink.done();
                return true;
            });
        });
        server.start();
    }
    void arm()
    {
        std::lock_guard guard(lock);
        isReleased = false;
        firstEventWrittenNs = 0;
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            isReleased = true;
        }
        released.notify_all();
    }
};

// The selected message the action-items action reads.
MailMessageRef selectedMessage()
{
    return bench::loadedMessage(QStringLiteral("Board notes"), QStringLiteral("Please list what the board asked of us."));
}

PanelEnvironment environment(ActivityHistoryStore& activity, const QString& folder, bool readsMessage)
{
    PanelEnvironment env = bench::permissivePanelEnvironment(activity, folder + QStringLiteral("/recent_cues.json"));
    env.model = [](AIProviderKind) { return QStringLiteral("bench"); };
    env.isMailRunning = [readsMessage]() -> QCoro::Task<bool> { co_return readsMessage; };
    if (readsMessage) {
        const MailMessageRef message = selectedMessage();
        env.selectedIdentity = [message] { return std::optional<QString>(QStringLiteral("rfc:") + message.id); };
        env.selectedMetadata = [message] { return message; };
        env.hydrate = [](const MailMessageRef& m) { return m; };
        env.selectedMetadataAsync = [message]() -> QCoro::Task<MailMessageRef> { co_return message; };
        env.hydrateAsync = [](MailMessageRef m) -> QCoro::Task<MailMessageRef> { co_return m; };
    }
    auto provider = std::make_shared<LocalOpenAIProvider>();
    env.provider = [provider]() -> std::shared_ptr<AIProvider> { return provider; };
    env.promptServices = [] { return bench::inertPromptServices(); };
    return env;
}

// The panel's answer area in a shown window, over a real model and view; the action decides
// whether the answer shows as text or as the action-item list.
struct Scene {
    ActivityHistoryStore activity;
    PanelViewModel model;
    PanelView view;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QTextDocument* document = nullptr;
    PanelAction action = PanelAction::freeform;

    explicit Scene(const QString& folder, PanelAction shownAs = PanelAction::freeform)
        : activity(folder + QStringLiteral("/activity.json"))
        , model(environment(activity, folder, shownAs == PanelAction::extractActions))
        , view(model, [] {
            PanelViewEnvironment env;
            env.settings = &AppSettings::shared();
            env.scheduler = &QtOneShotScheduler::shared();
            env.now = [] { return QDateTime::currentDateTimeUtc(); };
            return env;
        }())
    {
        action = shownAs;
        registerDesignModule();
        engine.rootContext()->setContextProperty(QStringLiteral("panelView"), &view);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport \"qrc:/qt/qml/Quorvane/Panel\"\n"
                          "Rectangle { width: 640; height: 480; color: \"white\"\n"
                          "  OutputArea { x: 14; y: 14; width: 612; view: panelView\n"
                          "    actionItemsSlot: ActionItemList { view: panelView } } }\n",
                          QUrl(QStringLiteral("qrc:/bench/StreamScene.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        root->setParentItem(window.contentItem());
        window.resize(640, 480);
        window.show();
        if (auto* text = root->findChild<QQuickItem*>(QStringLiteral("output.text")))
            document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        test::runEventLoopUntil([&] { return window.isExposed(); }, 5s);
    }
    void start()
    {
        if (action == PanelAction::extractActions)
            model.setLiveMessage(selectedMessage());
        model.setCurrentAction(action);
        model.setCurrentInputMayPersist(false);
        model.setInput(QStringLiteral("Write the note"));
        model.run(action);
    }
};

void prepareSettings(FakeModelServer& server)
{
    AppSettings& settings = AppSettings::shared();
    settings.setLocalOpenAIBaseURL(server.server.url(QString()).toString());
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("bench")}});
}

void BM_FirstTokenOnScreen(benchmark::State& state)
{
    static Sandbox sandbox;
    FakeModelServer server;
    server.events = {deltaEvent("Hello"), deltaEvent(" Ann")};
    server.holdAfterFirst = true;
    prepareSettings(server);
    Scene scene(sandbox.dir.path());
    if (!scene.document) {
        state.SkipWithError("the answer area did not load");
        return;
    }
    std::atomic<bool> textInDocument{false};
    std::atomic<bool> syncedWithText{false};
    std::atomic<qint64> shownNs{0};
    QObject::connect(scene.document, &QTextDocument::contentsChanged,
                     [&] { textInDocument = !scene.document->isEmpty(); });
    QObject::connect(&scene.window, &QQuickWindow::beforeSynchronizing, &scene.window,
                     [&] { syncedWithText = textInDocument.load(); }, Qt::DirectConnection);
    QObject::connect(&scene.window, &QQuickWindow::frameSwapped, &scene.window, [&] {
        if (syncedWithText && shownNs == 0)
            shownNs = nowNs();
    }, Qt::DirectConnection);

    std::vector<double> overheads;
    bool wrong = false;
    for (auto _ : state) {
        overheads.clear();
        for (int run = 0; run < 50; ++run) {
            server.arm();
            textInDocument = false;
            syncedWithText = false;
            shownNs = 0;
            scene.start();
            const bool shown = test::runEventLoopUntil([&] { return shownNs != 0; }, 5s);
            if (!shown || !scene.document->toPlainText().startsWith(QStringLiteral("Hello"))) {
                qWarning("run %d: shown %d, text \"%s\", error \"%s\"", run, int(shown),
                         qPrintable(scene.document->toPlainText()), qPrintable(scene.model.lastError().value_or(QString())));
                wrong = true;
            }
            if (shown)
                overheads.push_back(double(shownNs - server.firstEventWrittenNs) / 1e6);
            server.release();
            test::runEventLoopUntil([&] { return !scene.model.isStreaming(); }, 5s);
        }
    }
    QThreadPool::globalInstance()->waitForDone();
    if (wrong || overheads.empty()) {
        state.SkipWithError("the first token did not reach the screen");
        return;
    }
    std::sort(overheads.begin(), overheads.end());
    const double median = overheads[overheads.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = overheads.back();
    state.SetLabel(median <= 10 ? "median within 10 ms" : "MEDIAN ABOVE 10 MS");
}
BENCHMARK(BM_FirstTokenOnScreen)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same stream shown as text or, for the action-items action, as the list.
void tenThousandPieces(benchmark::State& state, PanelAction action)
{
    static Sandbox sandbox;
    FakeModelServer server;
    const char* const words[] = {"plan ", "the ", "board", " note", "s, we", " meet", " at 3", ".\n"};
    for (int i = 0; i < 10000; ++i)
        server.events.push_back(deltaEvent(i % 80 == 79 ? ".\n\n" : words[i % 8]));
    prepareSettings(server);
    Scene scene(sandbox.dir.path(), action);
    if (!scene.document) {
        state.SkipWithError("the answer area did not load");
        return;
    }
    const bool asList = action == PanelAction::extractActions;
    ActionItemLinesModel& lines = scene.view.actionItems().lines();
    LongestStalls stalls;
    bool wrong = false;
    for (auto _ : state) {
        std::unique_ptr<test::MainThreadProbe> probe;
        const auto startProbe = [&] {
            if (!probe && !scene.model.streamingOutput().isEmpty())
                probe = std::make_unique<test::MainThreadProbe>(1ms);
        };
        QMetaObject::Connection first =
            asList ? QObject::connect(&lines, &QAbstractItemModel::rowsInserted, startProbe)
                   : QObject::connect(scene.document, &QTextDocument::contentsChanged, startProbe);
        scene.start();
        const bool finished = test::runEventLoopUntil([&] { return scene.model.isDone(); }, 120s);
        QObject::disconnect(first);
        // A flood faster than the view writes is shown over a few more frames: the probe runs
        // until all of it is on screen.
        bool shown = false;
        if (asList) {
            // Every line is a row, and the last one is in sight.
            const QString last = QStringLiteral("actionItemLine.%1").arg(lines.count() - 1);
            shown = lines.lines() == PanelActionItems::renderedActionItems(scene.model.streamingOutput())
                && test::runEventLoopUntil([&] { return bench::findDrawnItem(scene.root.get(), last) != nullptr; }, 5s);
        } else {
            shown = test::runEventLoopUntil([&] {
                return scene.view.output().editable() && scene.document->toPlainText() == scene.model.streamingOutput();
            }, 5s);
        }
        if (probe)
            stalls.add(*probe);
        wrong = wrong || !finished || !probe || !shown || scene.model.streamingOutput().size() < 40000;
    }
    QThreadPool::globalInstance()->waitForDone();
    if (wrong)
        state.SkipWithError("the answer on screen is not the streamed one");
    if (asList)
        state.counters["rows"] = double(lines.count());
    stalls.reportAgainstOneFrame(state);
}

void BM_TenThousandPiecesWithoutAStall(benchmark::State& state) { tenThousandPieces(state, PanelAction::freeform); }
BENCHMARK(BM_TenThousandPiecesWithoutAStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TenThousandPiecesAsActionItemsWithoutAStall(benchmark::State& state)
{
    tenThousandPieces(state, PanelAction::extractActions);
}
BENCHMARK(BM_TenThousandPiecesAsActionItemsWithoutAStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
