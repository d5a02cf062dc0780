// The workspace window, Release, offscreen with the software backend:
// - the first showing on the Today page (view model, QML build, first frame) with 200
//   follow-ups and 500 activity records in the stores: target ≤ 250 ms;
// - a destination switch to its next frame: target ≤ 50 ms;
// - the inbox-cleanup badge's evaluation over a 10,000-intent journal: target ≤ 5 ms of the
//   main thread's time (the call and the answer's arrival; the file is read on a pool thread,
//   whose time is reported beside it). The real journal holds at most 150 records; a longer
//   one is damaged and reads as "verification", which the benchmark checks.
#include "MainThreadStalls.h"
#include "support/TempDir.h"

#include "followups/FollowUp.h"
#include "followups/FollowUpMetadataSource.h"
#include "followups/FollowUpStore.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetJournal.h"
#include "records/ActivityHistoryStore.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindow.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace quorvane {
namespace {

using test::TempDir;

// The stores never ask the mail program here.
class SilentMetadataSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList, int) override { co_return {}; }
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList, int) override { co_return {}; }
};

// A fixed UTC instant from which follow-up times and journal dates are counted, so the generated
// data doesn't shift with the clock or time zone of the machine.
const QDateTime base(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Owns everything a window from window() points at, so a Stores object must outlive those windows;
// the benchmarks declare it first for that reason. Members are destroyed in reverse order, so temp
// goes after the stores that were given paths inside it.
struct Stores {
    TempDir temp;
    std::unique_ptr<FollowUpStore> followUps;
    std::unique_ptr<ActivityHistoryStore> activity;
    NotificationCenter centre;

    Stores()
    {
        installTranslations();
        static const char* const people[] = {"maria.chen@northwind.example", "ops@fabrikam.example",
                                             "j.okafor@contoso.example", "lena@tailspin.example"};
        static const char* const subjects[] = {"Q3 budget review", "Contract renewal — Fabrikam",
                                               "Offsite agenda", "Invoice 4471 overdue"};
        QList<FollowUp> items;
        for (int i = 0; i < 200; ++i) {
            // The test for 5 comes first, so i = 35 is due although 7 divides it too. Over 200
            // items this gives 40 due, 23 dismissed and 137 pending.
            const auto state = i % 5 == 0 ? FollowUpState::due : i % 7 == 0 ? FollowUpState::dismissed
                                                                           : FollowUpState::pending;
            // The times lie one hour apart around base: i = 0 falls 40 hours before it, i = 40 on
            // it and i = 199 comes 159 hours after. The state depends on i alone, not on which
            // side of base the time falls.
            items.append(FollowUp(QUuid::createUuid(), QString::fromUtf8(subjects[i % 4]), QString::fromLatin1(people[i % 4]),
                                  base.addSecs(3600 * (i - 40)), base.addDays(-3), state,
                                  FollowUpTrackingMode::reminderOnly));
        }
        temp.write(QStringLiteral("followups.json"), encodeFollowUps(items));
        followUps = std::make_unique<FollowUpStore>(temp.file(QStringLiteral("followups.json")),
                                                    std::make_shared<SilentMetadataSource>(), 300, false, nullptr);
        // Runs an event loop until the store has read the file written above, so loading is over
        // before a benchmark starts its timer.
        QCoro::waitFor(followUps->loaded());
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("activity.json")));
        for (int i = 0; i < 500; ++i) {
            const QUuid id = activity->add(QuorvaneActivityKind::waitingOn, QuorvaneActivityOrigin::user,
                                           QStringLiteral("Checked replies for %1").arg(QString::fromUtf8(subjects[i % 4])),
                                           std::nullopt, std::nullopt, std::nullopt, i % 9,
                                           QuorvaneActivityDestination::waitingOn);
            activity->finish(id, QuorvaneActivityStatus::succeeded);
        }
    }

    // Builds a fresh view model and window on each call. The environment borrows the stores and
    // the notification centre as raw pointers, and its recovery indicator is a constant, so no
    // journal is read in the benchmarks that use it.
    std::unique_ptr<WorkspaceWindow> window()
    {
        WorkspaceViewModel::Environment env;
        env.followUps = [store = followUps.get()] { return store; };
        env.activity = activity.get();
        env.notifications = &centre;
        env.recoveryIndicator = [] { return InboxResetRecoveryIndicator::none; };
        return std::make_unique<WorkspaceWindow>(std::make_unique<WorkspaceViewModel>(std::move(env)));
    }
};

// Runs `change` and returns once the window's next frame is on screen; false after 5 s.
template <typename Change>
bool nextFrame(QQuickWindow& window, Change change)
{
    QEventLoop loop;
    bool swapped = false;
    // Connected before change() runs, so a frame swapped during the change is counted too. With
    // loop as the context object the lambda runs in the loop's thread, even if the signal comes
    // from a render thread, so swapped needs no lock.
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    // Tied to loop, so a timer still pending when the function returns does nothing. If it fires
    // first, swapped stays false and the caller sees a failure.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    change();
    // A quit() before exec() has no effect. Entering the loop after the frame had already come
    // would wait for another frame or the full 5 s.
    if (!swapped)
        loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

// The item now shown inside the object named "detail", or null if the root, that object or its
// item is absent. Callers compare the pointer before and after a switch.
QQuickItem* page(const WorkspaceWindow& window)
{
    QQuickItem* detail = window.rootObject() ? window.rootObject()->findChild<QQuickItem*>(QStringLiteral("detail")) : nullptr;
    return detail ? detail->property("item").value<QQuickItem*>() : nullptr;
}

void BM_WorkspaceFirstShow(benchmark::State& state)
{
    Stores stores;
    double first = -1;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = stores.window();
        const bool shown = nextFrame(*window, [&] { window->show(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        // The negative start value marks that no pass has been timed. The first pass is kept apart
        // because later ones run in a process that has already built such a window.
        if (first < 0)
            first = seconds;
        longest = std::max(longest, seconds);
        if (!shown || !page(*window) || window->viewModel().destination() != WorkspaceDestination::today) {
            state.SkipWithError("no first frame with the Today page");
            break;
        }
        // The window is torn down outside the timing and before the next pass builds its own.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first * 1e3;
    state.counters["max_ms"] = longest * 1e3;
}
BENCHMARK(BM_WorkspaceFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WorkspaceSwitch(benchmark::State& state)
{
    Stores stores;
    auto window = stores.window();
    if (!nextFrame(*window, [&] { window->show(); })) {
        state.SkipWithError("no first frame");
        return;
    }
    // A person clicks a row well after the first frame; by then the pages are compiled.
    QElapsedTimer preparing;
    preparing.start();
    // Gives up after 5 s and measures anyway; a prepare_ms near 5000 therefore means the pages
    // were not ready.
    while (!window->arePagesPrepared() && preparing.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.counters["prepare_ms"] = double(preparing.elapsed());
    double longest = 0;
    std::map<QString, double> perPage;
    std::set<WorkspaceDestination> firstVisits;
    double longestAgain = 0; // visits after a page's first
    size_t next = 0;
    for (auto _ : state) {
        // Starts at index 1 and wraps round to 0: with three destinations the order is 1, 2, 0, 1.
        // Neighbouring passes thus ask for different pages, which the check for a new page below
        // relies on.
        const WorkspaceDestination to = allWorkspaceDestinations[++next % allWorkspaceDestinations.size()];
        QQuickItem* before = page(*window);
        QElapsedTimer timer;
        timer.start();
        const bool swapped = nextFrame(*window, [&] { window->viewModel().setDestination(to); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        // A missing key is inserted as 0, so the first visit sets the page's maximum.
        double& slowest = perPage[workspaceDestinationRaw(to)];
        slowest = std::max(slowest, seconds);
        // insert() reports false for a destination already visited. A first visit of 40 ms and a
        // second of 12 ms give 40 in max_ms but 12 in max_again_ms.
        if (!firstVisits.insert(to).second)
            longestAgain = std::max(longestAgain, seconds);
        if (!swapped || page(*window) == before || window->viewModel().destination() != to) {
            state.SkipWithError("the switch showed no new page");
            break;
        }
    }
    state.counters["max_ms"] = longest * 1e3;
    state.counters["max_again_ms"] = longestAgain * 1e3;
    for (const auto& [raw, seconds] : perPage)
        state.counters["max_" + raw.toStdString() + "_ms"] = seconds * 1e3;
}
BENCHMARK(BM_WorkspaceSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(64);

void BM_WorkspaceBadgeOverLargeJournal(benchmark::State& state)
{
    TempDir temp;
    QList<InboxResetPendingIntent> intents;
    for (int i = 0; i < 10'000; ++i) {
        InboxResetPendingIntent intent;
        intent.id = QUuid::createUuid();
        intent.createdAt = base.addSecs(i);
        intent.decision.action = InboxResetAction::archive;
        // A reference into intent, so the message must be filled before the append below copies
        // the intent into the list.
        InboxResetMessage& m = intent.decision.message;
        m.accountID = QStringLiteral("ACC-1");
        m.accountName = QStringLiteral("Work");
        m.mailboxName = QStringLiteral("INBOX");
        m.libraryID = 1000 + i;
        m.rfcMessageID = QStringLiteral("news.%1@mailer.northwind.example").arg(i);
        m.sender = QStringLiteral("Northwind Deals");
        m.senderAddress = QStringLiteral("deals@northwind.example");
        m.subject = QStringLiteral("This week only: 30% off #%1").arg(i);
        m.dateSent = base.addDays(-(i % 60));
        intent.currentLocator = m.id();
        intents.append(intent);
    }
    const QString path = temp.write(QStringLiteral("inbox_reset_intents.json"), InboxResetJournal::encode(intents));
    installTranslations();
    NotificationCenter centre;
    WorkspaceViewModel::Environment env;
    env.notifications = &centre;
    env.followUps = [] { return nullptr; };
    // Holds its own copy of the path, since the model may call it from another thread.
    env.recoveryIndicator = [path] { return InboxResetJournal::recoveryIndicatorOfFile(path); };
    WorkspaceViewModel model(std::move(env));
    LongestStalls stalls;
    double wallLongest = 0;
    for (auto _ : state) {
        test::MainThreadProbe probe;
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer own;
        // Covers the refreshBadge() call alone, and that becomes the iteration time. The wall
        // timer and the probe go on until the answer has arrived.
        own.start();
        model.refreshBadge();
        qint64 ownNs = own.nsecsElapsed();
        QEventLoop loop;
        // The loop is the context object and is new in each pass, so these connections end with
        // the pass and don't pile up on the long-lived model.
        QObject::connect(&model, &WorkspaceViewModel::badgeChanged, &loop, [&] { loop.quit(); });
        QTimer poll;
        // Ends the wait even when an answer brings no badgeChanged, for example because the badge
        // looks as it did in the pass before.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!model.isReadingBadge())
                loop.quit();
        });
        poll.start(1);
        if (model.isReadingBadge())
            loop.exec();
        // In milliseconds, while SetIterationTime() takes seconds. It spans the call, the read and
        // the answer's way back to this thread, so pool_read_ms is an upper bound for the read
        // itself.
        wallLongest = std::max(wallLongest, double(wall.nsecsElapsed()) / 1e6);
        stalls.add(probe);
        state.SetIterationTime(double(ownNs) / 1e9);
        if (!model.badgeShown() || model.badgeColor() != QColor(0xff, 0x3b, 0x30)) {
            state.SkipWithError("an oversized journal must read as needing verification");
            break;
        }
    }
    stalls.reportAgainstOneFrame(state);
    state.counters["pool_read_ms"] = wallLongest;
    state.counters["bytes"] = double(QFile(path).size());
}
BENCHMARK(BM_WorkspaceBadgeOverLargeJournal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace quorvane
