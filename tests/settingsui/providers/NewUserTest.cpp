// A new user's first visit to the providers group, over settings kept in a file: Ollama
// pointed at this machine and found ready, a Groq key stored and proven, and both choices
// still there for the next run.

#include "PaneFixture.h"

#include "TempDir.h"
#include "providers/OpenAIStyleProviders.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

class NewUserTest : public ProviderTest {
protected:
    test::TempDir home;
};

TEST_F(NewUserTest, ChoosesOllamaAndStoresAProvenGroqKey)
{
    LoopbackServer ollama;
    ollama.get("/api/tags", [](auto&, auto& r, int) { r.set_content(R"({"models":[{"name":"llama3.1:8b"}]})", "application/json"); });
    ollama.start();
    server.post("/openai/v1/chat/completions", [](auto&, auto& r, int) { r.set_content(wholeAnswer("OK"), "application/json"); });
    server.start();

    const QString settingsFile = home.file(QStringLiteral("defaults.json"));
    {
        DefaultsStore stored(settingsFile);
        AppSettings userSettings(stored);
        userSettings.setModelOverrides({{AIProviderKind::ollama, QStringLiteral("llama3.1")}});
        LocalProviderReadinessStore readiness(userSettings);
        ProvidersPaneModel::Environment env = ProvidersPaneModel::Environment::system();
        env.providerSource = [&](AIProviderKind) {
            return std::make_shared<GroqProvider>(server.url(QStringLiteral("/openai/v1/chat/completions")), &userSettings);
        };
        ProvidersPaneModel pane(userSettings, nullptr, readiness, env);
        pane.appeared();
        ASSERT_TRUE(test::runEventLoopUntil([&] { return pane.isKeyLoaded(AIProviderKind::groq); }, std::chrono::seconds(5)));

        pane.setActiveProviderRaw(QStringLiteral("ollama"));
        ProviderCardModel& ollamaCard = *pane.card(AIProviderKind::ollama);
        ollamaCard.setBaseURL(ollama.url(QString()).toString());
        ollamaCard.refresh(); // Return in the URL field
        ASSERT_TRUE(test::runEventLoopUntil([&] { return ollama.requestCount() >= 1 && ollamaCard.readinessState() == QStringLiteral("ready"); },
                                            std::chrono::seconds(5)));

        ProviderCardModel& groqCard = *pane.card(AIProviderKind::groq);
        groqCard.toggle();
        groqCard.setKeyText(QStringLiteral("gsk_new_user_key_0123456789"));
        groqCard.test();
        ASSERT_TRUE(test::runEventLoopUntil([&] { return !groqCard.isBusy(); }, std::chrono::seconds(5)));
        EXPECT_EQ(groqCard.statusText(), trFormat("providers.test_ok", QStringLiteral("Groq"), QStringLiteral("OK")));
        EXPECT_TRUE(groqCard.statusOk());
        EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer gsk_new_user_key_0123456789");
        EXPECT_EQ(keys->item(KeychainStore::service(), keychainKey(AIProviderKind::groq)), QByteArray("gsk_new_user_key_0123456789"));
        pane.disappeared();
    }
    DefaultsStore reread(settingsFile);
    AppSettings fresh(reread);
    EXPECT_EQ(fresh.activeProvider(), AIProviderKind::ollama);
    EXPECT_EQ(fresh.ollamaBaseURL(), ollama.url(QString()).toString());
}

} // namespace
