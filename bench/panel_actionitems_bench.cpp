// The action-item list under a fast stream: the real panel model asks the local
// OpenAI-compatible provider, pointed at a fake server on loopback that sends 10,000 events of
// five characters as fast as it can; the list (its QML, in a window) follows every chunk and
// keeps the newest row in sight.
// Figures: the longest gap of a 1 ms main-thread heartbeat while the answer streams (target:
// one frame, 16 ms), and the list's rows checked against the whole answer.
// The fake server's header offers TLS as well.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <benchmark/benchmark.h>

#include "MainThreadStalls.h"
#include "PanelBenchSupport.h"
#include "drafting/PanelViewModel.h"
#include "followups/ActionItems.h"
#include "foundation/NotificationCenter.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelActionItems.h"
#include "panel/PanelView.h"
#include "platform/DefaultsStore.h"
#include "providers/AIRouter.h"
#include "providers/LoopbackServer.h"
#include "records/ActivityHistoryStore.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"
#include "ui/TovrelDesign.h"

#include <nlohmann/json.hpp>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace quorvane;
using quorvane::bench::Sandbox;
using namespace std::chrono_literals;

namespace {

// Streams a generated answer through the real provider, panel model and QML list, and measures how
// long the main thread is held up meanwhile. The answer is cut into server-sent events before
// timing, so the server only has to send them. Settings and server last for the whole benchmark;
// the model, view and window are made anew each round. A round counts as right only if the model
// finished, the rows match the model's output and the last row was drawn.
std::string deltaEvent(const std::string& text)
{
    const nlohmann::json payload = {
        {"object", "chat.completion.chunk"},
        {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    // The blank line ends a server-sent event; without it the client would go on collecting lines
    // into the same event.
    return "data: " + payload.dump() + "\n\n";
}

// About 50,000 characters of action lines, cut into pieces of five.
std::vector<std::string> answerPieces(int count)
{
    std::string answer;
    // Fills to at least the wanted length, then cuts to it exactly, so every piece has five
    // characters. Lines are 57 characters long, so 50,000 characters give 877 full lines and the
    // first 11 characters of another. The text is ASCII, so a cut never splits a character.
    for (int i = 0; answer.size() < std::size_t(count) * 5; ++i)
        answer += "- Follow up with the vendor about invoice " + std::to_string(1000 + i) + " by Friday\n";
    answer.resize(std::size_t(count) * 5);
    std::vector<std::string> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back(deltaEvent(answer.substr(std::size_t(i) * 5, 5)));
    pieces.push_back("data: [DONE]\n\n");
    return pieces;
}

// Starts from the permissive bench environment and replaces the mail lookups, both the plain and
// the asynchronous ones, with answers that need no mail program. The result keeps a reference to
// `settings`, which must outlive any model built from it.
PanelEnvironment environment(ActivityHistoryStore& activity, AppSettings& settings, const QString& folder)
{
    PanelEnvironment env = bench::permissivePanelEnvironment(activity, folder + QStringLiteral("/recent_cues.json"));
    // The selected message, read at once (its body included).
    const MailMessageRef message = bench::loadedMessage(QStringLiteral("Vendor invoices"),
                                                        QStringLiteral("Please chase the vendor invoices this week."));
    env.isMailRunning = []() -> QCoro::Task<bool> { co_return true; };
    env.selectedIdentity = [message] { return std::optional<QString>(QStringLiteral("rfc:") + message.id); };
    env.selectedMetadata = [message] { return message; };
    env.hydrate = [](const MailMessageRef& m) { return m; };
    env.selectedMetadataAsync = [message]() -> QCoro::Task<MailMessageRef> { co_return message; };
    // Takes the message by value: a coroutine keeps its own copy of such a parameter, while a
    // reference could dangle once it is suspended.
    env.hydrateAsync = [](MailMessageRef m) -> QCoro::Task<MailMessageRef> { co_return m; };
    // Made from the settings at the time of the call, so the provider and address chosen later in
    // the benchmark are the ones used.
    env.provider = [&settings] { return AIRouter::provider(AIProviderKind::localopenai, &settings); };
    env.promptServices = [] { return bench::inertPromptServices(); };
    return env;
}

void BM_ActionItemListUnderAFastStream(benchmark::State& state)
{
    static Sandbox sandbox;
    registerDesignModule();
    const int chunks = int(state.range(0));
    quorvane::testing::LoopbackServer server;
    const std::vector<std::string> pieces = answerPieces(chunks);
    server.get("/v1/models", [](const httplib::Request&, httplib::Response& response, int) {
        response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
    });
    server.post("/v1/chat/completions", [&pieces](const httplib::Request&, httplib::Response& response, int) {
        quorvane::testing::streamParts(response, pieces, 0ms);
    });
    server.start();
    DefaultsStore defaults(sandbox.dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    settings.setActiveProvider(AIProviderKind::localopenai);
    settings.setLocalOpenAIBaseURL(server.url(QString()).toString());

    LongestStalls stalls;
    bool wrong = false;
    qsizetype rows = 0;
    for (auto _ : state) {
        // Declaration order matters from here on: the view refers to the model and the window's
        // QML to the view, and destruction in reverse order takes the window down first.
        ActivityHistoryStore activity(sandbox.dir.filePath(QStringLiteral("activity.json")));
        PanelViewModel model(environment(activity, settings, sandbox.dir.path()));
        NotificationCenter center;
        PanelViewEnvironment viewEnv;
        viewEnv.settings = &settings;
        viewEnv.defaults = &defaults;
        viewEnv.notifications = &center;
        viewEnv.scheduler = &QtOneShotScheduler::shared();
        PanelView view(model, viewEnv);

        QQuickView window;
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        // Must come before setSource, which creates the root object; the QML then has its `view`
        // from the first evaluation of its bindings.
        window.setInitialProperties({{QStringLiteral("view"), QVariant::fromValue<QObject*>(&view)}});
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Panel/ActionItemList.qml")));
        if (window.status() != QQuickView::Ready) {
            state.SkipWithError("the list did not load");
            return;
        }
        window.resize(640, 480);
        window.show();
        // Waits until the window is on screen, so the streamed rows are really drawn and opening
        // the window is not counted as a stall.
        test::runEventLoopUntil([&] { return window.isExposed(); }, 5s);

        model.setLiveMessage(environment(activity, settings, sandbox.dir.path()).selectedMetadata());
        model.setCurrentAction(PanelAction::extractActions);
        model.setCurrentInputMayPersist(false);
        model.setInput(QStringLiteral("List the action items"));
        test::MainThreadProbe probe(1ms);
        model.run(PanelAction::extractActions);
        // Waits for the start first: before streaming begins, the second condition already holds
        // and the round would end with nothing measured.
        test::runEventLoopUntil([&] { return model.isStreaming(); }, 5s);
        test::runEventLoopUntil([&] { return !model.isStreaming(); }, 120s);
        // Taken before the checks below, so comparing the rows and searching for the last one do
        // not count as stalls.
        stalls.add(probe);

        const ActionItemLinesModel& lines = view.actionItems().lines();
        rows = lines.count();
        if (!model.isDone())
            qWarning("the answer did not finish: %s", qPrintable(model.lastError().value_or(QString())));
        // The row floor guards against two equal but nearly empty lists: 10,000 chunks need at
        // least 50,000 / 70 = 714 rows, and lines of 57 characters give more than that. Row names
        // count from 0, so with 878 rows the item looked for is actionItemLine.877. `wrong` stays
        // set once a round fails.
        wrong = wrong || !model.isDone() || lines.lines() != PanelActionItems::renderedActionItems(model.streamingOutput())
                || rows < chunks * 5 / 70
                || !test::runEventLoopUntil([&] {
                       return bench::findDrawnItem(window.rootObject(), QStringLiteral("actionItemLine.%1").arg(rows - 1));
                   }, 5s);
        // Lets tasks still on the global pool finish before this round's objects are destroyed and
        // the next round starts.
        QThreadPool::globalInstance()->waitForDone();
    }
    if (wrong) {
        state.SkipWithError("the list does not show the streamed answer");
        return;
    }
    state.counters["rows"] = double(rows);
    stalls.reportAgainstOneFrame(state);
}
BENCHMARK(BM_ActionItemListUnderAFastStream)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: the same kind of stall figure for a main thread left idle for two seconds.
void BM_IdleMainThread(benchmark::State& state) { idleMainThreadFor(state, 2s); }
BENCHMARK(BM_IdleMainThread)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
