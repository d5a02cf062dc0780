/*
 * Chooses the provider for a request and builds it. The argument-free active() supplies the shared
 * settings and configuration to the other overload, which checks the remote rules and then hands
 * over to provider(). Nothing is cached here, so a changed choice or rule takes effect at the next
 * call.
 */
#include "providers/AIRouter.h"

#include "foundation/Localization.h"
#include "providers/AppleProvider.h"
#include "providers/ClaudeProvider.h"
#include "providers/GeminiProvider.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/OllamaProvider.h"
#include "providers/OpenAIStyleProviders.h"
#include "providers/RemoteConfig.h"
#include "settings/AppSettings.h"

namespace quorvane {

std::shared_ptr<AIProvider> AIRouter::active()
{
    return active(AppSettings::shared(), RemoteConfig::shared());
}

std::shared_ptr<AIProvider> AIRouter::active(AppSettings& settings, const RemoteConfig& config)
{
    const AIProviderKind kind = settings.activeProvider();
    // The model is looked up under the active kind, so a rule is tested against the pair that
    // would be used.
    const QString model = settings.model(kind);
    // The switch-off comes first: its reason tells the user more than an old build does.
    if (const std::optional<BrokenProviderRule> rule = config.isBroken(kind, model))
        throw AIError::providerUnavailable(trFormat("error.provider_killswitched", rule->reason));
    if (config.isBelowMinimumBuild())
        throw AIError::providerUnavailable(tr("error.build_below_minimum"));
    // The provider receives a plain pointer, so a caller's own settings object must outlive it.
    return provider(kind, &settings);
}

std::shared_ptr<AIProvider> AIRouter::provider(AIProviderKind kind, AppSettings* settings)
{
    // Without a default case, a compiler that checks enum switches can point out a kind that has
    // no provider yet.
    switch (kind) {
    case AIProviderKind::apple: return std::make_shared<AppleProvider>(kind);
    case AIProviderKind::ollama: return std::make_shared<OllamaProvider>(kind, settings);
    case AIProviderKind::localopenai: return std::make_shared<LocalOpenAIProvider>(kind, settings);
    case AIProviderKind::groq: return std::make_shared<GroqProvider>(GroqProvider::vendorEndpoint(), settings);
    case AIProviderKind::claude: return std::make_shared<ClaudeProvider>(ClaudeProvider::defaultEndpoint(), settings);
    case AIProviderKind::openai: return std::make_shared<OpenAIProvider>(OpenAIProvider::defaultEndpoint(), settings);
    case AIProviderKind::gemini: return std::make_shared<GeminiProvider>(GeminiProvider::vendorBase(), settings);
    case AIProviderKind::grok: return std::make_shared<GrokProvider>(GrokProvider::defaultEndpoint(), settings);
    case AIProviderKind::deepseek:
        return std::make_shared<DeepSeekProvider>(DeepSeekProvider::vendorEndpoint(), settings);
    }
    // Each enumerator returns above; a value outside the enum must not get here, as the compiler
    // may assume this point is never reached.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace quorvane
