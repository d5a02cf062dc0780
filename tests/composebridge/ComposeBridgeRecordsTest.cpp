// The records, names and keys the application and the compose plug-in exchange.
#include "composebridge/ComposeActions.h"
#include "composebridge/ComposeErrors.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane;
using nlohmann::json;

namespace {

// Fills in each optional field. The blind-copy list stays empty on purpose: it is a required key,
// so an empty list must still be written. No version is set here, yet the test expects 2 in the
// JSON, so it comes from the record itself.
ComposeSessionMetadata fullMetadata()
{
    ComposeSessionMetadata m;
    m.sessionID = QStringLiteral("4F0C1D2E-0000-4000-8000-000000000001");
    m.contextID = QStringLiteral("4F0C1D2E-0000-4000-8000-000000000002");
    // This action says how the message was opened. It is not one of the actions a request may
    // carry, which are improve, style and expand.
    m.action = QStringLiteral("replyAll");
    // The tree lies outside the 16-bit range, so it takes two QChars in memory and four bytes in
    // UTF-8. The round trip shows that the pair survives.
    m.subject = QStringLiteral("Re: Offsite 🌲");
    m.fromAddress = QStringLiteral("me@example.org");
    m.toAddresses = {QStringLiteral("ana@example.org")};
    m.ccAddresses = {QStringLiteral("ben@example.org"), QStringLiteral("cy@example.org")};
    m.bccAddresses = {};
    m.originalSubject = QStringLiteral("Offsite 🌲");
    m.originalFromAddress = QStringLiteral("ana@example.org");
    // The offset is 812345678.25 seconds. A quarter second has an exact binary form, so the value
    // can pass through a floating-point number of seconds and still compare equal.
    m.capturedAt = referenceDate().addMSecs(812'345'678'250);
    return m;
}

// The values are matched to fields by position. The three strings in the middle share a type, so
// swapping them would compile and mix up the request, the session and the action.
ComposeActionRequest fullRequest()
{
    return {2, QStringLiteral("R-1"), QStringLiteral("S-1"), QStringLiteral("expand"), referenceDate().addSecs(42)};
}

ComposeActionStatusEnvelope fullEnvelope()
{
    return {2,
            QStringLiteral("R-1"),
            QStringLiteral("S-1"),
            QStringLiteral("expand"),
            ComposeActionPhase::failed,
            referenceDate().addMSecs(1500),
            ComposeActionFailureCode::expansionTooLong};
}

// One record kind seen through JSON: encode, decode (throws when unreadable), compare.
struct Kind {
    const char* name;
    std::function<json()> full;
    std::function<json()> minimal; // every optional left out
    // Decodes, encodes again and compares JSON with JSON, so a key that is lost, added or
    // rewritten on the way counts as a difference.
    std::function<bool(const json&)> roundTrips;
    // The decoded value is thrown away; callers look only at whether an exception comes out.
    std::function<void(const json&)> decode;
    std::vector<const char*> required;
    std::vector<const char*> optional;
};

// Hides the record type behind plain functions so that one loop can test all three kinds. The
// samples are captured by value because the lambdas outlive this call, and the two that decode
// need T alone, not a sample.
template <typename T>
Kind kind(const char* name, T full, T minimal, std::vector<const char*> required, std::vector<const char*> optional)
{
    return {name,
            [full] { return json(full); },
            [minimal] { return json(minimal); },
            [](const json& j) { return json(decodeValue<T>(j)) == j; },
            [](const json& j) { (void)decodeValue<T>(j); },
            std::move(required),
            std::move(optional)};
}

// Derives each minimal record from the full one by clearing its optionals, so the two differ in
// nothing else except the envelope's phase.
std::vector<Kind> kinds()
{
    ComposeSessionMetadata bare = fullMetadata();
    bare.fromAddress.reset();
    bare.originalSubject.reset();
    bare.originalFromAddress.reset();
    bare.capturedAt.reset();
    ComposeActionRequest undated = fullRequest();
    undated.createdAt.reset();
    ComposeActionStatusEnvelope working = fullEnvelope();
    // The phase moves away from failed together with the code, so the minimal envelope is not a
    // failure without a reason.
    working.phase = ComposeActionPhase::working;
    working.failureCode.reset();
    // The key lists must cover the whole record. A field added to a record but not listed here
    // makes the size check in the test fail.
    return {
        kind("metadata", fullMetadata(), bare,
             {"version", "sessionID", "contextID", "action", "subject", "toAddresses", "ccAddresses", "bccAddresses"},
             {"fromAddress", "originalSubject", "originalFromAddress", "capturedAt"}),
        kind("request", fullRequest(), undated, {"version", "requestID", "sessionID", "action"}, {"createdAt"}),
        kind("envelope", fullEnvelope(), working,
             {"version", "requestID", "sessionID", "action", "phase", "updatedAt"}, {"failureCode"}),
    };
}

} // namespace

// Runs the same checks on each record kind: round trips, the exact set of keys, then damaged
// copies of the full record that must be refused, and one with an unknown key that must be read.
TEST(ComposeBridgeRecords, ReadAndWriteAsTheOtherSideExpects)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const json full = k.full();
        const json minimal = k.minimal();
        EXPECT_EQ(full["version"], 2);
        EXPECT_TRUE(k.roundTrips(full));
        EXPECT_TRUE(k.roundTrips(minimal));
        // Metadata must have 8 + 4 = 12 keys, a request 4 + 1 = 5 and an envelope 6 + 1 = 7. An
        // unlisted key would otherwise go unnoticed.
        EXPECT_EQ(full.size(), k.required.size() + k.optional.size());
        for (const char* key : k.optional)
            EXPECT_FALSE(minimal.contains(key)) << key << " must be left out, not written as null";
        for (const char* key : k.required) {
            SCOPED_TRACE(key);
            // Each damaged copy starts again from the full record, so a refusal can be due to that
            // single change alone.
            json missing = full;
            missing.erase(key);
            EXPECT_THROW(k.decode(missing), JsonDecodeError);
            json wrongType = full;
            // An object is the wrong type for a string, a number, a date and a list alike, so one
            // value serves for all the keys.
            wrongType[key] = json::object();
            EXPECT_THROW(k.decode(wrongType), JsonDecodeError);
        }
        json fractional = full;
        // The JSON library would convert 2.5 to the integer 2 without complaint, so the decoder
        // has to refuse a fraction itself.
        fractional["version"] = 2.5;
        EXPECT_THROW(k.decode(fractional), JsonDecodeError);
        json extra = full;
        // The braces make a JSON array. Unknown keys are ignored, which lets one side add a field
        // before the other side knows it.
        extra["somethingNewer"] = {1, 2};
        EXPECT_NO_THROW(k.decode(extra));
    }
}

// Pins the two time origins in use: 2001-01-01 UTC for dates inside records and 1970-01-01 UTC for
// the heartbeat. Mixing them up would shift a time by 31 years.
TEST(ComposeBridgeRecords, DatesCountFromTheReferenceDate)
{
    json request = fullRequest();
    // An integer zero, not 0.0, so whole numbers must be readable as dates too.
    request["createdAt"] = 0;
    EXPECT_EQ(decodeValue<ComposeActionRequest>(request).createdAt,
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(json(fullRequest())["createdAt"], 42.0);

    // The plug-in's heartbeat alone counts from 1970.
    const QDateTime seen(QDate(2024, 5, 6), QTime(7, 8, 9, 500), Qt::UTC);
    // 6 May 2024 is day 19849 after 1970, which gives 1714953600 seconds; 07:08:09.5 adds 25689.5.
    EXPECT_EQ(ComposeBridgeKeys::extensionLastSeenValue(seen), 1714979289.5);
    EXPECT_EQ(ComposeBridgeKeys::extensionLastSeenDate(1714979289.5), seen);
    // Zero is read as the very start of 1970, not as a missing time.
    EXPECT_EQ(ComposeBridgeKeys::extensionLastSeenDate(0), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
}

TEST(ComposeBridgeRecords, EnvelopeToleratesOnlyUnknownFailureCodes)
{
    json unknownCode = fullEnvelope();
    unknownCode["failureCode"] = "quotaExceeded";
    EXPECT_EQ(decodeValue<ComposeActionStatusEnvelope>(unknownCode).failureCode, ComposeActionFailureCode::actionFailed);

    json unknownPhase = fullEnvelope();
    unknownPhase["phase"] = "paused";
    EXPECT_THROW(decodeValue<ComposeActionStatusEnvelope>(unknownPhase), JsonDecodeError);
    json numericPhase = fullEnvelope();
    // 6 is the position of "failed" in the list of phases, counted from zero. Positions are
    // refused; only names are read.
    numericPhase["phase"] = 6;
    EXPECT_THROW(decodeValue<ComposeActionStatusEnvelope>(numericPhase), JsonDecodeError);
}

// The names are compared as ordered lists, so adding, removing, renaming or moving a case fails
// here until the list is changed too.
TEST(ComposeBridgeRecords, CasesAreStoredByName)
{
    const QStringList phases{"idle", "openingHost", "queued", "working", "takingLonger", "succeeded", "failed",
                             "hostUnavailable"};
    const QStringList codes{"sharedContainerUnavailable", "invalidRequest", "contextUnavailable", "requestExpired",
                            "hostRestarted", "mailPermission", "accessibilityPermission", "draftEmpty",
                            "draftUnavailable", "draftChanged", "mailUnavailable", "providerConfiguration",
                            "offline", "providerUnavailable", "voiceUnavailable", "actionFailed",
                            "hostLaunchFailed", "expansionEmpty", "expansionSignOff", "expansionInventedAnchor",
                            "expansionTooLong", "expansionRangeUnavailable", "rewriteRejected"};
    QStringList seen;
    for (ComposeActionPhase p : allComposeActionPhases()) {
        seen << toString(p);
        EXPECT_EQ(json(p), toString(p).toStdString());
        EXPECT_EQ(decodeValue<ComposeActionPhase>(json(p)), p);
    }
    EXPECT_EQ(seen, phases);
    // The same list is used again for the codes, so the phases must be cleared out first.
    seen.clear();
    for (ComposeActionFailureCode c : allComposeActionFailureCodes()) {
        seen << toString(c);
        EXPECT_EQ(composeActionFailureCodeFromString(toString(c)), c);
        EXPECT_EQ(decodeValue<ComposeActionFailureCode>(json(c)), c);
    }
    EXPECT_EQ(seen, codes);
    EXPECT_EQ(composeActionPhaseFromString(QStringLiteral("Idle")), std::nullopt); // names are case-sensitive
}

// These texts are the contract between two separate programs. A key changed on one side alone
// would make the other look in the wrong place, so they are spelled out here rather than built
// from the constants.
TEST(ComposeBridgeRecords, NamesKeysAndVersions)
{
    EXPECT_EQ(ComposeActionRequest::supportedActions(), (QSet<QString>{"improve", "style", "expand"}));
    EXPECT_STREQ(ComposeBridge::suiteName, "K7QXW2MZ4P.group.ai.quorvane.app");
    EXPECT_STREQ(ComposeBridge::requestNotificationName, "ai.quorvane.app.suggestImprovements");
    // Metadata lasts 24 hours, a request 15 minutes.
    EXPECT_EQ(ComposeBridge::metadataLifetimeSeconds, 86400);
    EXPECT_EQ(ComposeBridge::requestLifetimeSeconds, 900);

    // The different letters show which identifier goes into which key: a request is stored under
    // its own ID, the other records under the session's.
    const QString s = QStringLiteral("S-9"), r = QStringLiteral("R-7");
    const struct {
        QString key;
        const char* expected;
    } keys[] = {
        {ComposeBridgeKeys::sessionMetadata(s), "composeSession.S-9.metadata"},
        {ComposeBridgeKeys::request(r), "composeRequest.R-7"},
        {ComposeBridgeKeys::sessionRequest(s), "composeSession.S-9.request"},
        {ComposeBridgeKeys::statusEnvelope(s), "composeSession.S-9.statusEnvelope"},
        {ComposeBridgeKeys::status(s), "composeSession.S-9.status"},
        {ComposeBridgeKeys::actionRequested, "composeActionRequested"},
        {ComposeBridgeKeys::actionSessionID, "composeActionSessionID"},
        {ComposeBridgeKeys::actionStatus, "composeActionStatus"},
        {ComposeBridgeKeys::extensionLastSeen, "extensionLastSeen"},
        {ComposeBridgeKeys::triageEnabled, "triageEnabled"},
        {ComposeBridgeKeys::userDisplayName, "userDisplayName"},
        {ComposeBridgeKeys::userPrimaryAddress, "userPrimaryAddress"},
        {ComposeBridgeKeys::signature, "signature"},
        {ComposeBridgeKeys::frequentCorrespondents, "frequentCorrespondents"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.key, QString::fromUtf8(k.expected));

    // 0 and 3 lie just outside the accepted range. Records are written as version 2, and version 1
    // must stay readable.
    for (int v : {0, 1, 2, 3}) {
        EXPECT_EQ(ComposeBridge::hostAcceptsRecordVersion(v), v == 1 || v == 2) << v;
        EXPECT_EQ(ComposeBridge::pluginAcceptsEnvelopeVersion(v), v == 1 || v == 2) << v;
    }
}

TEST(ComposeBridgeRecords, ExecutionResult)
{
    EXPECT_TRUE(DraftActionExecutionResult::succeeded().isSucceeded());
    const auto failed = DraftActionExecutionResult::failed(ComposeActionFailureCode::offline);
    EXPECT_FALSE(failed.isSucceeded());
    EXPECT_EQ(failed.failureCode(), ComposeActionFailureCode::offline);
    EXPECT_NE(failed, DraftActionExecutionResult::failed(ComposeActionFailureCode::draftEmpty));
}

TEST(ComposeErrors, DescribeThemselvesAndCompare)
{
    installTranslations();
    // A default-constructed QLocale copies the current default, so it must be taken before the
    // next line replaces that default.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The name contains a placeholder on purpose. If it were put into the text before another
    // substitution ran, its %1 would be replaced and the name damaged.
    const QString voice = VoiceContextError::voiceNotLearned(QStringLiteral("Work %1")).errorDescription();
    EXPECT_TRUE(voice.contains(QStringLiteral("Work %1"))) << voice.toStdString();
    EXPECT_NE(voice, QStringLiteral("style.error.voice_not_learned")); // a text, not its id
    EXPECT_NE(VoiceContextError::accountUnidentified().errorDescription(),
              QStringLiteral("style.error.account_voice_unavailable"));
    EXPECT_NE(DraftRewriteSafetyError::unsafeOutput().errorDescription(),
              QStringLiteral("ext.compose.error_rewrite_rejected"));
    // The default locale belongs to the whole process. The checks above do not end the test on
    // failure, so this line is still reached.
    QLocale::setDefault(saved);

    EXPECT_EQ(VoiceContextError::voiceNotLearned("a"), VoiceContextError::voiceNotLearned("a"));
    EXPECT_NE(VoiceContextError::voiceNotLearned("a"), VoiceContextError::voiceNotLearned("b"));
    // The kind of error counts as well as the name: an empty name does not make the two errors
    // equal.
    EXPECT_NE(VoiceContextError::voiceNotLearned(""), VoiceContextError::accountUnidentified());
    EXPECT_EQ(VoiceContextError::accountUnidentified(), VoiceContextError::accountUnidentified());
}
