// The application's side of the compose bridge over a real suite file on disk, holding
// 1,000 keys as a busy day leaves them: 320 compose sessions with metadata, status and
// envelope, 30 requests still waiting for their metadata, and the profile values. A router
// pass (claim and the pending test) and the prune each open the file afresh, as they do in
// the product.
#include <benchmark/benchmark.h>

#include "compose/AppGroupBridge.h"
#include "foundation/Json.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "support/FakeClock.h"

#include <QTemporaryDir>

namespace quorvane {
namespace {

// Fills a SQLite-backed suite with exactly 1,000 keys in a temporary directory and times two
// bridge operations over it, which reach the same file through the factory handed to the bridge.
// Both are expected to leave the keys in place, so that every iteration meets the same load. The
// key count after the loop, and in the router pass the returned values as well, turn a run that
// broke this into an error. The fixture is built once per benchmark call, outside the timed loop.
const QString suiteName = QStringLiteral("K7QXW2MZ4P.group.ai.quorvane.app");

// The order of the members matters: the bridge keeps the address of the clock and a factory that
// reads the directory, so both must be built before it and destroyed after it. The factory
// captures this, so a fixture has to stay where it was constructed.
struct Fixture {
    QTemporaryDir dir;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    AppGroupBridge bridge{AppGroupBridge::Sources{
        [this] { return SqliteSharedSuite::openForThisThread(dir.path(), suiteName); },
        &clock,
        {},
        {},
        {},
        {},
        {},
    }};

    Fixture()
    {
        SqliteSharedSuite suite(dir.path(), suiteName);
        const QDateTime now = clock.now();
        for (int i = 0; i < 320; ++i) {
            const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            ComposeSessionMetadata m;
            m.sessionID = session;
            m.contextID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            m.action = QStringLiteral("reply");
            m.subject = QStringLiteral("Re: quarterly planning, item %1").arg(i);
            m.fromAddress = QStringLiteral("me@example.org");
            m.toAddresses = {QStringLiteral("colleague%1@example.org").arg(i)};
            // One minute apart, so the oldest session is 319 × 60 = 19,140 s old, below the 86,400
            // the prune is given.
            m.capturedAt = now.addSecs(-i * 60);
            suite.setValue(ComposeBridgeKeys::sessionMetadata(session), encodeJson(nlohmann::json(m)));
            ComposeActionStatusEnvelope e;
            e.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            e.sessionID = session;
            e.action = QStringLiteral("improve");
            e.phase = ComposeActionPhase::succeeded;
            e.updatedAt = now.addSecs(-i * 60);
            suite.setValue(ComposeBridgeKeys::statusEnvelope(session), encodeJson(nlohmann::json(e)));
            suite.setValue(ComposeBridgeKeys::status(session), QStringLiteral("succeeded"));
        }
        for (int i = 0; i < 30; ++i) {
            ComposeActionRequest r;
            r.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // A fresh session id that matches none of the 320 above, which is why these requests
            // find no metadata and stay waiting.
            r.sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            r.action = QStringLiteral("style");
            r.createdAt = now.addSecs(-i);
            suite.setValue(ComposeBridgeKeys::request(r.requestID), encodeJson(nlohmann::json(r)));
        }
        for (int i = 0; i < 10; ++i)
            suite.setValue(QStringLiteral("profile.%1").arg(i), QStringLiteral("value"));
        // 320 sessions × 3 keys + 30 requests + 10 profile values = 1,000. Anyone who changes a
        // loop above must change this sum and the checks after the benchmarks too.
        if (suite.keys().size() != 1000)
            qFatal("the fixture suite should hold 1,000 keys");
    }
    // Counts through a handle of its own, so the figure is read from the suite on disk.
    int keyCount() { return int(SqliteSharedSuite(dir.path(), suiteName).keys().size()); }
};

void BM_RouterPassOver1000Keys(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        const auto claimed = f.bridge.claimPendingComposeActions();
        const bool pending = f.bridge.hasPendingStructuredComposeActions();
        // A claimed request, or none left pending, would mean that later iterations measure a
        // different load.
        if (!claimed.isEmpty() || !pending)
            state.SkipWithError("the waiting requests must stay pending and nothing be claimed");
        benchmark::DoNotOptimize(claimed);
    }
    if (f.keyCount() != 1000)
        state.SkipWithError("a pass changed the suite");
}
BENCHMARK(BM_RouterPassOver1000Keys)->Unit(benchmark::kMillisecond);

void BM_PruneOver1000Keys(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        f.bridge.pruneStaleComposeData(f.clock.now(), 86'400, 900);
    if (f.keyCount() != 1000)
        state.SkipWithError("nothing was stale, yet the prune removed keys");
}
BENCHMARK(BM_PruneOver1000Keys)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvane
