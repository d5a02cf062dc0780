#pragma once

// Tests of the local model servers: a loopback fake server, settings of their own and an
// in-memory keyring.

#include "TransportFixture.h"

#include "foundation/Localization.h"
#include "platform/InMemorySecretStore.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

namespace quorvane::testing {

class LocalServerTest : public TransportTest {
protected:
    LocalServerTest()
    {
        installTranslations();
        SecretStore::setShared(keys);
    }
    ~LocalServerTest() override { SecretStore::setShared(nullptr); }

    void storeLocalKey(const QByteArray& key)
    {
        keys->put(KeychainStore::service(), keychainKey(AIProviderKind::localopenai), key);
    }
    // The fake server's address as a user would type it.
    QString address(const QString& path = QString()) const { return server.url(path).toString(); }

    std::shared_ptr<InMemorySecretStore> keys = std::make_shared<InMemorySecretStore>();
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

} // namespace quorvane::testing
