/*
 * Keeps the process's on-device model behind one mutex: shared() creates the unavailable system
 * model on first use, and setShared() swaps in another.
 */
#include "providers/OnDeviceModel.h"

#include "foundation/Localization.h"
#include "providers/AIError.h"

#include <mutex>

namespace quorvane {

namespace {

// Linux offers no on-device model.
class SystemOnDeviceModel final : public OnDeviceModel {
public:
    bool isSupported() const override { return false; }
    AppleProviderAvailability availability() override { return AppleProviderAvailability::unsupportedOS; }
    std::unique_ptr<OnDeviceSession> makeSession(const QString&) override
    {
        throw AIError::providerUnavailable(tr("provider.apple.requires_macos_26"));
    }
};

std::mutex sharedLock;
std::shared_ptr<OnDeviceModel> sharedModel;

} // namespace

std::shared_ptr<OnDeviceModel> OnDeviceModel::shared()
{
    std::lock_guard lock(sharedLock);
    // Checked under the lock, so two first callers get the same instance; after setShared(nullptr)
    // the next call builds a new one.
    if (!sharedModel)
        sharedModel = std::make_shared<SystemOnDeviceModel>();
    return sharedModel;
}

void OnDeviceModel::setShared(std::shared_ptr<OnDeviceModel> model)
{
    std::lock_guard lock(sharedLock);
    // Callers that already hold the old model keep it alive through their own shared_ptr.
    sharedModel = std::move(model);
}

} // namespace quorvane
