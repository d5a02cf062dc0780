// Linked into every test program that reaches the keyring: keys live in memory unless a test
// installs the real Secret Service itself, so no test waits on a keyring prompt by accident.
#include "platform/InMemorySecretStore.h"

namespace {

const bool installed = [] {
    quorvane::SecretStore::setFallback([] { return std::make_shared<quorvane::InMemorySecretStore>(); });
    return true;
}();

} // namespace
