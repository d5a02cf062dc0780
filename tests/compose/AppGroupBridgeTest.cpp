/*
 * Checks how compose requests travel through a shared key-value suite: requests and session
 * metadata are filed under keys made from their IDs, the bridge claims, fails, expires or discards
 * them, and the outcome is read back as a status envelope and a plain status string for the
 * session. The tests fill the suite through the fixture's helpers, call the bridge and look at the
 * suite again, so the suite carries the state from step to step. Ages are counted from the
 * fixture's clock, which lets limits be tested to the second. Tests driven by a table build a new
 * fixture for each row, so no row sees what another left.
 */
#include "SuiteFixture.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using Phase = ComposeActionPhase;
using Code = ComposeActionFailureCode;

// Inheriting the fixture lets the single-scenario tests use its suite, clock and bridge directly;
// the table tests leave these alone inside their loops and use a local `f`.
class AppGroupBridgeTest : public ::testing::Test, public SuiteFixture {};

// Keeps the order of the claim, so comparing the result checks the order as well as the content.
QStringList requestIDs(const QList<PendingComposeAction>& claimed)
{
    QStringList ids;
    for (const auto& pending : claimed)
        ids << pending.request.requestID;
    return ids;
}

TEST_F(AppGroupBridgeTest, RequestWaitsForItsMetadataThenIsClaimedWithIt)
{
    fileRequest(request("R1", "S1", secondsAgo(2)));
    // Missing metadata is no failure: the request stays stored and still counts as pending, and no
    // envelope is written for the session, so a later claim can pick it up.
    EXPECT_TRUE(bridge.claimPendingComposeActions().isEmpty());
    EXPECT_TRUE(bridge.hasPendingStructuredComposeActions());
    EXPECT_TRUE(has(ComposeBridgeKeys::request("R1")));
    EXPECT_FALSE(envelope("S1"));

    fileMetadata("S1", secondsAgo(1));
    const auto claimed = bridge.claimPendingComposeActions();
    ASSERT_EQ(claimed.size(), 1);
    EXPECT_EQ(claimed[0].request.requestID, "R1");
    ASSERT_TRUE(claimed[0].metadata);
    EXPECT_EQ(claimed[0].metadata->sessionID, "S1");
    // Claiming takes the request out of the suite, so a second claim would not hand it out again.
    EXPECT_FALSE(has(ComposeBridgeKeys::request("R1")));
    EXPECT_FALSE(bridge.hasPendingStructuredComposeActions());
}

TEST_F(AppGroupBridgeTest, ClaimComesBackOldestFirstWithUndatedFirst)
{
    fileMetadata("S1", secondsAgo(1));
    // Key order (alphabetical in the store) differs from filing order on purpose.
    fileRequest(request("A-late", "S1", secondsAgo(5)));
    fileRequest(request("B-early", "S1", secondsAgo(50)));
    fileRequest(request("C-undated", "S1", std::nullopt));
    // A request can also lie under its session's key. It is claimed together with the others and
    // sorted among them by its date.
    store(ComposeBridgeKeys::sessionRequest("S1"), nlohmann::json(request("D-session-key", "S1", secondsAgo(20))));
    // The ages are 5, 50, none and 20 seconds for A, B, C and D. The undated one leads, then they
    // follow from the oldest: 50, 20, 5.
    EXPECT_EQ(requestIDs(bridge.claimPendingComposeActions()),
              (QStringList{"C-undated", "B-early", "D-session-key", "A-late"}));
    // One metadata entry served four requests and outlives the claim, while both kinds of request
    // key are gone.
    EXPECT_TRUE(suite.keys() == QStringList{ComposeBridgeKeys::sessionMetadata("S1")});
}

TEST_F(AppGroupBridgeTest, UnacceptableRequestsEndWithTheirCodeAndLeave)
{
    struct Case {
        const char* name;
        std::function<void(SuiteFixture&)> file;
        std::optional<Code> code; // none: removed without a status
    };
    // Metadata that is there but unusable fails the request at once, unlike absent metadata, which
    // leaves it waiting. A request that cannot be read at all is removed silently. The rows with a
    // valid request but a wrong version or action end as invalidRequest.
    const QList<Case> cases{
        {"foreign metadata",
         [](SuiteFixture& f) {
             f.fileMetadata("S1", f.secondsAgo(1), 2, "OTHER");
             f.fileRequest(request("R1", "S1", f.secondsAgo(1)));
         },
         Code::contextUnavailable},
        {"metadata of version 0",
         [](SuiteFixture& f) {
             f.fileMetadata("S1", f.secondsAgo(1), 0);
             f.fileRequest(request("R1", "S1", f.secondsAgo(1)));
         },
         Code::contextUnavailable},
        {"undecodable metadata",
         [](SuiteFixture& f) {
             // Valid JSON, but with nothing except a version, so it cannot be decoded as metadata.
             f.suite.setValue(ComposeBridgeKeys::sessionMetadata("S1"), QByteArray("{\"version\":2}"));
             f.fileRequest(request("R1", "S1", f.secondsAgo(1)));
         },
         Code::contextUnavailable},
        {"request of version 3",
         [](SuiteFixture& f) {
             f.fileMetadata("S1", f.secondsAgo(1));
             f.fileRequest(request("R1", "S1", f.secondsAgo(1), "improve", 3));
         },
         Code::invalidRequest},
        {"unsupported action, even without metadata",
         [](SuiteFixture& f) { f.fileRequest(request("R1", "S1", f.secondsAgo(1), "translate")); },
         Code::invalidRequest},
        {"undecodable request",
         [](SuiteFixture& f) {
             f.fileMetadata("S1", f.secondsAgo(1));
             // It names its session but has no request ID. That is not enough for a status: the
             // request goes and S1 hears nothing.
             f.suite.setValue(ComposeBridgeKeys::request("R1"), QByteArray("{\"sessionID\":\"S1\"}"));
         },
         std::nullopt},
        {"request stored as text, not data",
         [](SuiteFixture& f) {
             f.fileMetadata("S1", f.secondsAgo(1));
             // The same JSON that would be accepted as bytes. The stored type decides here, and
             // text is treated like an unreadable request.
             f.suite.setValue(ComposeBridgeKeys::request("R1"), QString::fromUtf8(encodeJson(nlohmann::json(request("R1", "S1", f.secondsAgo(1))))));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        c.file(f);
        EXPECT_TRUE(f.bridge.claimPendingComposeActions().isEmpty());
        // Holds for the silent rows too: a refused request must not stay behind, or it would come
        // up again at the next claim.
        EXPECT_FALSE(f.has(ComposeBridgeKeys::request("R1")));
        const auto written = f.envelope("S1");
        // Rows without a code must leave neither the envelope nor the plain status string.
        if (!c.code) {
            EXPECT_FALSE(written);
            EXPECT_FALSE(f.has(ComposeBridgeKeys::status("S1")));
            continue;
        }
        ASSERT_TRUE(written);
        EXPECT_EQ(written->phase, Phase::failed);
        EXPECT_EQ(written->failureCode, c.code);
        EXPECT_EQ(written->requestID, "R1");
        EXPECT_EQ(written->version, 2);
        EXPECT_EQ(written->updatedAt, f.clock.now());
        // The plain string repeats the envelope's phase; the two are written as a pair.
        EXPECT_EQ(f.suite.string(ComposeBridgeKeys::status("S1")), "failed");
    }
}

TEST_F(AppGroupBridgeTest, DiscardFailsEveryDecodableRequestAndRemovesAll)
{
    // No metadata is filed for S1: discarding does not wait for it, while a claim would have left
    // this request in place.
    fileRequest(request("R1", "S1", secondsAgo(1)));
    // Bytes that are not JSON name no session, so there is nobody to report to. The entry is only
    // removed, and the pending check below covers it together with R1.
    suite.setValue(ComposeBridgeKeys::request("R2"), QByteArray("not json"));
    bridge.discardPendingStructuredComposeActions();
    EXPECT_FALSE(bridge.hasPendingStructuredComposeActions());
    ASSERT_TRUE(envelope("S1"));
    EXPECT_EQ(envelope("S1")->failureCode, Code::contextUnavailable);
}

TEST_F(AppGroupBridgeTest, LaunchResetEndsWhatAnEarlierRunLeftInFlight)
{
    struct Case {
        Phase phase;
        // Where the envelope's request is still stored: nowhere, under its own request key, or
        // under the session's key.
        enum { none, plugInKey, sessionKey } stored;
        std::optional<Phase> expectedPhase;
        std::optional<Code> expectedCode;
    };
    // Work that was under way fails as hostRestarted. A queued or opening request fails as
    // requestExpired unless it still lies under its own key, as the first queued row does; a copy
    // under the session's key does not save it. Phases that are already settled keep both phase
    // and code.
    const QList<Case> cases{
        {Phase::working, Case::none, Phase::failed, Code::hostRestarted},
        {Phase::takingLonger, Case::none, Phase::failed, Code::hostRestarted},
        {Phase::queued, Case::plugInKey, Phase::queued, std::nullopt},
        {Phase::queued, Case::none, Phase::failed, Code::requestExpired},
        {Phase::queued, Case::sessionKey, Phase::failed, Code::requestExpired},
        {Phase::openingHost, Case::none, Phase::failed, Code::requestExpired},
        {Phase::hostUnavailable, Case::plugInKey, Phase::hostUnavailable, Code::hostLaunchFailed},
        {Phase::succeeded, Case::none, Phase::succeeded, std::nullopt},
        {Phase::failed, Case::none, Phase::failed, Code::draftEmpty},
    };
    for (const Case& c : cases) {
        // The number in the trace is the enumerator's: 0 is none, 1 is plugInKey, 2 is sessionKey.
        SCOPED_TRACE(toString(c.phase).toStdString() + " stored=" + std::to_string(c.stored));
        SuiteFixture f;
        // These two phases start with a code of their own, so the check afterwards shows that the
        // reset did not replace it with one of its own.
        const std::optional<Code> code = c.phase == Phase::hostUnavailable ? std::optional(Code::hostLaunchFailed)
                                         : c.phase == Phase::failed        ? std::optional(Code::draftEmpty)
                                                                           : std::nullopt;
        f.fileEnvelope("S1", "R1", c.phase, f.secondsAgo(60), code);
        if (c.stored == Case::plugInKey)
            f.fileRequest(request("R1", "S1", f.secondsAgo(60)));
        if (c.stored == Case::sessionKey)
            f.store(ComposeBridgeKeys::sessionRequest("S1"), nlohmann::json(request("R1", "S1", f.secondsAgo(60))));
        f.bridge.resetComposeStatusesAfterHostRestart();
        const auto after = f.envelope("S1");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->phase, c.expectedPhase);
        EXPECT_EQ(after->failureCode, c.expectedCode);
        EXPECT_EQ(f.suite.string(ComposeBridgeKeys::status("S1")), toString(*c.expectedPhase));
        // The general action status goes back to idle in every row, whatever became of the
        // session's own status.
        EXPECT_EQ(f.suite.string(ComposeBridgeKeys::actionStatus), "idle");
    }
}

TEST_F(AppGroupBridgeTest, LaunchResetRemovesUnreadableEnvelopesAndStatusesWithoutOne)
{
    // "dancing" is no known phase, so the envelope cannot be decoded, and the plain status beside
    // it goes with it.
    suite.setValue(ComposeBridgeKeys::statusEnvelope("BAD"), QByteArray("{\"phase\":\"dancing\"}"));
    suite.setValue(ComposeBridgeKeys::status("BAD"), QStringLiteral("working"));
    // A status with no envelope at all is removed as well, not turned into a failure.
    suite.setValue(ComposeBridgeKeys::status("LONE"), QStringLiteral("queued"));
    suite.setValue(ComposeBridgeKeys::actionStatus, QStringLiteral("working"));
    bridge.resetComposeStatusesAfterHostRestart();
    // Comparing the whole key list shows that no replacement envelope was written for either
    // session; the general status alone remains, set to idle.
    EXPECT_EQ(suite.keys(), QStringList{ComposeBridgeKeys::actionStatus});
    EXPECT_EQ(suite.string(ComposeBridgeKeys::actionStatus), "idle");
}

TEST_F(AppGroupBridgeTest, PruneKeepsMetadataWithinADayInclusiveAndRemovesTheRestInOrder)
{
    struct Case {
        const char* name;
        std::optional<double> capturedSecondsAgo;
        bool kept;
    };
    // The limit is inclusive: 86,400 seconds is kept, 86,401 is not. A date in the future or no
    // date at all counts as stale, so such metadata cannot stay for ever.
    const QList<Case> cases{
        {"exactly a day", 86'400, true},
        {"a day and a second", 86'401, false},
        {"a second in the future", -1, false},
        {"undated", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        f.fileMetadata("S1", c.capturedSecondsAgo ? std::optional(f.secondsAgo(*c.capturedSecondsAgo)) : std::nullopt);
        f.fileEnvelope("S1", "R0", Phase::succeeded, f.secondsAgo(100));
        f.store(ComposeBridgeKeys::sessionRequest("S1"), nlohmann::json(request("R9", "S1", f.secondsAgo(10))));
        f.fileRequest(request("R1", "S1", f.secondsAgo(10)));
        // Starts the removal record afresh, so it holds only what the pruning does.
        f.suite.clearRemovals();
        f.bridge.pruneStaleComposeData(f.clock.now(), 86'400, 900);
        // Both requests are 10 seconds old, far below the 900-second limit, so with the metadata
        // kept there is nothing to remove.
        if (c.kept) {
            EXPECT_TRUE(f.suite.removals().isEmpty());
            continue;
        }
        // Looks at the first four removals only, in order: the metadata goes first, then the
        // session's status, envelope and request. What follows is checked through the state of the
        // suite.
        const QStringList firstRemovals = f.suite.removals().mid(0, 4);
        EXPECT_EQ(firstRemovals, (QStringList{ComposeBridgeKeys::sessionMetadata("S1"), ComposeBridgeKeys::status("S1"),
                                              ComposeBridgeKeys::statusEnvelope("S1"), ComposeBridgeKeys::sessionRequest("S1")}));
        // The session's own request is expired with it and says so.
        EXPECT_FALSE(f.has(ComposeBridgeKeys::request("R1")));
        // The old envelope, for R0, was removed with the session. This one was written afterwards
        // for R1, which expired because its session did and not because of its own age of 10
        // seconds. In the opposite order the removal would have wiped out this answer.
        const auto after = f.envelope("S1");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->requestID, "R1");
        EXPECT_EQ(after->failureCode, Code::requestExpired);
    }
}

TEST_F(AppGroupBridgeTest, PruneExpiresRequestsOlderThanFifteenMinutes)
{
    struct Case {
        const char* name;
        std::optional<double> createdSecondsAgo;
        bool kept;
    };
    // The request limit is inclusive too: 900 seconds stays and 901 expires. As with metadata, a
    // future or missing date is treated as too old.
    const QList<Case> cases{
        {"exactly 900 s", 900, true},
        {"901 s", 901, false},
        {"a second in the future", -1, false},
        {"undated", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        // Recent metadata keeps the session itself out of play, so the request's age alone decides
        // the row.
        f.fileMetadata("S1", f.secondsAgo(10));
        f.fileRequest(request("R1", "S1", c.createdSecondsAgo ? std::optional(f.secondsAgo(*c.createdSecondsAgo)) : std::nullopt));
        f.bridge.pruneStaleComposeData(f.clock.now(), 86'400, 900);
        EXPECT_EQ(f.has(ComposeBridgeKeys::request("R1")), c.kept);
        EXPECT_TRUE(f.has(ComposeBridgeKeys::sessionMetadata("S1")));
        if (c.kept) {
            // A request that is kept gets no status; pruning reports only what it ends.
            EXPECT_FALSE(f.envelope("S1"));
        } else {
            ASSERT_TRUE(f.envelope("S1"));
            EXPECT_EQ(f.envelope("S1")->phase, Phase::failed);
            EXPECT_EQ(f.envelope("S1")->failureCode, Code::requestExpired);
        }
    }
    SuiteFixture f;
    // Valid JSON of the wrong shape. The empty key list below shows that the entry is gone and
    // that no envelope took its place.
    f.suite.setValue(ComposeBridgeKeys::request("R2"), QByteArray("[]"));
    f.bridge.pruneStaleComposeData(f.clock.now(), 86'400, 900);
    EXPECT_TRUE(f.suite.keys().isEmpty()) << "an unreadable request is removed without a status";
}

TEST_F(AppGroupBridgeTest, PruneRemovesOnlyOldFinalStatusesOfForgottenSessions)
{
    struct Case {
        const char* name;
        bool metadata;
        Phase phase;
        double updatedSecondsAgo;
        bool removed;
    };
    // Three things must hold together for removal: no metadata for the session, a final phase, and
    // an age of more than 86,400 seconds. The first two rows meet them at 86,401; each later row
    // misses exactly one. The 90,000 seconds of the last three are 25 hours, so age is not what
    // keeps those.
    const QList<Case> cases{
        {"failed, a day and a second old", false, Phase::failed, 86'401, true},
        {"succeeded, a day and a second old", false, Phase::succeeded, 86'401, true},
        {"succeeded, exactly a day old", false, Phase::succeeded, 86'400, false},
        {"working is still in flight", false, Phase::working, 90'000, false},
        {"queued is still in flight", false, Phase::queued, 90'000, false},
        {"a session with metadata", true, Phase::failed, 90'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        if (c.metadata)
            f.fileMetadata("S1", f.secondsAgo(10));
        f.fileEnvelope("S1", "R1", c.phase, f.secondsAgo(c.updatedSecondsAgo),
                       c.phase == Phase::failed ? std::optional(Code::draftEmpty) : std::nullopt);
        f.bridge.pruneStaleComposeData(f.clock.now(), 86'400, 900);
        // Envelope and plain status must share one fate, so that neither is left without the
        // other.
        EXPECT_EQ(!f.has(ComposeBridgeKeys::statusEnvelope("S1")), c.removed);
        EXPECT_EQ(!f.has(ComposeBridgeKeys::status("S1")), c.removed);
    }
}

TEST_F(AppGroupBridgeTest, SyncPublishesProfileValuesAndKeepsEarlierOnesForEmptyValues)
{
    // Values from an earlier sync. The first sync below has no name or signature to offer and must
    // not overwrite them with nothing.
    suite.setValue(ComposeBridgeKeys::userDisplayName, QStringLiteral("Earlier Name"));
    suite.setValue(ComposeBridgeKeys::signature, QStringLiteral("-- earlier"));
    // Mixed case on purpose: the address is published in lower case.
    profile.primaryEmail = QStringLiteral("Ada.Lovelace@Example.ORG");
    bridge.syncToExtension();
    EXPECT_EQ(suite.boolean(ComposeBridgeKeys::triageEnabled), true);
    EXPECT_EQ(suite.string(ComposeBridgeKeys::userDisplayName), "Earlier Name");
    EXPECT_EQ(suite.string(ComposeBridgeKeys::signature), "-- earlier");
    EXPECT_EQ(suite.string(ComposeBridgeKeys::userPrimaryAddress), "ada.lovelace@example.org");
    EXPECT_EQ(suite.stringList(ComposeBridgeKeys::frequentCorrespondents), QStringList());
    // The bridge passes a limit when it asks the profile for correspondents; the profile used here
    // records it.
    EXPECT_EQ(profile.askedLimit, 80);

    // False is a real value, not an empty one, so unlike an empty name it must replace the earlier
    // true.
    profile.triageEnabled = false;
    profile.displayName = QStringLiteral("Ada");
    profile.signature = QStringLiteral("-- Ada");
    profile.correspondents = {QStringLiteral("bob@example.org"), QStringLiteral("eve@example.org")};
    bridge.syncToExtension();
    EXPECT_EQ(suite.boolean(ComposeBridgeKeys::triageEnabled), false);
    EXPECT_EQ(suite.string(ComposeBridgeKeys::userDisplayName), "Ada");
    EXPECT_EQ(suite.string(ComposeBridgeKeys::signature), "-- Ada");
    EXPECT_EQ(suite.stringList(ComposeBridgeKeys::frequentCorrespondents), profile.correspondents);
}

TEST_F(AppGroupBridgeTest, ExtensionLastSeenCountsFrom1970AndOnlyForPositiveNumbers)
{
    struct Case {
        const char* name;
        std::optional<SharedValue> stored;
        std::optional<QDateTime> expected;
    };
    // Only a number above zero counts. The text and the Boolean are not converted, though
    // "1700000000" would read as a valid time and true as 1. The last row's half second survives
    // as 500 milliseconds.
    const QList<Case> cases{
        {"absent", std::nullopt, std::nullopt},
        {"zero", SharedValue(0.0), std::nullopt},
        {"negative", SharedValue(-5.0), std::nullopt},
        {"a string", SharedValue(QStringLiteral("1700000000")), std::nullopt},
        {"a Boolean", SharedValue(true), std::nullopt},
        {"seconds since 1970", SharedValue(1'700'000'000.5),
         QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        // The "absent" row leaves the key unset rather than storing an empty value.
        if (c.stored)
            f.suite.setValue(ComposeBridgeKeys::extensionLastSeen, *c.stored);
        EXPECT_EQ(f.bridge.extensionLastSeen(), c.expected);
    }
}

TEST_F(AppGroupBridgeTest, AnUnavailableSuiteTurnsEveryOperationIntoNothing)
{
    // The suite is filled with things the calls below would otherwise act on: a request ready to
    // be claimed, a valid last-seen time and a requested action. An empty answer can then come
    // only from the suite being unavailable.
    fileMetadata("S1", secondsAgo(1));
    fileRequest(request("R1", "S1", secondsAgo(1)));
    suite.setValue(ComposeBridgeKeys::extensionLastSeen, 1'700'000'000.0);
    suite.setValue(ComposeBridgeKeys::actionRequested, QStringLiteral("improve"));
    const auto before = suite.values();
    suite.setAvailable(false);
    EXPECT_TRUE(bridge.claimPendingComposeActions().isEmpty());
    EXPECT_FALSE(bridge.hasPendingStructuredComposeActions());
    EXPECT_FALSE(bridge.extensionLastSeen());
    EXPECT_FALSE(bridge.pendingComposeAction());
    bridge.discardPendingStructuredComposeActions();
    bridge.resetComposeStatusesAfterHostRestart();
    // Thirty days ahead, the metadata and the request would both be far past their limits, so this
    // call would remove them if it could reach the suite.
    bridge.pruneStaleComposeData(clock.now().addDays(30), 86'400, 900);
    bridge.syncToExtension();
    bridge.clearPendingComposeAction();
    // Made available again before the comparison, so that both snapshots are taken in the same
    // state.
    suite.setAvailable(true);
    EXPECT_TRUE(suite.values() == before);
}

} // namespace
} // namespace quorvane::test
