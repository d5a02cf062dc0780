/*
 * Wires the panel's footer and banners to the process's shared stores, rules and permission
 * helpers; the two object pointers are taken when system() runs, while the callables look up their
 * target only when they are called.
 */
#include "panel/PanelStatusServices.h"

#include "drafting/ProviderKeyPresence.h"

#include "platform/axtrust/AxTrust.h"
#include "providers/LocalProviderReadinessStore.h"
#include "shell/Permissions.h"

namespace quorvane {

PanelStatusServices PanelStatusServices::system()
{
    PanelStatusServices services;
    services.readiness = &LocalProviderReadinessStore::shared();
    services.brokenRule = [](AIProviderKind provider, const QString& model) {
        return RemoteConfig::shared().isBroken(provider, model);
    };
    services.remoteConfig = &RemoteConfig::shared();
    services.requestMailAutomation = [] { return Permissions::ensureMailAutomation(true); };
    services.resetAccessibility = [] { Permissions::resetAccessibilityTCC(); };
    services.promptAccessibility = []() -> QCoro::Task<bool> {
        // The layer is held for the whole wait.
        const std::shared_ptr<AxTrust> trust = AxTrust::shared();
        QCoro::Task<bool> asking = trust->trustedAsync(true);
        co_return co_await std::move(asking);
    };
    services.relaunch = [] { return Permissions::relaunch(); };
    services.anyCloudKey = [] {
        // Stops at the first cloud provider with a key. Local providers are skipped, so the answer
        // stays false when only they are set up.
        for (const AIProviderKind kind : allAIProviderKinds) {
            if (isCloudProvider(kind) && ProviderKeyPresence::shared().hasKey(kind))
                return true;
        }
        return false;
    };
    return services;
}

} // namespace quorvane
