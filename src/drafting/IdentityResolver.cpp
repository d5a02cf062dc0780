/*
 * Finds the user's own mail identity, trying the memory cache first, then the stored record, then
 * a script run in the mail program. A record found in the store is copied to the cache, and an
 * answer from the mail program goes to both. Unforced async lookups share a running script through
 * a future in the shared state; a forced one skips cache and store and runs its own. One mutex
 * guards that state and is not held across an await or a store access.
 */
#include "drafting/IdentityResolver.h"

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "mail/AccountIdentities.h"
#include "mail/MailBridge.h"
#include "platform/DefaultsStore.h"
#include "platform/text/TextAnalysis.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <mutex>

namespace quorvane {

namespace {

struct ResolverState {
    std::mutex lock;
    std::optional<UserIdentity> cached;
    DefaultsStore* store = nullptr;
    // The unforced lookup that is asking the mail program now; later unforced callers
    // await its end instead of queueing a script of their own.
    std::optional<QFuture<void>> lookupInFlight;
};

ResolverState& state()
{
    static ResolverState s;
    return s;
}

DefaultsStore& defaults()
{
    // The lock covers only reading the pointer. The reference is used after the lock is released,
    // so a replaced store must stay alive until calls that already fetched it are done.
    std::lock_guard lock(state().lock);
    return state().store ? *state().store : DefaultsStore::shared();
}

std::optional<UserIdentity> cachedIdentity()
{
    std::lock_guard lock(state().lock);
    return state().cached;
}

void cache(const UserIdentity& identity)
{
    std::lock_guard lock(state().lock);
    state().cached = identity;
}

std::optional<UserIdentity> loadFromDefaults()
{
    const std::optional<QByteArray> data = defaults().data(IdentityResolver::defaultsKey);
    if (!data)
        return std::nullopt;
    return UserIdentity::fromJson(*data);
}

void saveToDefaults(const UserIdentity& identity)
{
    defaults().setData(IdentityResolver::defaultsKey, identity.toJson());
}

// Steps after a lookup of the mail program: its answer is cached and stored; without one,
// the cache or else the stored record answers.
std::optional<UserIdentity> settle(const std::optional<UserIdentity>& fromMail)
{
    if (fromMail) {
        cache(*fromMail);
        saveToDefaults(*fromMail);
        return fromMail;
    }
    // Also reached by a forced refresh whose lookup failed, so the refresh falls back to the older
    // identity instead of returning none.
    if (auto known = cachedIdentity())
        return known;
    return loadFromDefaults();
}

std::optional<UserIdentity> known(bool forceRefresh)
{
    if (forceRefresh)
        return std::nullopt;
    if (auto identity = cachedIdentity())
        return identity;
    if (auto stored = loadFromDefaults()) {
        cache(*stored);
        return stored;
    }
    return std::nullopt;
}

} // namespace

// Addresses are lower-cased before they are compared, and the name may come from a later record
// than the first address. For example, records A@x with a blank name and a@x named Ann give the
// single address a@x and the name Ann. Without a usable address there is no identity.
std::optional<UserIdentity> IdentityResolver::parseAnswer(const QString& answer)
{
    QStringList addresses;
    std::optional<QString> name;
    for (const QString& record : answer.split(MailBridge::identityRecordMarker)) {
        if (record.isEmpty())
            continue;
        const QStringList parts = record.split(MailBridge::identityFieldMarker);
        const QString address = TextAnalysis::trimmedSpacesAndTabs(TextAnalysis::lowerCased(parts[0]));
        // A malformed record gives neither its address nor its name.
        if (!address.contains(u'@'))
            continue;
        if (!addresses.contains(address))
            addresses.append(address);
        if (!name && parts.size() > 1) {
            const QString candidate = TextAnalysis::trimmed(parts[1]);
            if (!candidate.isEmpty())
                name = candidate;
        }
    }
    if (addresses.isEmpty())
        return std::nullopt;
    return UserIdentity{addresses.first(), addresses, name};
}

std::optional<UserIdentity> IdentityResolver::resolveFromMail()
{
    // The script call hands back the answer directly, so this thread waits for it; on the main
    // thread that would hold up the interface.
    if (onMainThread()) {
        logLine(QStringLiteral("identity lookup refused on the main thread"));
        return std::nullopt;
    }
    try {
        return parseAnswer(MailBridge::runScript(MailBridge::accountIdentitiesScript(), kScriptBudgetSeconds,
                                                 MailBridge::untagged, false));
    } catch (const std::exception&) {
        return std::nullopt; // a failed or late answer is no identity; the reason is in the flight log
    }
}

QCoro::Task<std::optional<UserIdentity>> IdentityResolver::resolveFromMailAsync()
{
    QString answer;
    try {
        answer = co_await MailBridge::runScriptAsync(MailBridge::accountIdentitiesScript(), kScriptBudgetSeconds,
                                                     false, MailBridge::untagged, false);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return parseAnswer(answer);
}

std::optional<UserIdentity> IdentityResolver::current()
{
    if (auto identity = known(false))
        return identity;
    // Nothing cached or stored: only the awaited form may ask the mail program.
    return std::nullopt;
}

QCoro::Task<std::optional<UserIdentity>> IdentityResolver::currentAsync(bool forceRefresh)
{
    if (auto identity = known(forceRefresh))
        co_return identity;

    if (!forceRefresh) {
        std::optional<QFuture<void>> running;
        {
            std::lock_guard lock(state().lock);
            running = state().lookupInFlight;
        }
        if (running) {
            co_await *running;
            // The finished lookup has already cached any answer it got, so it is read from there.
            // If that lookup failed, the waiter gets the older known identity or nothing and
            // starts no second script.
            co_return settle(std::nullopt);
        }
    }

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    if (!forceRefresh) {
        std::lock_guard lock(state().lock);
        state().lookupInFlight = done->future();
    }
    const std::optional<UserIdentity> fromMail = co_await resolveFromMailAsync();
    // Settling has to come before the future finishes, because waiters take the result from the
    // cache.
    const std::optional<UserIdentity> result = settle(fromMail);
    if (!forceRefresh) {
        std::lock_guard lock(state().lock);
        // Cleared before finishing, so callers that come later start a new lookup instead of
        // awaiting one that has ended.
        state().lookupInFlight.reset();
    }
    done->finish();
    co_return result;
}

DefaultsStore* IdentityResolver::setDefaultsStore(DefaultsStore* store)
{
    std::lock_guard lock(state().lock);
    return std::exchange(state().store, store);
}

void IdentityResolver::clearCache()
{
    std::lock_guard lock(state().lock);
    // The stored record stays, so the next unforced lookup reads it back into the cache.
    state().cached.reset();
}

} // namespace quorvane
