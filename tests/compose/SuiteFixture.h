/*
 * Gives tests an in-memory suite, a fake clock and an adjustable profile, all wired into one
 * AppGroupBridge. Tests file records straight into the suite under the bridge's keys, let the
 * bridge work on them, and read the outcome back from the same suite. The bridge's sources are
 * lambdas that look at the fixture each time they are called, so a profile changed in mid-test
 * counts from the next call on.
 */
#pragma once

// A shared store in memory that the bridge opens afresh for every operation, with helpers
// that file requests and metadata the way the compose plug-in does.

#include "compose/AppGroupBridge.h"
#include "foundation/Json.h"
#include "platform/sharedsuite/SharedSuite.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace quorvane::test {

struct BridgeProfile {
    std::optional<bool> triageEnabled;
    QString displayName;
    QString primaryEmail;
    QString signature;
    QStringList correspondents;
    // Stays -1 until the bridge asks for correspondents, then holds the limit it asked with.
    int askedLimit = -1;
};

class SuiteFixture {
public:
    SuiteFixture()
        : bridge(AppGroupBridge::Sources{
              [this] { return std::make_unique<BorrowedSharedSuite>(suite); },
              &clock,
              [this] { return profile.triageEnabled; },
              [this] { return profile.displayName; },
              [this] { return profile.primaryEmail; },
              [this] { return profile.signature; },
              [this](int limit) {
                  // The limit is only noted and not applied: the whole list is returned, however
                  // long it is.
                  profile.askedLimit = limit;
                  return profile.correspondents;
              },
          })
    {
    }

    // Counts back from the fake clock in whole milliseconds: 1.5 gives a time 1500 ms ago, and a
    // negative number gives a time ahead.
    QDateTime secondsAgo(double seconds) const { return clock.now().addMSecs(-qint64(seconds * 1000)); }

    // Builds the record without storing it, so a test can alter fields before passing it to
    // fileRequest.
    static ComposeActionRequest request(const QString& id, const QString& session, std::optional<QDateTime> createdAt,
                                        const QString& action = QStringLiteral("improve"), int version = 2)
    {
        ComposeActionRequest r;
        r.version = version;
        r.requestID = id;
        r.sessionID = session;
        r.action = action;
        r.createdAt = createdAt;
        return r;
    }

    void store(const QString& key, const nlohmann::json& record) { suite.setValue(key, encodeJson(record)); }
    void fileRequest(const ComposeActionRequest& r) { store(ComposeBridgeKeys::request(r.requestID), nlohmann::json(r)); }
    // The key is made from `session`, while the record can name another session through
    // `recordSession`, which yields a record that disagrees with its own key.
    void fileMetadata(const QString& session, std::optional<QDateTime> capturedAt, int version = 2,
                      const QString& recordSession = {})
    {
        ComposeSessionMetadata m;
        m.version = version;
        m.sessionID = recordSession.isEmpty() ? session : recordSession;
        m.contextID = QStringLiteral("C-") + session;
        m.action = QStringLiteral("reply");
        m.subject = QStringLiteral("Lunch");
        m.capturedAt = capturedAt;
        store(ComposeBridgeKeys::sessionMetadata(session), nlohmann::json(m));
    }
    // Writes the envelope and the plain status string together, so that both name the same phase.
    void fileEnvelope(const QString& session, const QString& requestID, ComposeActionPhase phase, const QDateTime& at,
                      std::optional<ComposeActionFailureCode> code = std::nullopt)
    {
        ComposeActionStatusEnvelope e;
        e.requestID = requestID;
        e.sessionID = session;
        e.action = QStringLiteral("improve");
        e.phase = phase;
        e.updatedAt = at;
        e.failureCode = code;
        store(ComposeBridgeKeys::statusEnvelope(session), nlohmann::json(e));
        suite.setValue(ComposeBridgeKeys::status(session), toString(phase));
    }

    // Returns nothing when no envelope is stored under the session's key.
    std::optional<ComposeActionStatusEnvelope> envelope(const QString& session)
    {
        const auto data = suite.data(ComposeBridgeKeys::statusEnvelope(session));
        if (!data)
            return std::nullopt;
        return decodeValue<ComposeActionStatusEnvelope>(parseJson(*data));
    }
    bool has(const QString& key) { return suite.value(key).has_value(); }

    FakeClock clock;
    InMemorySharedSuite suite;
    BridgeProfile profile;
    // Declared last because its sources refer to the members above: it is built after them and
    // destroyed before them. The sources also hold the fixture's address, so a fixture must stay
    // where it was built.
    AppGroupBridge bridge;
};

} // namespace quorvane::test
