/*
 * Fixes how the plug-in's store client answers a press, a read, a retry, a failed launch and a
 * closing window. A press files a new request only when the action is supported, the store is
 * available, the last status is no longer in flight and no request of that window is still stored.
 * A read combines the envelope, the plain phase beside it and the age, and writes nothing. The
 * tests compare the returned status with the stored one and use the write log to check order, or
 * that nothing was touched.
 */
#include "ExtensionFixture.h"

#include "extension/ComposeRules.h"

using namespace quorvane;
using namespace quorvane::test;
using P = ComposeActionPhase;
using C = ComposeActionFailureCode;

namespace {

class SharedDefaultsTest : public ::testing::Test, public ExtensionFixture {};

TEST_F(SharedDefaultsTest, APressWhileARequestIsInFlightStoresNothing)
{
    // hostUnavailable belongs here too, although it can be retried: a press just reports it, since
    // the request may still be picked up, and acting on it is left to the retry.
    for (P phase : {P::queued, P::openingHost, P::working, P::takingLonger, P::hostUnavailable}) {
        suite = InMemorySharedSuite();
        // Stamped with the current time, so no phase changes through age and the answer can be
        // compared with the stored phase directly.
        storeStatus(status(phase));
        log.clear();
        const auto answered = defaults->requestComposeAction(QStringLiteral("style"), kSession);
        EXPECT_EQ(answered.phase, phase) << toString(phase).toStdString();
        EXPECT_EQ(answered.requestID, QStringLiteral("R1"));
        EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
    }
}

TEST_F(SharedDefaultsTest, AfterTheLastRequestEndedAPressFilesANewOneInOrder)
{
    for (P phase : {P::succeeded, P::failed}) {
        suite = InMemorySharedSuite();
        storeStatus(status(phase, QStringLiteral("OLD"), QStringLiteral("improve"), C::offline));
        log.clear();
        // The wake-up must come last, after the synchronize, because the process it wakes goes
        // straight to the store and has to find the request there.
        const auto filed = defaults->requestComposeAction(QStringLiteral("expand"), kSession);
        ASSERT_EQ(filed.phase, P::queued);
        EXPECT_NE(filed.requestID, QStringLiteral("OLD"));
        EXPECT_EQ(filed.action, QStringLiteral("expand"));
        EXPECT_EQ(filed.updatedAt, clock.now());
        EXPECT_FALSE(filed.failureCode);
        // The status first: the application's claim of the request, and its "working", follow it.
        EXPECT_EQ(log, (QStringList{
                           QStringLiteral("set ") + ComposeBridgeKeys::statusEnvelope(kSession),
                           QStringLiteral("set ") + ComposeBridgeKeys::status(kSession),
                           QStringLiteral("set composeRequest.") + filed.requestID,
                           QStringLiteral("set composeActionSessionID"),
                           QStringLiteral("set composeActionRequested"),
                           QStringLiteral("synchronize"),
                           QStringLiteral("wake"),
                       }));
        // This key carries no session, so it holds the latest press of whichever window made it.
        EXPECT_EQ(suite.string(QStringLiteral("composeActionRequested")), QStringLiteral("expand"));
        EXPECT_EQ(storedEnvelope(), filed);
    }
}

TEST_F(SharedDefaultsTest, AStillStoredRequestIsReportedInsteadOfANewOne)
{
    // An ended status lets the press past the in-flight rule, so what stops it here is the stored
    // request.
    storeStatus(status(P::failed, QStringLiteral("OLD"), QStringLiteral("improve"), C::offline));
    // The oldest request of the same window is reported: EARLIER at three seconds goes before
    // LATER at two. FOREIGN is older still but belongs to another session, and the undecodable
    // entry is passed over without being removed.
    fileRequest(QStringLiteral("LATER"), kSession, ago(2));
    fileRequest(QStringLiteral("EARLIER"), kSession, ago(3), QStringLiteral("style"));
    fileRequest(QStringLiteral("FOREIGN"), kOtherSession, ago(60));
    suite.setValue(QStringLiteral("composeRequest.BROKEN"), QByteArray("{not json"));
    log.clear();

    auto reported = defaults->requestComposeAction(QStringLiteral("expand"), kSession);
    EXPECT_EQ(reported.phase, P::queued);
    EXPECT_EQ(reported.requestID, QStringLiteral("EARLIER"));
    // The answer describes the stored request, so it names style although expand was pressed.
    EXPECT_EQ(reported.action, QStringLiteral("style"));
    EXPECT_EQ(reported.updatedAt, ago(3));
    EXPECT_FALSE(log.contains(QStringLiteral("wake")));
    EXPECT_FALSE(log.contains(QStringLiteral("synchronize")));
    EXPECT_EQ(requestKeys().size(), 4);

    // Five seconds after it was filed it reads as not picked up, and still nothing is filed.
    storeStatus(status(P::succeeded, QStringLiteral("OLD")));
    clock.advance(std::chrono::seconds(2));
    reported = defaults->requestComposeAction(QStringLiteral("expand"), kSession);
    EXPECT_EQ(reported.phase, P::hostUnavailable);
    EXPECT_EQ(reported.requestID, QStringLiteral("EARLIER"));
    // The press wrote the reported request back as queued, over the succeeded status stored just
    // before. hostUnavailable is derived from its age, 3 + 2 = 5 seconds, and is not stored.
    EXPECT_EQ(storedEnvelope()->phase, P::queued);
    EXPECT_EQ(requestKeys().size(), 4);
}

TEST_F(SharedDefaultsTest, AnUndatedRequestCountsAsTheEarliest)
{
    fileRequest(QStringLiteral("DATED"), kSession, ago(100));
    // Built by hand because fileRequest would fill in the current time.
    ComposeActionRequest undated{2, QStringLiteral("UNDATED"), kSession, QStringLiteral("improve"), std::nullopt};
    suite.setValue(ComposeBridgeKeys::request(undated.requestID), encodeJson(nlohmann::json(undated)));
    const auto pending = defaults->pendingRequest(kSession, suite);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->requestID, QStringLiteral("UNDATED"));
    // Reported with now as its date.
    const auto reported = defaults->requestComposeAction(QStringLiteral("improve"), kSession);
    // Taking the current time as its date keeps the request at queued. An old date would turn it
    // into hostUnavailable in the same answer.
    EXPECT_EQ(reported.phase, P::queued);
    EXPECT_EQ(reported.updatedAt, clock.now());
}

TEST_F(SharedDefaultsTest, UnsupportedActionsAndAMissingStoreFileNothing)
{
    const auto invalid = defaults->requestComposeAction(QStringLiteral("Improve"), kSession);
    EXPECT_EQ(invalid.phase, P::failed);
    EXPECT_EQ(invalid.failureCode, C::invalidRequest);
    // No request was made, so there is no identifier to report. The failure is not written to the
    // store either, as the empty log shows.
    EXPECT_TRUE(invalid.requestID.isEmpty());
    EXPECT_TRUE(log.isEmpty());

    suite.setAvailable(false);
    for (const auto& answered : {defaults->requestComposeAction(QStringLiteral("improve"), kSession),
                                 defaults->composeActionStatus(kSession),
                                 defaults->retryComposeAction(status(P::hostUnavailable), kSession)}) {
        EXPECT_EQ(answered.phase, P::failed);
        EXPECT_EQ(answered.failureCode, C::sharedContainerUnavailable);
    }
    // A retry keeps the identifier of the status it was given even when the store cannot be
    // reached, whereas a plain read has no request to name.
    EXPECT_EQ(defaults->retryComposeAction(status(P::hostUnavailable), kSession).requestID, QStringLiteral("R1"));
    EXPECT_TRUE(defaults->composeActionStatus(kSession).action.isEmpty());
    // The wrapper logs before it passes a call on, so an empty log shows that no write was even
    // attempted.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SharedDefaultsTest, ReadsDeriveTheSlowPhasesFromTheAgeWithoutWritingThem)
{
    struct Case {
        P stored;
        double ageSeconds;
        P read;
    };
    // Both limits are inclusive: 4.9 seconds is still queued and 5.0 is hostUnavailable; 179.9 is
    // still working and 180.0 is takingLonger. A negative age, from a time ahead of the clock,
    // counts as not yet slow, and ended phases do not age.
    const Case cases[] = {
        {P::queued, 4.9, P::queued},
        {P::queued, 5.0, P::hostUnavailable},
        {P::openingHost, 4.9, P::openingHost},
        {P::openingHost, 5.0, P::hostUnavailable},
        {P::working, 179.9, P::working},
        {P::working, 180.0, P::takingLonger},
        {P::queued, -30, P::queued},
        {P::working, -600, P::working},
        {P::succeeded, 1000, P::succeeded},
        {P::failed, 1000, P::failed},
    };
    for (const Case& c : cases) {
        storeStatus(status(c.stored, QStringLiteral("R1"), QStringLiteral("improve"), C::offline, ago(c.ageSeconds)));
        log.clear();
        const auto read = defaults->composeActionStatus(kSession);
        EXPECT_EQ(read.phase, c.read) << toString(c.stored).toStdString() << " " << c.ageSeconds;
        // The derived status keeps the stored time and code; only its phase differs. The stored
        // envelope still has the old phase, so the next read works it out again.
        EXPECT_EQ(read.updatedAt, ago(c.ageSeconds));
        EXPECT_EQ(read.failureCode, C::offline);
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(storedEnvelope()->phase, c.stored);
    }
}

TEST_F(SharedDefaultsTest, EnvelopesOfUnknownVersionsLeaveThePlainPhaseAlone)
{
    // One version below and one above the accepted 1 and 2.
    for (int version : {0, 3}) {
        // Sixty seconds old, so if the envelope were used by mistake the phase would read
        // hostUnavailable.
        auto stored = status(P::queued, QStringLiteral("R1"), QStringLiteral("improve"), std::nullopt, ago(60));
        stored.version = version;
        storeStatus(stored, QStringLiteral("queued"));
        const auto read = defaults->composeActionStatus(kSession);
        // The plain phase, made now: it never ages into hostUnavailable.
        EXPECT_EQ(read.phase, P::queued) << version;
        EXPECT_TRUE(read.requestID.isEmpty());
        EXPECT_TRUE(read.action.isEmpty());
        EXPECT_EQ(read.updatedAt, clock.now());
        EXPECT_EQ(read.version, 2);
    }
    // Nothing stored, or a phase name the plug-in does not know: idle.
    suite = InMemorySharedSuite();
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::idle);
    suite.setValue(ComposeBridgeKeys::status(kSession), QStringLiteral("paused"));
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::idle);
    // Version 1 counts, merged with the phase beside it.
    auto first = status(P::queued, QStringLiteral("R1"), QStringLiteral("improve"), std::nullopt, ago(200));
    first.version = 1;
    storeStatus(first, QStringLiteral("working"));
    // The order of the two rules shows here. The plain phase first turns queued into working, then
    // 200 seconds exceed the 180 allowed, giving takingLonger. Judging the age first would have
    // given hostUnavailable, which the plain phase no longer changes.
    const auto merged = defaults->composeActionStatus(kSession);
    EXPECT_EQ(merged.phase, P::takingLonger);
    EXPECT_EQ(merged.requestID, QStringLiteral("R1"));
}

TEST_F(SharedDefaultsTest, RetryReannouncesAStoredRequestOrFilesAFreshOne)
{
    // Stored: re-announced, and the five seconds start again.
    fileRequest(QStringLiteral("R1"), kSession, ago(30), QStringLiteral("style"));
    storeStatus(status(P::queued, QStringLiteral("R1"), QStringLiteral("style"), std::nullopt, ago(30)));
    const auto shown = defaults->composeActionStatus(kSession);
    ASSERT_EQ(shown.phase, P::hostUnavailable);
    log.clear();
    // The request itself is not written again. The status gets a new time, and the store is
    // synchronized before the wake-up goes out.
    const auto retried = defaults->retryComposeAction(shown, kSession);
    EXPECT_EQ(retried.phase, P::queued);
    EXPECT_EQ(retried.requestID, QStringLiteral("R1"));
    EXPECT_EQ(retried.updatedAt, clock.now());
    EXPECT_EQ(log.last(), QStringLiteral("wake"));
    EXPECT_TRUE(log.contains(QStringLiteral("synchronize")));
    EXPECT_FALSE(log.contains(QStringLiteral("set composeRequest.R1")));
    clock.advance(std::chrono::milliseconds(4900));
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::queued);
    // 4900 + 100 ms reaches the five seconds counted from the retry, not from the original filing.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::hostUnavailable);

    // Gone (the application claimed and failed it): a fresh request for the same action.
    suite = InMemorySharedSuite();
    storeStatus(status(P::failed, QStringLiteral("R1"), QStringLiteral("style"), C::offline));
    // Failed with offline may be retried, and R1 is no longer stored, so there is nothing to
    // announce again. The new request takes the action from the old status and gets its own
    // identifier.
    const auto fresh = defaults->retryComposeAction(defaults->composeActionStatus(kSession), kSession);
    EXPECT_EQ(fresh.phase, P::queued);
    EXPECT_NE(fresh.requestID, QStringLiteral("R1"));
    EXPECT_EQ(fresh.action, QStringLiteral("style"));
    EXPECT_EQ(requestKeys(), QStringList{QStringLiteral("composeRequest.") + fresh.requestID});

    // A status that cannot be retried comes back as it is.
    log.clear();
    const auto notRetryable = status(P::failed, QStringLiteral("R9"), QStringLiteral("style"), C::invalidRequest);
    EXPECT_EQ(defaults->retryComposeAction(notRetryable, kSession), notRetryable);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SharedDefaultsTest, RetryOfAVanishedRequestStillReadingQueuedFilesNothing)
{
    // Kept as it is: the in-flight rule answers hostUnavailable again until the store moves on.
    for (P stored : {P::queued, P::openingHost}) {
        suite = InMemorySharedSuite();
        storeStatus(status(stored, QStringLiteral("GONE"), QStringLiteral("improve"), std::nullopt, ago(6)));
        const auto shown = defaults->composeActionStatus(kSession);
        ASSERT_EQ(shown.phase, P::hostUnavailable);
        log.clear();
        // The request is not stored, so the retry turns to filing a new one. The stored phase is
        // still queued or openingHost, which counts as in flight, and the six-second-old status is
        // reported again as hostUnavailable.
        const auto retried = defaults->retryComposeAction(shown, kSession);
        EXPECT_EQ(retried.phase, P::hostUnavailable);
        EXPECT_EQ(retried.requestID, QStringLiteral("GONE"));
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(requestKeys().isEmpty());
    }
}

TEST_F(SharedDefaultsTest, AFailureReadsHostUnavailableWhileTheRequestIsStillStored)
{
    fileRequest(QStringLiteral("R1"));
    // The phase depends on whether the request's key is still there, not on the phase passed in.
    // The result is stored but not synchronized.
    auto recorded = defaults->recordComposeFailure(status(P::queued), C::hostLaunchFailed);
    EXPECT_EQ(recorded.phase, P::hostUnavailable);
    EXPECT_EQ(recorded.failureCode, C::hostLaunchFailed);
    EXPECT_EQ(storedEnvelope(), recorded);
    EXPECT_FALSE(log.contains(QStringLiteral("synchronize")));

    suite.remove(ComposeBridgeKeys::request(QStringLiteral("R1"))); // claimed
    recorded = defaults->recordComposeFailure(status(P::openingHost), C::hostLaunchFailed);
    EXPECT_EQ(recorded.phase, P::failed);
    EXPECT_EQ(defaults->composeActionStatus(kSession), recorded);
}

TEST_F(SharedDefaultsTest, RemovingASessionRemovesOnlyItsOwnData)
{
    const QString own = fileRequest(QStringLiteral("OWN")).requestID;
    fileRequest(QStringLiteral("THEIRS"), kOtherSession);
    // Neither entry can be read as a request, the first for its content and the second for its
    // type. With no session to match, both must survive the removal.
    suite.setValue(QStringLiteral("composeRequest.BROKEN"), QByteArray("nope"));
    suite.setValue(QStringLiteral("composeRequest.TEXT"), QStringLiteral("not data"));
    defaults->publish(ComposeSessionMetadata{2, kSession, QStringLiteral("C"), QStringLiteral("reply")});
    defaults->publish(ComposeSessionMetadata{2, kOtherSession, QStringLiteral("C"), QStringLiteral("reply")});
    storeStatus(status(P::working, own));
    suite.setValue(QStringLiteral("composeActionRequested"), QStringLiteral("improve"));
    // Starts the list of removals at the close, so that its first entries are those made by
    // removeComposeSession.
    suite.clearRemovals();

    defaults->removeComposeSession(kSession);
    // The order is checked for the window's four fixed keys; its own request is covered by the
    // list of remaining keys below.
    EXPECT_EQ(suite.removals().mid(0, 4), (QStringList{ComposeBridgeKeys::sessionMetadata(kSession),
                                                       ComposeBridgeKeys::sessionRequest(kSession),
                                                       ComposeBridgeKeys::status(kSession),
                                                       ComposeBridgeKeys::statusEnvelope(kSession)}));
    EXPECT_EQ(requestKeys(), (QStringList{QStringLiteral("composeRequest.BROKEN"), QStringLiteral("composeRequest.TEXT"),
                                          QStringLiteral("composeRequest.THEIRS")}));
    EXPECT_TRUE(suite.data(ComposeBridgeKeys::sessionMetadata(kOtherSession)));
    // The key without a session stays, since another window may have written it.
    EXPECT_TRUE(suite.string(QStringLiteral("composeActionRequested")));
    EXPECT_EQ(defaults->composeActionStatus(kSession).phase, P::idle);
}

TEST_F(SharedDefaultsTest, PresenceIsNotedInSecondsSince1970)
{
    defaults->recordLastSeen();
    // Compared with a division by 1000.0, so the number stored is in seconds and may have a
    // fraction.
    EXPECT_EQ(suite.number(QStringLiteral("extensionLastSeen")), clock.now().toMSecsSinceEpoch() / 1000.0);
    EXPECT_FALSE(log.contains(QStringLiteral("synchronize")));
}

} // namespace
