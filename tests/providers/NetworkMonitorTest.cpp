#include "TransportFixture.h"

#include <QThread>

using namespace quorvane;
using namespace quorvane::testing;

TEST(NetworkMonitor, KeepsTheLastReportAndIsSatisfiedUntilTheFirst)
{
    auto source = std::make_unique<ScriptedPathSource>();
    ScriptedPathSource* path = source.get();
    NetworkMonitor monitor(std::move(source));
    EXPECT_EQ(monitor.currentStatus(), NetworkPathStatus::satisfied);

    // Reports may come from any thread; they are stored in order on the monitor's queue.
    QThread* reporter = QThread::create([path] {
        path->report(NetworkPathStatus::requiresConnection);
        path->report(NetworkPathStatus::unsatisfied);
    });
    reporter->start();
    reporter->wait();
    delete reporter;
    monitor.queue().sync([] {});
    EXPECT_EQ(monitor.currentStatus(), NetworkPathStatus::unsatisfied);
    EXPECT_EQ(monitor.queue().name(), QStringLiteral("ai.quorvane.networkmonitor"));

    path->report(NetworkPathStatus::satisfied);
    monitor.queue().sync([] {});
    EXPECT_EQ(monitor.currentStatus(), NetworkPathStatus::satisfied);
}

TEST(NetworkMonitor, AReportAfterTheMonitorHasGoneChangesNothing)
{
    // The source outlives the monitor here, as a platform callback may.
    std::function<void(NetworkPathStatus)> report;
    struct LeakyPathSource final : NetworkPathSource {
        std::function<void(NetworkPathStatus)>& out;
        explicit LeakyPathSource(std::function<void(NetworkPathStatus)>& o)
            : out(o)
        {
        }
        void start(std::function<void(NetworkPathStatus)> r) override { out = std::move(r); }
    };
    {
        NetworkMonitor monitor(std::make_unique<LeakyPathSource>(report));
    }
    ASSERT_TRUE(report);
    report(NetworkPathStatus::unsatisfied); // must not touch the destroyed monitor
}

TEST(NetworkMonitor, OnlyADisconnectedMachineIsOffline)
{
    using R = QNetworkInformation::Reachability;
    EXPECT_EQ(pathStatusFor(R::Disconnected), NetworkPathStatus::unsatisfied);
    for (R reachability : {R::Unknown, R::Local, R::Site, R::Online})
        EXPECT_EQ(pathStatusFor(reachability), NetworkPathStatus::satisfied);
}

TEST(NetworkMonitor, TheSystemMonitorStartsSatisfied)
{
    NetworkMonitor::setShared(nullptr);
    // Whatever the machine's network, nothing has been reported before the event loop runs.
    EXPECT_EQ(NetworkMonitor::shared().currentStatus(), NetworkPathStatus::satisfied);
    // Loading the network backend on the main thread then goes through without harm.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    NetworkMonitor::shared().queue().sync([] {});
}
