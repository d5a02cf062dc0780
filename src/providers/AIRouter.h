#pragma once

// Which provider a feature uses now, and whether it may use one at all: the user's chosen
// provider and model, refused when the maker has switched them off or the running build is
// below the maker's minimum. Features call active() once per request; the key test uses
// provider() directly so that any key can be tried. Any thread.

#include "providers/AIProvider.h"
#include "settings/AIProviderKind.h"

#include <memory>

namespace quorvane {

class AppSettings;
class RemoteConfig;

class AIRouter {
public:
    AIRouter() = delete;

    // The active provider over AppSettings::shared() and RemoteConfig::shared().
    static std::shared_ptr<AIProvider> active();
    // The active provider of `settings`. Throws AIError::providerUnavailable with the
    // switch-off text (and the rule's reason) when `config` switches off the provider or its
    // model, else with the minimum-build text when the build is too old.
    static std::shared_ptr<AIProvider> active(AppSettings& settings, const RemoteConfig& config);

    // A new provider of `kind`, switched off or not. `settings` is the one it reads on every
    // call (nullptr: the shared settings).
    static std::shared_ptr<AIProvider> provider(AIProviderKind kind, AppSettings* settings = nullptr);
};

} // namespace quorvane
