#pragma once

// Tests of the local model servers: the provider fixture, with the local server's key and
// the fake server's address as a user would type it.

#include "ProviderFixture.h"

namespace quorvane::testing {

class LocalServerTest : public ProviderTest {
protected:
    void storeLocalKey(const QByteArray& key) { storeKey(AIProviderKind::localopenai, key); }
    // The fake server's address as a user would type it.
    QString address(const QString& path = QString()) const { return server.url(path).toString(); }
};

} // namespace quorvane::testing
