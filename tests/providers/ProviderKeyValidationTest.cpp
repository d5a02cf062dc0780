#include "ProviderFixture.h"

#include "providers/OpenAIStyleProviders.h"
#include "providers/ProviderKeyValidation.h"

using namespace quorvane;
using namespace quorvane::testing;
using json = nlohmann::json;
using KeyOutcome = ProviderKeyValidation::Outcome;

namespace {

class KeyValidationTest : public ProviderTest {
protected:
    // Every test request goes to the loopback fake instead of the vendor.
    ProviderKeyValidation::ProviderSource toServer()
    {
        return [this](AIProviderKind) { return std::make_shared<OpenAIProvider>(server.url("/v1/chat/completions"), &settings); };
    }

    KeyOutcome saveAndTest(const QString& key)
    {
        const auto outcome = await(ProviderKeyValidation::saveAndTest(AIProviderKind::openai, key, toServer()));
        EXPECT_TRUE(outcome.value);
        return outcome.value.value_or(KeyOutcome{});
    }

    std::optional<QByteArray> storedKey() const { return keys->item(KeychainStore::service(), keychainKey(AIProviderKind::openai)); }

    void answerWith(int status, std::string body)
    {
        server.post("/v1/chat/completions", [status, body](auto&, auto& response, int) {
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.start();
    }
};

TEST_F(KeyValidationTest, StoresTheTrimmedKeyAndSendsTheFixedRequestStraightToTheProvider)
{
    answerWith(200, wholeAnswer("  OK\n"));
    settings.setMaskPersonalDetails(true);
    EXPECT_EQ(saveAndTest(QStringLiteral(" sk-typed\n")), KeyOutcome::success(QStringLiteral("OK")));
    EXPECT_EQ(storedKey(), QByteArray("sk-typed"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-typed");
    const json messages = json::parse(requests[0].body)["messages"];
    EXPECT_EQ(messages, json::array({{{"role", "system"}, {"content", "Reply with the single word OK."}},
                                     {{"role", "user"}, {"content", "ping"}}}));
    // Not a tracked call: nothing counted.
    EXPECT_EQ(settings.completionCount(AIProviderKind::openai), 0);
}

TEST_F(KeyValidationTest, AnyAnswerCountsAndOnlyItsStartIsShown)
{
    const QString paragraph = QStringLiteral("Certainly! Here is a long answer that goes on well past the sixty characters shown.");
    answerWith(200, wholeAnswer(paragraph.toStdString()));
    EXPECT_EQ(saveAndTest(QStringLiteral("sk-1")), KeyOutcome::success(paragraph.left(60)));
}

TEST_F(KeyValidationTest, ARejectedKeyFailsWithTheProviderErrorAndStaysStored)
{
    const std::string body = R"({"error":"invalid key"})";
    answerWith(401, body);
    EXPECT_EQ(saveAndTest(QStringLiteral("sk-wrong")),
              KeyOutcome::failure(AIError::http(401, QString::fromStdString(body)).errorDescription(),
                                  {ProviderFailure::Kind::keyRejected, 401, {}}));
    EXPECT_EQ(storedKey(), QByteArray("sk-wrong"));
}

TEST_F(KeyValidationTest, AnEmptyKeyRemovesTheStoredOneAndTheTestSaysTheKeyIsMissing)
{
    answerWith(200, wholeAnswer("OK"));
    storeKey(AIProviderKind::openai, "sk-old");
    EXPECT_EQ(saveAndTest(QStringLiteral(" \n\t")), KeyOutcome::failure(AIError::missingKey().errorDescription(),
                                                                     {ProviderFailure::Kind::other, 0,
                                                                      AIError::missingKey().errorDescription()}));
    EXPECT_FALSE(storedKey());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(KeyValidationTest, OfflineOrAFailedKeyringWriteFailsAtOnceWithoutARequest)
{
    answerWith(200, wholeAnswer("OK"));
    reportPath(NetworkPathStatus::unsatisfied);
    EXPECT_EQ(saveAndTest(QStringLiteral("sk-1")), KeyOutcome::failure(AIError::offline().errorDescription(),
                                                                       ProviderFailure::classify(
                                                                           std::make_exception_ptr(AIError::offline()))));
    EXPECT_EQ(storedKey(), QByteArray("sk-1"));

    reportPath(NetworkPathStatus::satisfied);
    keys->failWith(InMemorySecretStore::Operation::update, secretAuthFailed);
    keys->failWith(InMemorySecretStore::Operation::add, secretAuthFailed);
    EXPECT_EQ(saveAndTest(QStringLiteral("sk-2")),
              KeyOutcome::failure(KeychainError(secretAuthFailed).localizedDescription(),
                                  {ProviderFailure::Kind::other, 0, KeychainError(secretAuthFailed).localizedDescription()}));
    EXPECT_EQ(server.requestCount(), 0u);
}

using ProviderPreconnectTest = TransportTest;

TEST_F(ProviderPreconnectTest, WarmsOnlyCloudHostsWhileTheNetworkIsUp)
{
    const std::map<AIProviderKind, QString> hosts = {
        {AIProviderKind::groq, QStringLiteral("api.groq.com")},
        {AIProviderKind::claude, QStringLiteral("api.anthropic.com")},
        {AIProviderKind::openai, QStringLiteral("api.openai.com")},
        {AIProviderKind::gemini, QStringLiteral("generativelanguage.googleapis.com")},
        {AIProviderKind::grok, QStringLiteral("api.x.ai")},
        {AIProviderKind::deepseek, QStringLiteral("api.deepseek.com")},
    };
    for (const NetworkPathStatus status :
         {NetworkPathStatus::satisfied, NetworkPathStatus::requiresConnection, NetworkPathStatus::unsatisfied}) {
        reportPath(status);
        for (const AIProviderKind kind : allAIProviderKinds) {
            SCOPED_TRACE(rawValue(kind).toStdString());
            QStringList warmed;
            ProviderPreconnect::warm(kind, NetworkMonitor::shared(), [&](const QString& host) { warmed << host; });
            const auto host = hosts.find(kind);
            const bool expected = host != hosts.end() && status != NetworkPathStatus::unsatisfied;
            EXPECT_EQ(warmed, expected ? QStringList{host->second} : QStringList{});
        }
    }
}

} // namespace
