/*
 * Drives a ComposeActionRouter by hand, so that no test waits on a real timer or a real action. A
 * test files requests and metadata in the suite, then wakes the router or runs a due retry; the
 * router claims a request and calls the fake actions, which record the call and suspend on a gate.
 * The test reads the statuses back from the suite and opens the gate with finish, which resumes
 * the router inside that same call. Passes are queued on the event loop, so install or a wake-up
 * needs settle before its effects can be checked. The last test checks the deduplication rule
 * alone, without a router.
 */
#include "SuiteFixture.h"

#include "compose/ComposeActionRouter.h"
#include "compose/DraftActions.h"
#include "platform/crossprocesssignal/CrossProcessSignal.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <coroutine>

namespace quorvane::test {
namespace {

using Phase = ComposeActionPhase;
using Code = ComposeActionFailureCode;

// An action call that ends when the test opens it.
struct Gate {
    std::coroutine_handle<> waiting;
    // Doubles as the open flag: while it is empty the call counts as running, and finish looks for
    // the first gate in that state.
    std::optional<DraftActionExecutionResult> result;
};

// Awaiting may copy the awaiter, so it only points at its gate.
struct GateAwaiter {
    // Shared with the Call record, so the handle stored by whichever awaiter copy is awaited
    // reaches the gate that finish opens.
    std::shared_ptr<Gate> gate;

    bool await_ready() const noexcept { return gate->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting = handle; }
    DraftActionExecutionResult await_resume() const { return *gate->result; }
};

// One recorded call. Records stay in the list after the call ends, so the size of the list counts
// the calls so far, not the running ones.
struct Call {
    QString action;
    std::optional<ComposeSessionMetadata> metadata;
    bool showFailureAlert;
    std::shared_ptr<Gate> gate;
};

class FakeDraftActions final : public DraftActions {
public:
    QCoro::Task<DraftActionExecutionResult> improve(std::optional<ComposeSessionMetadata> context, bool alert) override
    {
        co_return co_await call(QStringLiteral("improve"), std::move(context), alert);
    }
    // Recorded as "style", the action name the requests carry, not as the method's own name.
    QCoro::Task<DraftActionExecutionResult> restyle(std::optional<ComposeSessionMetadata> context, bool alert) override
    {
        co_return co_await call(QStringLiteral("style"), std::move(context), alert);
    }
    // Takes the metadata by value and not as an optional, so a request without a session has
    // nothing to pass here; SingleValueRequests relies on that.
    QCoro::Task<DraftActionExecutionResult> expand(ComposeSessionMetadata context, bool alert) override
    {
        co_return co_await call(QStringLiteral("expand"), std::move(context), alert);
    }

    // Ends the oldest open call with `result`.
    void finish(DraftActionExecutionResult result = DraftActionExecutionResult::succeeded())
    {
        for (Call& c : calls) {
            if (c.gate->result)
                continue;
            // Set before the resume, because await_resume dereferences it, and so that a nested
            // finish would pass over this call.
            c.gate->result = result;
            // The handle is taken out first so it can't be resumed twice. Resuming runs the router
            // inline, and that may append the next call to the list and move its elements, so `c`
            // must not be touched afterwards.
            if (auto waiting = std::exchange(c.gate->waiting, {}))
                waiting.resume();
            return;
        }
        ADD_FAILURE() << "no action is running";
    }
    QStringList actions() const
    {
        QStringList names;
        for (const Call& c : calls)
            names << c.action;
        return names;
    }

    QList<Call> calls;

private:
    // Records the call before anything suspends, so a test sees it as soon as the router has made
    // it. The awaiter holds its own pointer to the gate and doesn't depend on the list entry
    // staying in place.
    GateAwaiter call(QString action, std::optional<ComposeSessionMetadata> metadata, bool alert)
    {
        calls.append(Call{std::move(action), std::move(metadata), alert, std::make_shared<Gate>()});
        return GateAwaiter{calls.last().gate};
    }
};

class ComposeActionRouterTest : public ::testing::Test, public SuiteFixture {
protected:
    ComposeActionRouterTest()
        : router(ComposeActionRouter::Dependencies{
              &bridge,
              &wakeUps,
              [this] { return actions; },
              &clock,
              [this](std::chrono::milliseconds delay, QObject*, std::function<void()> step) {
                  // The step is kept instead of timed. The delay is checked here because runRetry
                  // advances the clock by the same constant.
                  EXPECT_EQ(delay, ComposeActionRouter::retryDelay);
                  scheduled.append(std::move(step));
              },
          })
    {
    }

    // Runs the passes the router has queued on the event loop; without it a freshly installed
    // router has served nothing yet.
    void settle() { QCoreApplication::processEvents(); }
    void wake()
    {
        wakeUps.post(QString::fromLatin1(ComposeBridge::requestNotificationName));
        settle();
    }
    // Runs the retry that is due, 0.1 s on; false when none is.
    bool runRetry()
    {
        if (scheduled.isEmpty())
            return false;
        clock.advance(ComposeActionRouter::retryDelay);
        // The step leaves the list before it runs, so a further retry scheduled by this pass is
        // left for the next call. The clock has already moved, so the pass sees the later time.
        scheduled.takeFirst()();
        settle();
        return true;
    }
    // The metadata is dated one second ago whatever the request's age, so tests that compare ages
    // vary only the request.
    void fileWithMetadata(const QString& id, const QString& session, double secondsAgoFiled,
                          const QString& action = QStringLiteral("improve"))
    {
        fileMetadata(session, secondsAgo(1));
        fileRequest(request(id, session, secondsAgo(secondsAgoFiled), action));
    }
    // The phase is stored twice, in the envelope and as a plain string under the session's status
    // key, and both must agree. A missing envelope ends this helper only, not the calling test.
    void expectStatus(const QString& session, const QString& requestID, Phase phase, std::optional<Code> code = std::nullopt)
    {
        const auto written = envelope(session);
        ASSERT_TRUE(written) << session.toStdString();
        EXPECT_EQ(written->requestID, requestID);
        EXPECT_EQ(written->phase, phase);
        EXPECT_EQ(written->failureCode, code);
        EXPECT_EQ(suite.string(ComposeBridgeKeys::status(session)), toString(phase));
    }

    InProcessSignal wakeUps;
    std::shared_ptr<FakeDraftActions> actions = std::make_shared<FakeDraftActions>();
    QList<std::function<void()>> scheduled;
    // Declared last, so it is built after the signal, the actions and the list its dependencies
    // refer to, and destroyed before them.
    ComposeActionRouter router;
};

TEST_F(ComposeActionRouterTest, RequestsStoredBeforeLaunchAreServedByTheFirstPass)
{
    fileWithMetadata("R1", "S1", 5);
    router.install();
    EXPECT_TRUE(actions->calls.isEmpty()) << "the first pass is queued, not run inside install";
    settle();
    ASSERT_EQ(actions->actions(), QStringList{"improve"});
    ASSERT_TRUE(actions->calls[0].metadata);
    EXPECT_EQ(actions->calls[0].metadata->sessionID, "S1");
    // A request with a session reports through its status, so no alert is asked for; a
    // single-value request is the opposite case.
    EXPECT_FALSE(actions->calls[0].showFailureAlert);
    expectStatus("S1", "R1", Phase::working);
    actions->finish(DraftActionExecutionResult::failed(Code::draftEmpty));
    expectStatus("S1", "R1", Phase::failed, Code::draftEmpty);
    EXPECT_FALSE(router.isProcessing());
}

TEST_F(ComposeActionRouterTest, InstallRunsOnceAndEndsStatusesLeftInFlight)
{
    fileEnvelope("S1", "R1", Phase::working, secondsAgo(30));
    router.install();
    // Checked without settle: the stale status is ended inside install itself, not by the queued
    // pass.
    expectStatus("S1", "R1", Phase::failed, Code::hostRestarted);
    // A second working status is filed after the first install. It survives the second call, which
    // shows that the clean-up isn't repeated.
    fileEnvelope("S2", "R2", Phase::working, secondsAgo(1));
    router.install();
    expectStatus("S2", "R2", Phase::working);
}

TEST_F(ComposeActionRouterTest, OneRequestPerSessionRunsAndTheSessionShowsItWorking)
{
    router.install();
    settle();
    // Two requests of one session in one pass: the earlier wins.
    fileWithMetadata("R-early", "S1", 20);
    fileRequest(request("R-late", "S1", secondsAgo(10)));
    wake();
    EXPECT_EQ(actions->calls.size(), 1);
    expectStatus("S1", "R-early", Phase::working);

    // A new request while the earlier runs: dropped, and the earlier shows working again
    // over the queued status the plug-in wrote for the new one.
    fileRequest(request("R-new", "S1", secondsAgo(0)));
    fileEnvelope("S1", "R-new", Phase::queued, clock.now());
    wake();
    expectStatus("S1", "R-early", Phase::working);
    EXPECT_FALSE(has(ComposeBridgeKeys::request("R-new")));

    actions->finish();
    expectStatus("S1", "R-early", Phase::succeeded);
    // Still one call after the finish, so neither R-late nor R-new was kept back to run later.
    EXPECT_EQ(actions->calls.size(), 1);
}

TEST_F(ComposeActionRouterTest, ANewRequestOfAQueuedSessionIsDroppedForTheQueuedOne)
{
    router.install();
    settle();
    fileWithMetadata("RA", "SA", 30);
    fileWithMetadata("RB", "SB", 20);
    wake();
    ASSERT_EQ(actions->calls.size(), 1);
    fileRequest(request("RB2", "SB", secondsAgo(0)));
    fileEnvelope("SB", "RB2", Phase::queued, clock.now());
    wake();
    expectStatus("SB", "RB", Phase::working);
    // Only RB counts as queued: RA is running and RB2 was dropped.
    EXPECT_EQ(router.queuedCount(), 1);
    // The first finish ends RA and starts RB within the same call, so the second finds RB open
    // without a settle between them.
    actions->finish();
    actions->finish();
    expectStatus("SB", "RB", Phase::succeeded);
    EXPECT_EQ(actions->calls.size(), 2);
}

// The younger request is filed first, so running "expand" before "style" shows that the order
// comes from the request times, 50 and 5 seconds ago, and not from the filing order.
TEST_F(ComposeActionRouterTest, TwoWindowsShowWorkingAtOnceAndRunOldestFirst)
{
    router.install();
    settle();
    fileWithMetadata("R-second", "S-late", 5, "style");
    fileWithMetadata("R-first", "S-early", 50, "expand");
    wake();
    expectStatus("S-early", "R-first", Phase::working);
    expectStatus("S-late", "R-second", Phase::working);
    EXPECT_EQ(actions->actions(), QStringList{"expand"});
    actions->finish();
    EXPECT_EQ(actions->actions(), (QStringList{"expand", "style"}));
    expectStatus("S-early", "R-first", Phase::succeeded);
    actions->finish(DraftActionExecutionResult::failed(Code::voiceUnavailable));
    expectStatus("S-late", "R-second", Phase::failed, Code::voiceUnavailable);
}

TEST_F(ComposeActionRouterTest, MetadataArrivingASecondLateIsClaimedByARetry)
{
    router.install();
    settle();
    fileRequest(request("R1", "S1", secondsAgo(0)));
    wake();
    // Ten retries of 0.1 s put the clock one second after the request, with nothing claimed yet.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(runRetry());
    EXPECT_TRUE(actions->calls.isEmpty());
    fileMetadata("S1", clock.now());
    ASSERT_TRUE(runRetry());
    EXPECT_EQ(actions->actions(), QStringList{"improve"});
    expectStatus("S1", "R1", Phase::working);
    EXPECT_FALSE(runRetry()) << "no retry once nothing waits";
}

TEST_F(ComposeActionRouterTest, MetadataThatNeverComesFailsTheRequestOnTheFiftyFirstPass)
{
    router.install();
    settle();
    fileRequest(request("R1", "S1", secondsAgo(0)));
    const QDateTime first = clock.now();
    wake(); // pass 1
    int passes = 1;
    // The request is tested first, so no retry runs once it is gone. Pass 1 happens at 0 ms and
    // the 50 retries add 100 ms each, which gives 51 passes and 5000 ms.
    while (has(ComposeBridgeKeys::request("R1")) && runRetry())
        ++passes;
    EXPECT_EQ(passes, 51);
    EXPECT_EQ(first.msecsTo(clock.now()), 5000);
    expectStatus("S1", "R1", Phase::failed, Code::contextUnavailable);
    EXPECT_TRUE(actions->calls.isEmpty());
    EXPECT_TRUE(scheduled.isEmpty());
}

TEST_F(ComposeActionRouterTest, ARequestWithMetadataIsClaimedAtOnceWhileAnotherWaits)
{
    router.install();
    settle();
    // The request without metadata is the older one, so it would go first if age alone decided; it
    // must neither block the ready one nor be lost.
    fileRequest(request("R-waiting", "S-waiting", secondsAgo(10)));
    fileWithMetadata("R-ready", "S-ready", 1);
    wake();
    EXPECT_EQ(actions->calls.size(), 1);
    expectStatus("S-ready", "R-ready", Phase::working);
    EXPECT_TRUE(has(ComposeBridgeKeys::request("R-waiting")));
    EXPECT_FALSE(scheduled.isEmpty());
}

TEST_F(ComposeActionRouterTest, SingleValueRequests)
{
    struct Case {
        const char* action;
        bool withSession;
        QStringList ran;
        bool keysStay;
    };
    const QList<Case> cases{
        {"improve", false, {"improve"}, false},
        {"style", false, {"style"}, false},
        {"expand", false, {}, true},
        {"improve", true, {}, false}, // filed as a stored request too, served from there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.withSession ? " with a session" : ""));
        for (const QString& key : suite.keys())
            suite.remove(key);
        suite.setValue(ComposeBridgeKeys::actionRequested, QString::fromLatin1(c.action));
        if (c.withSession)
            suite.setValue(ComposeBridgeKeys::actionSessionID, QStringLiteral("S1"));
        auto fresh = std::make_shared<FakeDraftActions>();
        actions = fresh;
        // Each row needs its own router, because install acts only once per router. The empty
        // scheduler discards retries, so a row is judged on its first pass alone.
        ComposeActionRouter local(ComposeActionRouter::Dependencies{&bridge, &wakeUps, [fresh] { return fresh; }, &clock,
                                                                    [](auto, auto, auto) {}});
        local.install();
        settle();
        EXPECT_EQ(fresh->actions(), c.ran);
        EXPECT_EQ(has(ComposeBridgeKeys::actionRequested), c.keysStay);
        if (c.ran.isEmpty())
            continue;
        EXPECT_FALSE(fresh->calls[0].metadata);
        EXPECT_TRUE(fresh->calls[0].showFailureAlert);
        EXPECT_EQ(suite.string(ComposeBridgeKeys::actionStatus), "working");
        fresh->finish(DraftActionExecutionResult::failed(Code::mailUnavailable));
        // The key returns to "idle" even though the action failed; it carries no failure code,
        // unlike an envelope.
        EXPECT_EQ(suite.string(ComposeBridgeKeys::actionStatus), "idle");
        EXPECT_FALSE(envelope("legacy")) << "a single-value request has no envelope";
    }
}

TEST_F(ComposeActionRouterTest, AStoredRequestOfAnUnknownActionIsInvalid)
{
    router.install();
    settle();
    // Metadata is present, so the failure can only come from the action name and not from a
    // missing context.
    fileWithMetadata("R1", "S1", 1, "translate");
    wake();
    expectStatus("S1", "R1", Phase::failed, Code::invalidRequest);
    EXPECT_TRUE(actions->calls.isEmpty());
}

TEST(ComposeActionRouterDedup, KeepsFirstOfEachRequestAndSessionAndEverySingleValueRequest)
{
    auto pending = [](const char* id, const char* session, int version = 2) {
        return PendingComposeAction{SuiteFixture::request(id, session, std::nullopt, "improve", version), std::nullopt};
    };
    // R1 of S2 is dropped as a repeated request and doesn't use up S2, so R4 is still kept. R2
    // falls to the session S1 already taken, and R3 to the busy one. L1 and L2 share a session,
    // yet both stay because version 0 marks single-value requests.
    const QList<PendingComposeAction> claimed{pending("R1", "S1"), pending("R1", "S2"), pending("R2", "S1"),
                                              pending("R3", "BUSY"), pending("L1", "legacy", 0),
                                              pending("L2", "legacy", 0), pending("R4", "S2")};
    QStringList kept;
    for (const auto& p : ComposeActionRouter::deduplicated(claimed, {QStringLiteral("BUSY")}))
        kept << p.request.requestID;
    EXPECT_EQ(kept, (QStringList{"R1", "L1", "L2", "R4"}));
}

} // namespace
} // namespace quorvane::test
