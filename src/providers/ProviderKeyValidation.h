#pragma once

// The two small services around a provider's API key: storing a typed key and proving it at
// once with one tiny request (settings and onboarding show the outcome), and opening the
// connection to a cloud provider's API host ahead of the first request (the reply panel does
// it when it opens).

#include "providers/AIProvider.h"
#include "providers/NetworkMonitor.h"
#include "providers/ProviderFailure.h"
#include "settings/AIProviderKind.h"
#include "settings/KeychainStore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class ProviderKeyValidation {
public:
    ProviderKeyValidation() = delete;

    struct Outcome {
        enum class Kind { success, failure };
        Kind kind = Kind::failure;
        // The provider's answer (trimmed, at most 60 characters) or the error's description.
        QString text;
        // What kind of failure it was (a failure only), so that a network fault is never
        // shown as a refused key.
        ProviderFailure cause;

        static Outcome success(QString text) { return {Kind::success, std::move(text), {}}; }
        static Outcome failure(QString text, ProviderFailure cause = {})
        {
            return {Kind::failure, std::move(text), std::move(cause)};
        }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Where the provider of a kind comes from; by default the router's, switched off or not.
    using ProviderSource = std::function<std::shared_ptr<AIProvider>(AIProviderKind)>;

    // "Reply with the single word OK." and one user message "ping".
    static const QString& testSystem();
    static AIConversation testMessages();

    // Stores the trimmed key (an empty one removes the stored key) and sends the test request
    // straight to the provider: not masked, recorded, counted or checked against the remote
    // switch-off. Never throws; every error becomes a failure with its description. The key
    // stays stored whatever the answer.
    static QCoro::Task<Outcome> saveAndTest(AIProviderKind kind, QString key, ProviderSource source = {},
                                            KeychainStore::MutationBackend backend = KeychainStore::MutationBackend::security());
};

class ProviderPreconnect {
public:
    ProviderPreconnect() = delete;

    // The host the kind's requests go to; nothing for the kinds that never leave the machine.
    static std::optional<QString> warmUpHost(AIProviderKind kind);

    // Opens the connection to the kind's API host in the background when the network is up;
    // does nothing for local kinds or offline. Returns at once; the outcome is ignored.
    static void warm(AIProviderKind kind);
    // The same over the given monitor and connection opener.
    static void warm(AIProviderKind kind, const NetworkMonitor& monitor,
                     const std::function<void(const QString& host)>& preconnect);
};

// The user-facing text of any error a provider call can end with.
QString providerErrorDescription(const std::exception_ptr& error);

} // namespace quorvane
