/*
 * Pins down the compose rules that work on plain values: which statuses may be retried, how the
 * phase stored beside an envelope changes it, which action names give a request, and which
 * translation key explains a failure. The tests are mostly tables of input and expected result,
 * fed by one helper that builds envelopes. No store takes part, so a failure here points at the
 * rule itself and not at reading or writing.
 */
#include "extension/ComposeRules.h"

#include "foundation/Localization.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

using namespace quorvane;
using P = ComposeActionPhase;
using C = ComposeActionFailureCode;

namespace {

// The defaults give a complete envelope, so a table row names just what it varies. Version 1 is
// the default so that a rewrite to version 2 can be seen, and the fixed date lets a test check
// that the time was kept.
ComposeActionStatusEnvelope envelope(P phase, std::optional<C> code = std::nullopt, QString requestID = QStringLiteral("R"),
                                     QString action = QStringLiteral("improve"), int version = 1)
{
    return {version, requestID, QStringLiteral("S"), action, phase, QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC), code};
}

TEST(ComposeRulesTest, RetryIsOfferedOnlyForRequestsAnotherAttemptCanCure)
{
    struct Case {
        const char* name;
        ComposeActionStatusEnvelope status;
        bool retryable;
    };
    // hostUnavailable is retryable with or without a code, while failed needs a code that another
    // attempt can cure, here hostLaunchFailed or offline. The request id must not be empty and the
    // action must match exactly, so "Improve" is refused even in a retryable phase.
    const Case cases[] = {
        {"host unavailable", envelope(P::hostUnavailable), true},
        {"host unavailable with a code", envelope(P::hostUnavailable, C::hostLaunchFailed), true},
        {"failed, launch failed", envelope(P::failed, C::hostLaunchFailed), true},
        {"failed, offline", envelope(P::failed, C::offline), true},
        {"failed without a code", envelope(P::failed), false},
        {"failed, invalid request", envelope(P::failed, C::invalidRequest), false},
        {"failed, no shared store", envelope(P::failed, C::sharedContainerUnavailable), false},
        {"empty request id", envelope(P::hostUnavailable, std::nullopt, QString()), false},
        {"unsupported action", envelope(P::hostUnavailable, std::nullopt, QStringLiteral("R"), QStringLiteral("Improve")), false},
        {"idle", envelope(P::idle), false},
        {"opening", envelope(P::openingHost), false},
        {"queued", envelope(P::queued), false},
        {"working", envelope(P::working), false},
        {"taking longer", envelope(P::takingLonger), false},
        {"succeeded", envelope(P::succeeded), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canRetry(c.status), c.retryable) << c.name;
    // The helper has no parameter for the session, so it is cleared by hand. Without a session
    // there is no window to file a new request for.
    auto noSession = envelope(P::hostUnavailable);
    noSession.sessionID.clear();
    EXPECT_FALSE(canRetry(noSession));
}

TEST(ComposeRulesTest, ThePlainPhaseMovesAnEnvelopeOnlyBeforeTheApplicationStarted)
{
    struct Case {
        P envelopePhase;
        std::optional<P> scalar;
        P expected;
        bool rewritten; // a copy of version 2
    };
    // Only queued and openingHost envelopes give way. A plain working turns queued into working
    // and marks the copy as version 2, whereas a plain succeeded or failed is ignored, so an
    // outcome has to come from the envelope itself. An absent or equal plain phase leaves the
    // envelope at version 1.
    const Case cases[] = {
        {P::queued, std::nullopt, P::queued, false},
        {P::queued, P::queued, P::queued, false},
        {P::queued, P::working, P::working, true},
        {P::openingHost, P::hostUnavailable, P::hostUnavailable, true},
        {P::openingHost, P::idle, P::idle, true},
        {P::queued, P::openingHost, P::openingHost, true},
        {P::queued, P::takingLonger, P::takingLonger, true},
        {P::queued, P::succeeded, P::queued, false},
        {P::openingHost, P::failed, P::openingHost, false},
        {P::working, P::idle, P::working, false},
        {P::idle, P::working, P::idle, false},
        {P::succeeded, P::queued, P::succeeded, false},
        {P::failed, P::working, P::failed, false},
        {P::hostUnavailable, P::queued, P::hostUnavailable, false},
        {P::takingLonger, P::working, P::takingLonger, false},
    };
    for (const Case& c : cases) {
        // Carries a failure code in all rows, including phases that would not normally have one,
        // so that a rewrite that loses the code is noticed.
        const auto in = envelope(c.envelopePhase, C::hostLaunchFailed);
        const auto out = ComposeStatusReconciliation::resolve(in, c.scalar);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->phase, c.expected) << toString(c.envelopePhase).toStdString();
        EXPECT_EQ(out->version, c.rewritten ? 2 : 1);
        // The time must survive the rewrite because the slow phases are worked out from it.
        // Stamping the copy with the current time would start the wait again at each read.
        EXPECT_EQ(out->updatedAt, in.updatedAt);
        EXPECT_EQ(out->failureCode, in.failureCode);
        EXPECT_EQ(out->requestID, in.requestID);
    }
    // A plain phase alone does not produce an envelope, as there is no request or action to put in
    // it. The caller has to handle that case itself.
    EXPECT_FALSE(ComposeStatusReconciliation::resolve(std::nullopt, P::working));
}

TEST(ComposeRulesTest, RequestsAreMadeOnlyForTheExactActionNames)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    for (const char* action : {"improve", "style", "expand"}) {
        const auto request = makeComposeActionRequest(QString::fromLatin1(action), QStringLiteral("S"), now);
        ASSERT_TRUE(request) << action;
        EXPECT_EQ(request->version, 2);
        // Together with the next check this fixes the form of the identifier: a UUID in upper
        // case. It becomes part of the request's store key, so a change of case would make a
        // different key.
        EXPECT_EQ(request->requestID, request->requestID.toUpper());
        EXPECT_FALSE(QUuid::fromString(request->requestID).isNull());
        EXPECT_EQ(request->createdAt, now);
        EXPECT_EQ(request->action, QString::fromLatin1(action));
    }
    // Names are compared exactly, without trimming or case folding, so "expand " with its trailing
    // space gives no request at all.
    for (const char* action : {"Improve", "STYLE", "expand ", "summarize", ""})
        EXPECT_FALSE(makeComposeActionRequest(QString::fromLatin1(action), QStringLiteral("S"), now)) << action;
    // Action, session and time are the same for both calls, so the identifiers can differ only if
    // they are generated afresh and not derived from the input.
    const auto a = makeComposeActionRequest(QStringLiteral("improve"), QStringLiteral("S"), now);
    const auto b = makeComposeActionRequest(QStringLiteral("improve"), QStringLiteral("S"), now);
    EXPECT_NE(a->requestID, b->requestID);
}

TEST(ComposeRulesTest, EveryFailureCodeHasItsExplanation)
{
    // Keys need not be unique: contextUnavailable and draftUnavailable share one sentence, and
    // accessibilityPermission uses a key from outside the ext.compose group.
    const std::pair<C, const char*> rows[] = {
        {C::sharedContainerUnavailable, "ext.compose.shared_unavailable"},
        {C::invalidRequest, "ext.compose.error_request"},
        {C::contextUnavailable, "ext.compose.error_context"},
        {C::requestExpired, "ext.compose.error_request_expired"},
        {C::hostRestarted, "ext.compose.error_host_restarted"},
        {C::mailPermission, "ext.compose.error_mail_permission"},
        {C::accessibilityPermission, "action.alert_access_perm_body"},
        {C::draftEmpty, "ext.compose.error_draft_empty"},
        {C::draftUnavailable, "ext.compose.error_context"},
        {C::draftChanged, "ext.compose.error_draft_changed"},
        {C::mailUnavailable, "ext.compose.error_mail_unavailable"},
        {C::providerConfiguration, "ext.compose.error_provider_configuration"},
        {C::offline, "ext.compose.error_offline"},
        {C::providerUnavailable, "ext.compose.error_provider_unavailable"},
        {C::voiceUnavailable, "ext.compose.error_voice_unavailable"},
        {C::actionFailed, "ext.compose.error_action_failed"},
        {C::hostLaunchFailed, "ext.compose.open_failed"},
        {C::expansionEmpty, "ext.compose.error_expansion_empty"},
        {C::expansionSignOff, "ext.compose.error_expansion_signoff"},
        {C::expansionInventedAnchor, "ext.compose.error_expansion_anchor"},
        {C::expansionTooLong, "ext.compose.error_expansion_length"},
        {C::expansionRangeUnavailable, "ext.compose.error_expansion_range"},
        {C::rewriteRejected, "ext.compose.error_rewrite_rejected"},
    };
    // Must run before the lookups below. qtTrId returns the identifier itself when it finds no
    // translation, and the last check in the loop relies on that to detect a key without a
    // sentence.
    installTranslations();
    // Ties the table to the full list of codes: a new code makes the sizes differ and stops the
    // test until a row for it is added here.
    ASSERT_EQ(std::size(rows), allComposeActionFailureCodes().size());
    for (const auto& [code, key] : rows) {
        EXPECT_STREQ(ComposeFailureRendering::detailKey(code), key) << toString(code).toStdString();
        // Each key has its sentence in the plug-in's tables.
        EXPECT_NE(qtTrId(key), QString::fromLatin1(key)) << key;
    }
}

} // namespace
