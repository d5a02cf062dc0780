/*
 * Turns provider and mail errors into short fixed strings that carry no message text. Two
 * functions map each kind of error to its string, and installErrorClassifiers() registers both
 * with the records area, which can then classify these errors without knowing their types.
 */
#include "app/ErrorClasses.h"

#include "mail/MailBridgeError.h"
#include "providers/AIError.h"
#include "records/ErrorClass.h"

#include <mutex>

namespace quorvane {

namespace {

// Only the status code of an answer ever goes into a class, never its body.
QString aiErrorClass(const AIError& error)
{
    switch (error.kind()) {
    // The one provider class with a variable part: status 429 gives "provider-http-429".
    case AIError::Kind::http: return QStringLiteral("provider-http-%1").arg(error.statusCode());
    case AIError::Kind::providerUnavailable: return QStringLiteral("provider-unavailable");
    case AIError::Kind::missingKey: return QStringLiteral("provider-missing-key");
    case AIError::Kind::decode: return QStringLiteral("provider-invalid-response");
    case AIError::Kind::offline: return QStringLiteral("offline");
    }
    // Reached only by a value outside the listed kinds, as each case returns.
    return QStringLiteral("unexpected");
}

// A script's message never goes into a class, only the kind of failure.
QString mailErrorClass(const MailBridgeError& error)
{
    using Kind = MailBridgeError::Kind;
    switch (error.kind()) {
    case Kind::scriptError: return QStringLiteral("mail-automation");
    case Kind::mailTimeout: return QStringLiteral("mail-timeout");
    case Kind::draftRangeUnavailable: {
        const QString base = QStringLiteral("mail-draft-range-unavailable");
        // A known cause is added after a hyphen; without one the base string stands alone.
        return error.cause() ? base + u'-' + rawValue(*error.cause()) : base;
    }
    case Kind::noSelection: return QStringLiteral("mail-selection-unavailable");
    case Kind::noOpenDraft: return QStringLiteral("mail-draft-unavailable");
    case Kind::mailNotRunning: return QStringLiteral("mail-not-running");
    case Kind::draftChanged: return QStringLiteral("mail-draft-changed");
    case Kind::draftWriteUnverified: return QStringLiteral("mail-write-unverified");
    }
    return QStringLiteral("unexpected");
}

} // namespace

void installErrorClassifiers()
{
    // Threads that arrive together wait here until the first has registered both, so none returns
    // too early.
    static std::once_flag once;
    std::call_once(once, [] {
        // The returned handle is released and so never destroyed, which keeps the registration
        // until the process ends.
        registerErrorClassifier(errorClassifierFor<AIError>(aiErrorClass)).release();
        registerErrorClassifier(errorClassifierFor<MailBridgeError>(mailErrorClass)).release();
    });
}

} // namespace quorvane
