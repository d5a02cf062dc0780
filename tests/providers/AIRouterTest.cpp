/*
 * Checks how AIRouter turns a provider kind or the user's settings into a provider object.
 * provider() goes straight from kind to object, while active() takes the chosen kind and model
 * from the settings and weighs them against the rules in a RemoteConfig, throwing an AIError when
 * they forbid the choice. The fixture supplies those rules as JSON fetched from a fake server. A
 * switched-off provider is reported ahead of a build that is too old.
 */
#include "RemoteConfigFixture.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "providers/AIRouter.h"
#include "providers/AppleProvider.h"
#include "providers/ClaudeProvider.h"
#include "providers/GeminiProvider.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/OllamaProvider.h"
#include "providers/OpenAIStyleProviders.h"
#include "settings/AppSettings.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// A function template, so the table can store one instance for each type as a plain pointer. A
// null provider gives false, and a class derived from T also passes.
template <typename T>
bool isA(const std::shared_ptr<AIProvider>& provider)
{
    return dynamic_cast<T*>(provider.get()) != nullptr;
}

} // namespace

TEST(AIRouter, EveryKindMapsToItsOwnProvider)
{
    struct Case {
        AIProviderKind kind;
        bool (*rightType)(const std::shared_ptr<AIProvider>&);
    };
    const Case cases[] = {
        {AIProviderKind::apple, isA<AppleProvider>},
        {AIProviderKind::ollama, isA<OllamaProvider>},
        {AIProviderKind::localopenai, isA<LocalOpenAIProvider>},
        {AIProviderKind::groq, isA<GroqProvider>},
        {AIProviderKind::claude, isA<ClaudeProvider>},
        {AIProviderKind::openai, isA<OpenAIProvider>},
        {AIProviderKind::gemini, isA<GeminiProvider>},
        {AIProviderKind::grok, isA<GrokProvider>},
        {AIProviderKind::deepseek, isA<DeepSeekProvider>},
    };
    // A kind added to allAIProviderKinds without a row here fails at this count.
    ASSERT_EQ(std::size(cases), allAIProviderKinds.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        const std::shared_ptr<AIProvider> provider = AIRouter::provider(c.kind);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->kind(), c.kind);
        EXPECT_TRUE(c.rightType(provider));
    }
    const auto deepSeek = std::dynamic_pointer_cast<DeepSeekProvider>(AIRouter::provider(AIProviderKind::deepseek));
    EXPECT_EQ(deepSeek->endpoint(), QUrl(QStringLiteral("https://api.deepseek.com/v1/chat/completions")));
}

class AIRouterTest : public RemoteConfigTest {
protected:
    AIRouterTest() { installTranslations(); }

    // A configuration that fetched `document` from the fake server.
    std::unique_ptr<RemoteConfig> fetched(const std::string& document, std::optional<qint64> build = 100)
    {
        // The document has to be served before the fetch asks for it. Every document in these
        // tests carries version 1, so finding that version afterwards shows that the new config
        // took it in. `build` is the running build that min_required_build is compared with.
        auto config = makeConfig(build);
        serve(document);
        fetch(*config);
        EXPECT_EQ(config->version(), 1) << document;
        return config;
    }

    // Declared before settings, which is built on it and is destroyed first.
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

TEST_F(AIRouterTest, ActiveRefusesSwitchedOffProvidersBeforeOldBuilds)
{
    settings.setActiveProvider(AIProviderKind::claude);
    // The override makes m1 the model in use: a rule listing m2 alone lets claude through, one
    // listing m2 and m1 refuses it, and one without a models list covers every model.
    settings.setModelOverrides({{AIProviderKind::claude, QStringLiteral("m1")}});
    const QString switchedOff = QStringLiteral("This AI provider has been switched off for now: outage");
    const QString tooOld =
        QStringLiteral("This version of Quorvane is too old to use AI features. Please update to the latest version.");

    struct Case {
        const char* name;
        std::string document;
        std::optional<QString> refusal; // nothing: the claude provider comes back
    };
    // The running build is 100, so a minimum of 101 refuses and 100 does not. When both rules
    // apply, the outage text is the one expected.
    const Case cases[] = {
        {"no rules", R"({"version":1,"broken_providers":[]})", std::nullopt},
        {"another model switched off", R"({"version":1,"broken_providers":[{"kind":"claude","models":["m2"],"reason":"outage"}]})",
         std::nullopt},
        {"another provider switched off", R"({"version":1,"broken_providers":[{"kind":"openai","reason":"outage"}]})",
         std::nullopt},
        {"this model switched off",
         R"({"version":1,"broken_providers":[{"kind":"claude","models":["m2","m1"],"reason":"outage"}]})", switchedOff},
        {"every model switched off", R"({"version":1,"broken_providers":[{"kind":"claude","reason":"outage"}]})", switchedOff},
        {"build too old", R"({"version":1,"min_required_build":101,"broken_providers":[]})", tooOld},
        {"build at the minimum", R"({"version":1,"min_required_build":100,"broken_providers":[]})", std::nullopt},
        {"switched off and too old",
         R"({"version":1,"min_required_build":101,"broken_providers":[{"kind":"claude","reason":"outage"}]})", switchedOff},
        // The maker's text is shown as written, markers and all.
        {"reason with markers",
         R"({"version":1,"broken_providers":[{"kind":"claude","reason":"try %2 or %1 at 100%"}]})",
         QStringLiteral("This AI provider has been switched off for now: try %2 or %1 at 100%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = fetched(c.document);
        try {
            const std::shared_ptr<AIProvider> provider = AIRouter::active(settings, *config);
            EXPECT_FALSE(c.refusal) << "expected a refusal";
            EXPECT_EQ(provider->kind(), AIProviderKind::claude);
        } catch (const AIError& error) {
            // Ends the test on an unexpected refusal, because the text check below reads the
            // optional.
            ASSERT_TRUE(c.refusal) << error.what();
            EXPECT_EQ(error.kind(), AIError::Kind::providerUnavailable);
            EXPECT_EQ(error.text(), *c.refusal);
        }
        // The key test still gets a provider for a switched-off kind.
        EXPECT_EQ(AIRouter::provider(AIProviderKind::claude, &settings)->kind(), AIProviderKind::claude);
    }
}

TEST_F(AIRouterTest, ActiveFollowsTheSettingsOnEveryCall)
{
    const auto config = makeConfig(); // no document anywhere
    for (const AIProviderKind kind : allAIProviderKinds) {
        settings.setActiveProvider(kind);
        EXPECT_EQ(AIRouter::active(settings, *config)->kind(), kind);
    }

    // A rule for the default model blocks the provider until the user picks another model.
    const auto ruled = fetched(R"({"version":1,"broken_providers":[{"kind":"openai","models":[")" +
                               defaultModel(AIProviderKind::openai).toStdString() + R"("],"reason":"outage"}]})");
    settings.setActiveProvider(AIProviderKind::openai);
    // This test has set no override for openai, so its default model is in force and the rule,
    // built from defaultModel, hits it. The override that follows must take effect with the same
    // settings and config objects, so active() cannot hold on to an earlier answer.
    EXPECT_THROW(AIRouter::active(settings, *ruled), AIError);
    settings.setModelOverrides({{AIProviderKind::openai, QStringLiteral("another-model")}});
    EXPECT_EQ(AIRouter::active(settings, *ruled)->kind(), AIProviderKind::openai);
}
