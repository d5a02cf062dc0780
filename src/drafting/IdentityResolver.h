#pragma once

#include "drafting/UserIdentity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvane {

class DefaultsStore;

// The user's identity for drafting: a process-wide cache, the record stored in the user
// defaults under "userIdentity", and the mail program's accounts. Once an identity is
// stored the mail program is not asked again, in this run or a later one, unless a caller
// forces a refresh; a change of accounts is then not noticed.
//
// The mail program may take up to ten seconds to answer, so no form here ever waits for it
// on the calling thread: current() answers from what is known, currentAsync() awaits the
// answer on the event loop while the script runs on the mail bridge's queue.
class IdentityResolver {
public:
    static inline const QString defaultsKey = QStringLiteral("userIdentity");
    static constexpr double kScriptBudgetSeconds = 8;

    IdentityResolver() = delete;

    // The cached identity, else the stored record (which then fills the cache); nothing when
    // neither holds one. Never runs a script.
    static std::optional<UserIdentity> current();

    // Without forceRefresh: the cache, else the stored record (filling the cache), else the
    // mail program's answer (cached and stored). With forceRefresh the cache and the stored
    // record are passed over and the mail program is asked; when it gives nothing, the
    // cache or else the stored record answers. Lookups that overlap share one script; a
    // forced one always runs its own. Call it on a thread with an event loop (the main
    // thread); it never fails.
    static QCoro::Task<std::optional<UserIdentity>> currentAsync(bool forceRefresh = false);

    // Asks the mail program now, without touching the cache or the stored record: nothing
    // on a failure, a time-out or an answer without an address.
    static QCoro::Task<std::optional<UserIdentity>> resolveFromMailAsync();
    // The same, waiting on the calling thread (up to the budget and the runner's grace).
    // Refuses the main thread: there it answers nothing without asking.
    static std::optional<UserIdentity> resolveFromMail();

    // The identity an answer of the accounts script names; nothing without an address.
    static std::optional<UserIdentity> parseAnswer(const QString& answer);

    // The store holding the record: DefaultsStore::shared() unless replaced (tests); nullptr
    // restores it. Returns the one it replaces.
    static DefaultsStore* setDefaultsStore(DefaultsStore* store);
    // Empties the cache (tests; a new process starts empty).
    static void clearCache();
};

} // namespace quorvane
