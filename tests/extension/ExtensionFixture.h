/*
 * Gives the tests two ways into one store: the client under test goes through a recording wrapper,
 * while the helpers write to the suite directly and stay out of the log. The log therefore shows
 * just what the plug-in did, with its wake-ups in the same sequence. Time moves when a test
 * advances the clock, which makes ages exact. Helpers that store data use the same key functions
 * as the client, so both sides meet on the same entries.
 */
#pragma once

// The plug-in's store client over a store in memory, a fake clock and an in-process
// wake-up, with helpers that write what the application writes.

#include "composebridge/ComposeActions.h"
#include "extension/SharedDefaults.h"
#include "foundation/Json.h"
#include "platform/crossprocesssignal/CrossProcessSignal.h"
#include "platform/sharedsuite/SharedSuite.h"
#include "support/FakeClock.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace quorvane::test {

// Upper case is the form used in keys. Tests that start from the lower-case form check the
// conversion.
inline const QString kSession = QStringLiteral("6F1C2B0E-3D4A-4E59-9A7B-1C2D3E4F5A6B");
inline const QString kOtherSession = QStringLiteral("0A0B0C0D-1111-4222-8333-944455556666");

// Every write, removal, synchronize and wake-up, in order.
class RecordingSuite final : public SharedSuite {
public:
    // Holds references, so the suite and the log must outlive the wrapper.
    RecordingSuite(SharedSuite& inner, QStringList& log) : m_inner(inner), m_log(log) {}
    bool isAvailable() const override { return m_inner.isAvailable(); }
    // Reads pass through without an entry. An empty log means that nothing was written or
    // announced, not that the store was left unread.
    std::optional<SharedValue> value(const QString& key) override { return m_inner.value(key); }
    bool setValue(const QString& key, const SharedValue& value) override
    {
        // Logged before the call is passed on, so an attempt shows up even if the inner suite
        // refuses it.
        m_log << QStringLiteral("set ") + key;
        return m_inner.setValue(key, value);
    }
    bool remove(const QString& key) override
    {
        m_log << QStringLiteral("remove ") + key;
        return m_inner.remove(key);
    }
    QStringList keys() override { return m_inner.keys(); }
    bool synchronize() override
    {
        m_log << QStringLiteral("synchronize");
        return m_inner.synchronize();
    }

private:
    SharedSuite& m_inner;
    QStringList& m_log;
};

class ExtensionFixture {
public:
    // The first source wraps the same suite and log whenever it is called. Tests empty the store
    // by assigning a new suite to the member, which replaces its content in place and keeps these
    // references valid.
    ExtensionFixture()
        : defaults(std::make_shared<SharedDefaults>(SharedDefaults::Sources{
              [this]() -> std::unique_ptr<SharedSuite> { return std::make_unique<RecordingSuite>(suite, log); },
              &signal,
              &clock,
          }))
    {
        // The wake-up goes into the same list as the writes, so a test can check that it came
        // after them.
        signal.observe(QString::fromLatin1(ComposeBridge::requestNotificationName),
                       [this] { log << QStringLiteral("wake"); });
    }

    // Works in milliseconds, so 4.9 gives a time 4900 ms back. A negative age gives a time in the
    // future: -30 lies thirty seconds ahead of the clock.
    QDateTime ago(double seconds) const { return clock.now().addMSecs(-qint64(seconds * 1000)); }

    // Builds an envelope without storing it. The session is fixed to kSession, and without a given
    // time it is stamped with the clock at the moment of the call.
    ComposeActionStatusEnvelope status(ComposeActionPhase phase, const QString& requestID = QStringLiteral("R1"),
                                       const QString& action = QStringLiteral("improve"),
                                       std::optional<ComposeActionFailureCode> code = std::nullopt,
                                       std::optional<QDateTime> at = std::nullopt) const
    {
        return {2, requestID, kSession, action, phase, at.value_or(clock.now()), code};
    }
    // What the application writes: the envelope and the phase beside it.
    void storeStatus(const ComposeActionStatusEnvelope& s, std::optional<QString> scalar = std::nullopt)
    {
        suite.setValue(ComposeBridgeKeys::statusEnvelope(s.sessionID), encodeJson(nlohmann::json(s)));
        // Normally the same phase as in the envelope. Passing another, such as "working" beside a
        // queued envelope, creates the disagreement that a read has to settle.
        suite.setValue(ComposeBridgeKeys::status(s.sessionID), scalar.value_or(toString(s.phase)));
    }
    // Stores the request alone, with no status and no wake-up. An absent time is filled with the
    // current one, so a request without a date has to be built by hand.
    ComposeActionRequest fileRequest(const QString& id, const QString& session = kSession,
                                     std::optional<QDateTime> createdAt = std::nullopt,
                                     const QString& action = QStringLiteral("improve"))
    {
        ComposeActionRequest r{2, id, session, action, createdAt ? createdAt : std::optional<QDateTime>(clock.now())};
        suite.setValue(ComposeBridgeKeys::request(id), encodeJson(nlohmann::json(r)));
        return r;
    }
    // Returns what is stored, without the age and plain-phase rules that composeActionStatus
    // applies. Comparing the two shows whether a phase was written or merely derived.
    std::optional<ComposeActionStatusEnvelope> storedEnvelope(const QString& session = kSession)
    {
        const auto data = suite.data(ComposeBridgeKeys::statusEnvelope(session));
        if (!data)
            return std::nullopt;
        return decodeJson<ComposeActionStatusEnvelope>(*data);
    }
    QStringList requestKeys()
    {
        QStringList out;
        // Goes by the key alone, so entries whose content cannot be decoded are counted too.
        for (const auto& [key, value] : suite.values())
            if (key.startsWith(QStringLiteral("composeRequest.")))
                out << key;
        return out;
    }

    // The order of these members matters: the store client is declared last because its sources
    // refer to the others, so it is built after them and destroyed before them.
    FakeClock clock;
    InMemorySharedSuite suite;
    InProcessSignal signal;
    QStringList log;
    std::shared_ptr<SharedDefaults> defaults;
};

} // namespace quorvane::test
