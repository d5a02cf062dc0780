// The plug-in's client and the application's bridge and router on one real store file.

#include "compose/AppGroupBridge.h"
#include "compose/ComposeActionRouter.h"
#include "compose/DraftActions.h"
#include "extension/SharedDefaults.h"
#include "platform/crossprocesssignal/CrossProcessSignal.h"
#include "platform/sharedsuite/SqliteSharedSuite.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvane;
using P = ComposeActionPhase;

namespace {

// The tests share this one session id without clashing, since each works on a store in a temporary
// folder of its own.
const QString kSession = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Finishes each action without suspending, so a claimed request can reach "succeeded" with no help
// from the test. Only improve() keeps the context it was given.
class SucceedingActions final : public DraftActions {
public:
    QCoro::Task<DraftActionExecutionResult> improve(std::optional<ComposeSessionMetadata> context, bool) override
    {
        seen = context;
        co_return DraftActionExecutionResult::succeeded();
    }
    QCoro::Task<DraftActionExecutionResult> restyle(std::optional<ComposeSessionMetadata>, bool) override
    {
        co_return DraftActionExecutionResult::succeeded();
    }
    QCoro::Task<DraftActionExecutionResult> expand(ComposeSessionMetadata, bool) override
    {
        co_return DraftActionExecutionResult::succeeded();
    }
    // Empty until improve() runs with a context, so a filled value proves both that the action was
    // called and that the plug-in's metadata reached it.
    std::optional<ComposeSessionMetadata> seen;
};

// Every action waits until released, so that the store must go on saying "working".
class HeldActions final : public DraftActions {
public:
    // Starts the promise so that its future counts as running, and awaiting it suspends, until
    // finish() is called.
    HeldActions() { m_gate.start(); }
    // Opens the gate even when a failed assertion leaves a test before its own release().
    ~HeldActions() override { release(); }
    void release()
    {
        // A test's release() is followed by the destructor's, so the second call must find the
        // gate finished and do nothing.
        if (!m_gate.future().isFinished())
            m_gate.finish();
    }
    QCoro::Task<DraftActionExecutionResult> improve(std::optional<ComposeSessionMetadata>, bool) override
    {
        return held();
    }
    QCoro::Task<DraftActionExecutionResult> restyle(std::optional<ComposeSessionMetadata>, bool) override
    {
        return held();
    }
    QCoro::Task<DraftActionExecutionResult> expand(ComposeSessionMetadata, bool) override { return held(); }

private:
    // The three overrides return this task directly, so one gate holds them all. The gate opens
    // once: an action begun after release() runs straight through.
    QCoro::Task<DraftActionExecutionResult> held()
    {
        // The future is a local of the coroutine and nothing after the wait touches the object, so
        // resuming does not depend on m_gate.
        QFuture<void> released = m_gate.future();
        co_await released;
        co_return DraftActionExecutionResult::succeeded();
    }
    QPromise<void> m_gate;
};

// The plug-in's view of the store that lets a test run the application's pass just before
// the plug-in's n-th write (counted over every store it opens).
class InterleavedSuite final : public SharedSuite {
public:
    InterleavedSuite(std::unique_ptr<SharedSuite> inner, std::function<void()> beforeWrite)
        : m_inner(std::move(inner))
        , m_beforeWrite(std::move(beforeWrite))
    {
    }
    bool isAvailable() const override { return m_inner->isAvailable(); }
    std::optional<SharedValue> value(const QString& key) override { return m_inner->value(key); }
    // The callback runs first and on the same thread, so whatever it does sees the earlier writes
    // but not this one. Only setValue() counts as a write; remove() and synchronize() pass
    // straight through.
    bool setValue(const QString& key, const SharedValue& value) override
    {
        m_beforeWrite();
        return m_inner->setValue(key, value);
    }
    bool remove(const QString& key) override { return m_inner->remove(key); }
    QStringList keys() override { return m_inner->keys(); }
    bool synchronize() override { return m_inner->synchronize(); }

private:
    std::unique_ptr<SharedSuite> m_inner;
    std::function<void()> m_beforeWrite;
};

// Plug-in and bridge each get an opener for the same file, so what one reads of the other has gone
// through the store. They share one clock, which moves only when a test advances it.
class BridgeInteropTest : public ::testing::Test {
protected:
    // A subfolder that QTemporaryDir does not create, so the permissions checked later are those
    // given by the store's opener and not by the temporary folder.
    QString folder() const { return dir.path() + QStringLiteral("/group"); }
    std::function<std::unique_ptr<SharedSuite>()> opener() const
    {
        // Copied by value so that the returned function does not refer back to the fixture.
        const QString f = folder();
        return [f] { return std::make_unique<SqliteSharedSuite>(f, QString::fromLatin1(ComposeBridge::suiteName)); };
    }

    // The order of these members matters: opener() reads dir while plugin and bridge are being
    // initialised, and both take pointers to members declared above them. Destruction runs in
    // reverse, so the two clients go first.
    QTemporaryDir dir;
    FakeClock clock;
    InProcessSignal signal;
    SharedDefaults plugin{SharedDefaults::Sources{opener(), &signal, &clock}};
    AppGroupBridge bridge{AppGroupBridge::Sources{opener(), &clock, {}, {}, {}, {}, {}}};
};

TEST_F(BridgeInteropTest, TheFirstOpenerMakesTheStoreOwnerOnly)
{
    plugin.recordLastSeen();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SqliteSharedSuite::filePath(folder(), QString::fromLatin1(ComposeBridge::suiteName))).constData(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries. 0600 leaves group and others
    // nothing; the folder's 0700 adds the execute bit its owner needs to enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(folder()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(bridge.extensionLastSeen(), clock.now());
}

TEST_F(BridgeInteropTest, ARequestFiledByThePluginIsClaimedRunAndReadAsSucceeded)
{
    auto actions = std::make_shared<SucceedingActions>();
    ComposeActionRouter router(ComposeActionRouter::Dependencies{&bridge, &signal, [actions] { return actions; }, &clock, {}});
    // Installed before the request is filed, so that the plug-in's wake-up finds a listener.
    router.install();

    ComposeSessionMetadata metadata{2, kSession, QStringLiteral("CTX"), QStringLiteral("reply"), QStringLiteral("Lunch")};
    metadata.toAddresses = QStringList{QStringLiteral("ann@example.org")};
    metadata.capturedAt = clock.now();
    plugin.publish(metadata);
    // No events run between filing and the check below, so the status is still "queued" even
    // though the router has been woken.
    const auto filed = plugin.requestComposeAction(QStringLiteral("improve"), kSession);
    ASSERT_EQ(filed.phase, P::queued);

    // The wake-up queued a pass on the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.composeActionStatus(kSession).phase == P::succeeded; }, 5000));
    const auto done = plugin.composeActionStatus(kSession);
    EXPECT_EQ(done.requestID, filed.requestID);
    EXPECT_EQ(done.action, QStringLiteral("improve"));
    ASSERT_TRUE(actions->seen);
    EXPECT_EQ(actions->seen->toAddresses, metadata.toAddresses);
    // The next press files a new request.
    EXPECT_NE(plugin.requestComposeAction(QStringLiteral("style"), kSession).requestID, filed.requestID);
}

TEST_F(BridgeInteropTest, TheApplicationsLaunchResetAndPruneReadAsTheyMean)
{
    // A request still filed at launch is left for the first pass to claim.
    const auto filed = plugin.requestComposeAction(QStringLiteral("improve"), kSession);
    // The status is "queued" and its request is still in the store, so the reset must leave it.
    // The same call further down meets a "working" status and must fail it.
    bridge.resetComposeStatusesAfterHostRestart();
    EXPECT_EQ(plugin.composeActionStatus(kSession).phase, P::queued);

    // One the earlier run was working on ended with it.
    ASSERT_EQ(bridge.claimPendingComposeActions().size(), 0); // no metadata yet: not claimed
    plugin.publish(ComposeSessionMetadata{2, kSession, QStringLiteral("CTX"), QStringLiteral("reply"), {}, {}, {}, {}, {},
                                          {}, {}, clock.now()});
    ASSERT_EQ(bridge.claimPendingComposeActions().size(), 1);
    // There is no router in this test, so the status it would write after a claim is set by hand,
    // under the id of the claimed request.
    bridge.setComposeStatus(ComposeActionStatusEnvelope{2, filed.requestID, kSession, QStringLiteral("improve"),
                                                        P::working, clock.now(), std::nullopt});
    bridge.resetComposeStatusesAfterHostRestart();
    auto read = plugin.composeActionStatus(kSession);
    EXPECT_EQ(read.phase, P::failed);
    EXPECT_EQ(read.failureCode, ComposeActionFailureCode::hostRestarted);

    // A request left unclaimed past its lifetime is pruned and reads as expired; its retry
    // files a fresh one.
    const auto second = plugin.requestComposeAction(QStringLiteral("style"), kSession);
    ASSERT_EQ(second.phase, P::queued);
    // One second over the limit, so the request's age is past it and not merely equal to it.
    clock.advance(std::chrono::seconds(ComposeBridge::requestLifetimeSeconds + 1));
    bridge.pruneStaleComposeData(clock.now(), ComposeBridge::metadataLifetimeSeconds * 2.0,
                                 ComposeBridge::requestLifetimeSeconds);
    read = plugin.composeActionStatus(kSession);
    EXPECT_EQ(read.phase, P::failed);
    EXPECT_EQ(read.failureCode, ComposeActionFailureCode::requestExpired);
    const auto retried = plugin.retryComposeAction(read, kSession);
    EXPECT_EQ(retried.phase, P::queued);
    EXPECT_NE(retried.requestID, second.requestID);
}

TEST_F(BridgeInteropTest, TheApplicationsWorkingIsNeverReplacedByThePluginsQueued)
{
    // The application's pass lands just before the plug-in's n-th write of a press or of a
    // retry; whatever the order, the sidebar then reads "working" while the action runs, and
    // never "host unavailable" five seconds on.
    struct Case {
        const char* name;
        bool retry;
        // Zero-based index of the write the pass comes before; -1 never matches, because the count
        // starts at 0 and only grows.
        int passBeforeWrite;
    };
    // By these labels a press writes two status keys (0 and 1), the request (2), then further
    // keys. A pass before write 0, 1 or 2 finds no request yet and leaves the work to the wake-up;
    // one before write 3 or 4 can claim it while the plug-in is still writing. In a retry the
    // earlier request is already filed.
    const Case cases[] = {
        {"press, before the status", false, 0},
        {"press, between the status's two keys", false, 1},
        {"press, before the request", false, 2},
        {"press, after the request", false, 3},
        {"press, before the last key", false, 4},
        {"press, on the wake-up only", false, -1},
        {"retry, before the status", true, 0},
        {"retry, between the status's two keys", true, 1},
        {"retry, after the status", true, 2},
        {"retry, on the wake-up only", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store, clock, signal and router are made anew for each case, so no request or status
        // carries over.
        QTemporaryDir scene;
        const QString group = scene.path() + QStringLiteral("/group");
        const auto open = [group] {
            return std::make_unique<SqliteSharedSuite>(group, QString::fromLatin1(ComposeBridge::suiteName));
        };
        FakeClock sceneClock;
        InProcessSignal wakeUps;
        AppGroupBridge app{AppGroupBridge::Sources{open, &sceneClock, {}, {}, {}, {}, {}}};
        auto actions = std::make_shared<HeldActions>();
        ComposeActionRouter router(
            ComposeActionRouter::Dependencies{&app, &wakeUps, [actions] { return actions; }, &sceneClock, {}});
        router.install();
        // A fixed number of rounds, since a pass may queue further events. It cannot wait for the
        // action to end, because the gate holds it.
        const auto runEvents = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        // Runs whatever install() left queued, so that it cannot land among the counted writes.
        runEvents();

        int writes = 0;
        // Stays unarmed during the set-up, so those writes trigger no pass.
        int passAt = -1;
        const auto beforeWrite = [&] {
            // Compares the old count, then raises it. With passAt at 2, the calls seeing 0 and 1
            // go by and the third runs the pass before its write. The application opens its store
            // without the wrapper, so its own writes are not counted.
            if (writes++ == passAt) {
                // The application's pass, as its wake-up would run it.
                wakeUps.post(QString::fromLatin1(ComposeBridge::requestNotificationName));
                runEvents();
            }
        };
        // Each store opened gets a copy of the callback, but the copies refer to the same two
        // counters, so the count runs on across stores.
        SharedDefaults plugin{SharedDefaults::Sources{
            [open, beforeWrite] { return std::make_unique<InterleavedSuite>(open(), beforeWrite); }, &wakeUps,
            &sceneClock}};
        const ComposeSessionMetadata metadata{2, kSession, QStringLiteral("CTX"), QStringLiteral("reply"), {}, {}, {},
                                              {}, {}, {}, {}, sceneClock.now()};

        ComposeActionStatusEnvelope shown;
        if (c.retry) {
            // Filed before the window's details arrived: not claimable, and no longer fresh.
            plugin.requestComposeAction(QStringLiteral("improve"), kSession);
            // Lets the router's pass meet the request while it has no metadata, so that it stays
            // filed.
            runEvents();
            sceneClock.advance(std::chrono::seconds(6));
            ASSERT_EQ(plugin.composeActionStatus(kSession).phase, P::hostUnavailable);
            plugin.publish(metadata);
            // Counting restarts after publish(), so that index 0 is the first write of the retry
            // itself.
            writes = 0;
            passAt = c.passBeforeWrite;
            shown = plugin.retryComposeAction(plugin.composeActionStatus(kSession), kSession);
        } else {
            plugin.publish(metadata);
            writes = 0;
            passAt = c.passBeforeWrite;
            shown = plugin.requestComposeAction(QStringLiteral("improve"), kSession);
        }
        // Both answers are right: "working" if the pass claimed the request before the plug-in
        // settled its answer, "queued" otherwise.
        EXPECT_TRUE(shown.phase == P::queued || shown.phase == P::working) << toString(shown.phase).toStdString();
        runEvents();
        // The held action keeps the router busy, so the "working" checks below cannot be overtaken
        // by a finished run.
        ASSERT_TRUE(router.isProcessing());

        EXPECT_EQ(plugin.composeActionStatus(kSession).phase, P::working);
        // The same six seconds turned an unclaimed request into "host unavailable" in the retry
        // set-up; a "working" status must outlast them.
        sceneClock.advance(std::chrono::seconds(6));
        EXPECT_EQ(plugin.composeActionStatus(kSession).phase, P::working);

        // Success after the release shows that the claimed run was not lost and that its final
        // status still reaches the plug-in.
        actions->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.composeActionStatus(kSession).phase == P::succeeded; }, 5000));
    }
}

} // namespace
