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
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvane;
using P = ComposeActionPhase;

namespace {

const QString kSession = QStringLiteral("11111111-2222-4333-8444-555555555555");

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
    std::optional<ComposeSessionMetadata> seen;
};

class BridgeInteropTest : public ::testing::Test {
protected:
    QString folder() const { return dir.path() + QStringLiteral("/group"); }
    std::function<std::unique_ptr<SharedSuite>()> opener() const
    {
        const QString f = folder();
        return [f] { return std::make_unique<SqliteSharedSuite>(f, QString::fromLatin1(ComposeBridge::suiteName)); };
    }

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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(folder()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(bridge.extensionLastSeen(), clock.now());
}

TEST_F(BridgeInteropTest, ARequestFiledByThePluginIsClaimedRunAndReadAsSucceeded)
{
    auto actions = std::make_shared<SucceedingActions>();
    ComposeActionRouter router(ComposeActionRouter::Dependencies{&bridge, &signal, [actions] { return actions; }, &clock, {}});
    router.install();

    ComposeSessionMetadata metadata{2, kSession, QStringLiteral("CTX"), QStringLiteral("reply"), QStringLiteral("Lunch")};
    metadata.toAddresses = QStringList{QStringLiteral("ann@example.org")};
    metadata.capturedAt = clock.now();
    plugin.publish(metadata);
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
    bridge.resetComposeStatusesAfterHostRestart();
    EXPECT_EQ(plugin.composeActionStatus(kSession).phase, P::queued);

    // One the earlier run was working on ended with it.
    ASSERT_EQ(bridge.claimPendingComposeActions().size(), 0); // no metadata yet: not claimed
    plugin.publish(ComposeSessionMetadata{2, kSession, QStringLiteral("CTX"), QStringLiteral("reply"), {}, {}, {}, {}, {},
                                          {}, {}, clock.now()});
    ASSERT_EQ(bridge.claimPendingComposeActions().size(), 1);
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

} // namespace
