// The Inbox Reset window over a 10,000-message inbox in the real mail host on a private bus,
// offscreen in this process: the main thread probed with a short timer from the scan press
// through the progress screen, the snapshot's arrival, the first painted results, a staging
// click on a sender card and a scroll through every card. Reports the longest stall (any and
// the thread's own), the time from the snapshot to the first painted card and to the whole
// list in the view, and the memory at its highest; then the same probe over an idle main
// thread, the machine's own share.
#include "GeneratedInbox.h"
#include "MailHostProcess.h"
#include "MainThreadStalls.h"
#include "TempDir.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetService.h"
#include "inboxreset/InboxResetWindowController.h"
#include "mail/DeadlineTimer.h"
#include "mail/MailBridge.h"
#include "mail/ScriptFlightRecorder.h"
#include "mail/ScriptRunner.h"
#include "platform/DefaultsStore.h"
#include "platform/scripthost/LinuxScriptHost.h"
#include "records/ActivityHistoryStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr int kInbox = 10000;

// The highest resident memory of the process so far, in MiB.
double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Runs the event loop until the window has put its next frame on screen.
bool nextFrame(QQuickWindow& window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    window.requestUpdate();
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return swapped;
}

// The first shown item of that name inside the window; list delegates have no object parent,
// so the walk follows the visual children.
QQuickItem* shownItem(QQuickWindow& window, const QString& name)
{
    const QRectF inWindow(QPointF(0, 0), window.size());
    QList<QQuickItem*> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == name && next->isVisible() &&
            inWindow.contains(next->mapToScene(QPointF(next->width() / 2, next->height() / 2))))
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

void resultsOverALargeInbox(benchmark::State& state)
{
    installTranslations();
    TempDir temp;
    qputenv("XDG_DATA_HOME", temp.file(QStringLiteral("data")).toUtf8());
    const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), kInbox);
    MailHostProcess host(temp.file(QStringLiteral("host")));
    host.start(host.arguments({QStringLiteral("--config"), inbox.configPath}));
    host.waitUntilIndexed();
    auto workspace = std::make_shared<LinuxWorkspace>(host.workspaceOptions(host.arguments()));
    auto recorder = std::make_shared<ScriptFlightRecorder>(temp.file(QStringLiteral("logs")));
    auto runner = std::make_shared<ScriptRunner>(ScriptRunner::Dependencies{
        std::make_shared<LinuxScriptHost>(LinuxScriptHost::Options{host.bus(), workspace}), workspace, recorder,
        std::make_shared<SystemDeadlineTimer>()});
    auto previous = MailBridge::setRunner(runner);

    InboxResetService::Options serviceOptions;
    serviceOptions.journalPath = temp.file(QStringLiteral("journal/inbox_reset_intents.json"));
    InboxResetService service(InboxResetBackend::live(), serviceOptions);
    DefaultsStore defaults;
    InboxResetSenderChoiceStore choices(defaults);
    ActivityHistoryStore activity(temp.file(QStringLiteral("activity.json")));

    LongestStalls stalls;
    double paintMs = 0, allInMs = 0, scanMs = 0, cards = 0;
    for (auto _ : state) {
        InboxResetViewModel::Options options;
        options.activity = &activity;
        options.correspondents = [](int) { return QStringList(); };
        auto model = std::make_unique<InboxResetViewModel>(InboxResetViewModelService::over(service), choices,
                                                           [](const QString&) {}, options);
        InboxResetWindowController::Environment env;
        env.watchMailHost = false;
        InboxResetWindowController controller(std::move(model), env);
        QQuickView& window = *controller.window();
        InboxResetViewModel& vm = controller.viewModel();
        controller.prepareForShowing();
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        if (!QTest::qWaitFor([&] { return vm.mailboxSelectionState() == InboxResetViewModel::MailboxSelection::ready; },
                             20000)) {
            state.SkipWithError("the mail host's selection never became ready");
            break;
        }
        nextFrame(window);

        MainThreadProbe probe;
        // The longest own stall of each stretch, to say where a long one happened.
        QStringList stretches;
        const auto stretchEnds = [&](const char* name) {
            stretches << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(probe.longestOwnStall().count());
            stalls.add(probe);
            probe.reset();
        };
        QElapsedTimer clock;
        qint64 snapshotAt = -1, paintedAt = -1;
        QObject::connect(&vm, &InboxResetViewModel::snapshotChanged, &window, [&] {
            if (vm.hasSnapshot() && snapshotAt < 0)
                snapshotAt = clock.nsecsElapsed();
        });
        // The results count as painted once a frame shows the first card; the whole list has
        // come in once no entry waits any more.
        const InboxResetSenderGroupList& entries = controller.screen().results().list();
        qint64 allInAt = -1;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (snapshotAt < 0 || vm.phase() != InboxResetViewModel::Phase::results)
                return;
            if (paintedAt < 0 && shownItem(window, QStringLiteral("cardHeader")))
                paintedAt = clock.nsecsElapsed();
            if (allInAt < 0 && entries.waitingEntries() == 0 && entries.rowCount() > 0)
                allInAt = clock.nsecsElapsed();
        });
        clock.start();
        QTest::keyClick(&window, Qt::Key_Return); // the scan button answers Return
        if (!runEventLoopUntil([&] { return paintedAt >= 0 && allInAt >= 0; }, std::chrono::seconds(60))) {
            state.SkipWithError("no results were painted");
            break;
        }
        stretchEnds("scan_and_first_paint");
        scanMs = double(snapshotAt) / 1e6;
        paintMs = double(paintedAt - snapshotAt) / 1e6;
        allInMs = double(allInAt - snapshotAt) / 1e6;

        // A staging click on the first card, then a scroll through every card.
        QQuickItem* archive = shownItem(window, QStringLiteral("archiveShown"));
        QQuickItem* list = shownItem(window, QStringLiteral("senderList"));
        if (!archive || !list) {
            state.SkipWithError("the results show no card");
            break;
        }
        const qsizetype stagedBefore = vm.actions().size();
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          archive->mapToScene(QPointF(archive->width() / 2, archive->height() / 2)).toPoint());
        nextFrame(window);
        stretchEnds("click");
        if (vm.actions().size() == stagedBefore)
            state.SkipWithError("the click staged nothing");
        while (!list->property("atYEnd").toBool()) {
            // About what one turn of a mouse wheel moves.
            list->setProperty("contentY", list->property("contentY").toReal() + 120);
            if (!nextFrame(window))
                break;
        }
        stretchEnds("scroll");
        cards = double(controller.screen().results().list().groups().size());
        fprintf(stderr, "longest own stall per stretch (ms): %s\n", qPrintable(stretches.join(QLatin1Char(' '))));
        window.hide();
    }
    stalls.reportAgainstOneFrame(state);
    state.counters["scan_to_snapshot_ms"] = scanMs;
    state.counters["snapshot_to_paint_ms"] = paintMs;
    state.counters["snapshot_to_whole_list_ms"] = allInMs;
    state.counters["cards"] = cards;
    state.counters["peak_memory_mib"] = peakMemoryMiB();
    MailBridge::setRunner(previous);
    runner.reset();
    recorder->waitForPendingWrites();
}
BENCHMARK(resultsOverALargeInbox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same probe over an idle main thread: what the machine alone costs it.
void idleMainThread(benchmark::State& state)
{
    idleMainThreadFor(state, std::chrono::milliseconds(1500));
}
BENCHMARK(idleMainThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
