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

} // namespace

SecretStore::~SecretStore() = default;

std::shared_ptr<SecretStore> SecretStore::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<SecretServiceStore>();
    return slot;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(store);
}

} // namespace quorvane
