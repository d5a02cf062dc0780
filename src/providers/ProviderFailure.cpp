/*
 * Turns the exception from a failed provider call into a kind, a status and a reason, and later
 * words them for the user. classify() sorts the exception by type, handing HTTP errors to
 * fromStatus() and transport codes to transportReason(). message() and shortLabel() then read only
 * those stored fields, so the exception need not be kept. The reason is translated while
 * classifying, the sentence around it when message() is called.
 */
#include "providers/ProviderFailure.h"

#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "providers/HTTP.h"
#include "providers/ProviderKeyValidation.h"

namespace quorvane {

namespace {

QString transportReason(TransportError::Code code)
{
    using C = TransportError::Code;
    switch (code) {
    case C::dnsLookupFailed:
        return tr("providers.failure.reason_dns");
    case C::cannotConnectToHost:
        return tr("providers.failure.reason_refused");
    case C::timedOut:
        return tr("providers.failure.reason_timeout");
    case C::networkConnectionLost:
        return tr("providers.failure.reason_lost");
    case C::secureConnectionFailed:
        return tr("providers.failure.reason_tls");
    case C::notConnectedToInternet:
        return tr("providers.failure.reason_offline");
    // A cancelled transfer gets the general wording; classify() still files it as unreachable.
    case C::cancelled:
    case C::other:
        break;
    }
    return tr("providers.failure.reason_other");
}

// The description is kept only for statuses without a kind of their own: 503 gives serverTrouble
// with an empty reason, since message() builds that sentence from the status, while 404 gives
// other with the description as its reason.
ProviderFailure fromStatus(int status, const QString& description)
{
    if (status == 401 || status == 403)
        return {ProviderFailure::Kind::keyRejected, status, {}};
    if (status == 429)
        return {ProviderFailure::Kind::rateLimited, status, {}};
    if (status >= 500 && status <= 599)
        return {ProviderFailure::Kind::serverTrouble, status, {}};
    return {ProviderFailure::Kind::other, status, description};
}

} // namespace

ProviderFailure ProviderFailure::classify(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined, so no error yields the default: kind other, status 0
    // and an empty reason, for which message() returns an empty string.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AIError& e) {
        if (e.kind() == AIError::Kind::offline)
            return {Kind::offline, 0, tr("providers.failure.reason_offline")};
        if (e.kind() == AIError::Kind::http)
            return fromStatus(e.statusCode(), e.errorDescription());
        return {Kind::other, 0, e.errorDescription()};
    } catch (const TransportError& e) {
        if (e.code() == TransportError::Code::notConnectedToInternet)
            return {Kind::offline, 0, transportReason(e.code())};
        return {Kind::unreachable, 0, transportReason(e.code())};
    } catch (...) {
        return {Kind::other, 0, providerErrorDescription(error)};
    }
}

QString ProviderFailure::message(AIProviderKind provider) const
{
    const QString name = displayName(provider);
    switch (kind) {
    case Kind::unreachable:
    case Kind::offline:
        return trFormat("providers.failure.unreachable", name, reason);
    case Kind::keyRejected:
        return trFormat("providers.failure.key_rejected", name, status);
    case Kind::rateLimited:
        return trFormat("providers.failure.rate_limited", name, status);
    case Kind::serverTrouble:
        return trFormat("providers.failure.server_trouble", name, status);
    case Kind::other:
        break;
    }
    // Kind other ends here; its reason already stands as a text of its own, so the provider's name
    // is not added.
    return reason;
}

QString ProviderFailure::shortLabel(AIProviderKind provider) const
{
    const QString name = displayName(provider);
    switch (kind) {
    case Kind::unreachable:
    case Kind::offline:
        return trFormat("providers.failure.unreachable_label", name);
    case Kind::keyRejected:
        return tr("providers.failure.key_rejected_label");
    case Kind::rateLimited:
        return tr("providers.failure.rate_limited_label");
    case Kind::serverTrouble:
        return trFormat("providers.failure.server_trouble_label", name);
    case Kind::other:
        break;
    }
    return tr("providers.failure.other_label");
}

} // namespace quorvane
