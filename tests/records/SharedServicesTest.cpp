#include "records/ActivityHistoryStore.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/CrashReporter.h"
#include "records/RequestLog.h"
#include "records/Telemetry.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorvane {
namespace {

using SharedServices = test::TempDirTest;

// The process's services are made by whoever needs one first, often a worker thread; their
// signals, timers and queued calls must still run on the main thread.
TEST_F(SharedServices, BelongToTheMainThreadWhicheverThreadAsksFirst)
{
    std::vector<QObject*> services;
    std::thread worker([&] {
        services = {&CostTracker::shared(),  &CostCaps::shared(),  &ActivityHistoryStore::shared(),
                    &RequestLog::shared(),   &Telemetry::shared(), &CrashReporter::shared()};
        CostTracker::shared().record(QStringLiteral("claude"), QStringLiteral("m"), QStringLiteral("hello"),
                                     QStringLiteral("world"));
    });
    worker.join();

    for (QObject* service : services)
        EXPECT_EQ(service->thread(), qApp->thread()) << service->metaObject()->className();

    // The record made on the worker is announced on the main thread.
    bool announcedOnMain = false;
    QObject::connect(&CostTracker::shared(), &CostTracker::versionChanged, qApp,
                     [&] { announcedOnMain = QThread::currentThread() == qApp->thread(); });
    EXPECT_TRUE(QTest::qWaitFor([] { return CostTracker::shared().version() == 1; }, 5000));
    EXPECT_TRUE(announcedOnMain);
    EXPECT_EQ(CostTracker::shared().todayTotals().input, 1);
}

} // namespace
} // namespace quorvane
