#pragma once

// What went wrong when a provider was asked: one classification of a failed call, shared by
// onboarding's key check, the settings test, and the panel's error row and footer, so that
// each says the same thing for the same fault. A network fault never reads as a wrong key;
// only 401 and 403 mean the key was refused. Pure; any thread.

#include "settings/AIProviderKind.h"

#include <QString>

#include <exception>

namespace quorvane {

struct ProviderFailure {
    enum class Kind {
        // The service could not be reached: name lookup, refused, time-out, lost, TLS.
        unreachable,
        // The machine has no network at all.
        offline,
        // 401 or 403: the service refused the key.
        keyRejected,
        // 429: the service asks to slow down.
        rateLimited,
        // 5xx: the service has trouble of its own.
        serverTrouble,
        // Any other failure (another status, an unusable answer, a keyring error, ...).
        other,
    };

    Kind kind = Kind::other;
    // The HTTP status where there was one; 0 otherwise.
    int status = 0;
    // Unreachable: why, in words ("the server's name was not found"). Other: the failure's own
    // description.
    QString reason;

    // Classifies what a provider call (or the keyring step before it) threw.
    static ProviderFailure classify(const std::exception_ptr& error);

    // Whether the fault lies between this machine and the service, not with the key.
    bool isNetwork() const { return kind == Kind::unreachable || kind == Kind::offline; }

    // The sentence the user reads, naming the provider.
    QString message(AIProviderKind provider) const;
    // A short label for a status line ("Could not reach Groq", "Key refused", ...).
    QString shortLabel(AIProviderKind provider) const;

    bool operator==(const ProviderFailure&) const = default;
};

} // namespace quorvane
