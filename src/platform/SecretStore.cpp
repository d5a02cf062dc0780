/*
 * Holds the process-wide keyring and its fallback factory under one lock; shared() fills an empty
 * slot on demand and then keeps returning that store.
 */
#include "platform/SecretStore.h"

#include "platform/SecretServiceStore.h"

#include <mutex>

namespace quorvane {

namespace {

std::mutex sharedLock;

std::shared_ptr<SecretStore>& sharedSlot()
{
    static std::shared_ptr<SecretStore> slot;
    return slot;
}

SecretStore::Fallback& fallbackSlot()
{
    static SecretStore::Fallback fallback;
    return fallback;
}

} // namespace

SecretStore::~SecretStore() = default;

std::shared_ptr<SecretStore> SecretStore::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot) {
        const SecretStore::Fallback& fallback = fallbackSlot();
        // The fallback runs with sharedLock held, so it must not call shared(), setShared() or
        // setFallback().
        slot = fallback ? fallback() : std::make_shared<SecretServiceStore>();
    }
    return slot;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(store);
}

// Leaves a store already in the slot alone; the new fallback counts once the slot is empty.
void SecretStore::setFallback(Fallback fallback)
{
    std::lock_guard lock(sharedLock);
    fallbackSlot() = std::move(fallback);
}

} // namespace quorvane
