#pragma once

// What the panel's footer and banners ask of the rest of the process beyond the view's own
// neighbours: the readiness store, the remote switch-off rules, the permission requests and
// the relaunch. Tests replace any of them; `system()` gives the process's own.

#include "providers/RemoteConfig.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quorvane {

class LocalProviderReadinessStore;

struct PanelStatusServices {
    // The local providers' verdicts; none counts every provider as ready.
    LocalProviderReadinessStore* readiness = nullptr;
    // The first rule switching the provider and model off, and the object whose
    // `versionChanged` says the rules changed (may be none).
    std::function<std::optional<BrokenProviderRule>(AIProviderKind, const QString&)> brokenRule;
    QPointer<QObject> remoteConfig;
    // Blocking: the mail program's automation request with the user asked (worker threads).
    std::function<bool()> requestMailAutomation;
    // Blocking: forgets the accessibility decision (worker threads).
    std::function<void()> resetAccessibility;
    // Asks the accessibility trust with the system's own request; the answer is not used.
    std::function<QCoro::Task<bool>()> promptAccessibility;
    // Starts a new instance and ends this one; false (and this one stays) when it could not.
    std::function<bool()> relaunch;
    // Whether any cloud provider has a key stored, from a cache (never the keyring itself).
    std::function<bool()> anyCloudKey;

    static PanelStatusServices system();
};

} // namespace quorvane
