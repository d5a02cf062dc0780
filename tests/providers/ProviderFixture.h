#pragma once

// What every test of a cloud provider against the loopback server shares: keys in memory,
// settings of its own, the English texts, and the way an answer or an event is sent.

#include "TransportFixture.h"

#include "foundation/Localization.h"
#include "platform/InMemorySecretStore.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

#include <nlohmann/json.hpp>

namespace quorvane::testing {

class ProviderTest : public TransportTest {
protected:
    ProviderTest()
    {
        installTranslations();
        SecretStore::setShared(keys);
    }
    ~ProviderTest() override { SecretStore::setShared(nullptr); }

    void storeKey(AIProviderKind kind, const QByteArray& key) { keys->put(KeychainStore::service(), keychainKey(kind), key); }

    std::shared_ptr<InMemorySecretStore> keys = std::make_shared<InMemorySecretStore>();
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

// One server-sent event carrying `payload`.
inline std::string sseEvent(const nlohmann::json& payload)
{
    return "data: " + payload.dump() + "\n\n";
}

// The body of a whole chat-completions answer whose message content is `content`.
inline std::string wholeAnswer(const nlohmann::json& content)
{
    return nlohmann::json({{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}})
        .dump();
}

} // namespace quorvane::testing
