#pragma once

// What every test of a cloud provider against the loopback server shares: keys in memory,
// settings of its own, the English texts, and the way an answer or an event is sent.

#include "TransportFixture.h"

#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "providers/AIError.h"
#include "platform/InMemorySecretStore.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::testing {

class ProviderTest : public TransportTest {
protected:
    ProviderTest()
    {
        installTranslations();
        SecretStore::setShared(keys);
    }
    ~ProviderTest() override { SecretStore::setShared(nullptr); }

    void storeKey(AIProviderKind kind, const QByteArray& key) { keys->put(KeychainStore::service(), keychainKey(kind), key); }

    std::shared_ptr<InMemorySecretStore> keys = std::make_shared<InMemorySecretStore>();
    DefaultsStore defaults;
    AppSettings settings{defaults};
};

// One server-sent event carrying `payload`.
inline std::string sseEvent(const nlohmann::json& payload)
{
    return "data: " + payload.dump() + "\n\n";
}

// The body of a whole chat-completions answer whose message content is `content`.
inline std::string wholeAnswer(const nlohmann::json& content)
{
    return nlohmann::json({{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}})
        .dump();
}

// One case of a whole answer: the status and body the server answers with, and the answer
// or the error that must come of it (neither: the JSON parser's own error).
struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    std::optional<QString> answer;
    std::optional<AIError> error;
};

// Answers the n-th POST to `path` with the n-th case, starts the server and completes each
// case in turn through `complete`, which must send exactly one request.
inline void checkAnswerCases(LoopbackServer& server, const std::string& path, std::span<const AnswerCase> cases,
                             const std::function<QCoro::Task<QString>()>& complete)
{
    server.post(path, [cases](auto&, auto& response, int call) {
        const AnswerCase& c = cases[std::min<std::size_t>(std::size_t(call), cases.size() - 1)];
        response.status = c.status;
        response.set_content(c.body, "application/json");
    });
    server.start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const AnswerCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto outcome = await(complete());
        EXPECT_EQ(outcome.value, c.answer);
        if (c.error) {
            EXPECT_EQ(errorAs<AIError>(outcome.error), c.error);
        } else if (!c.answer) {
            EXPECT_TRUE(errorAs<JsonDecodeError>(outcome.error)); // the parser's own error
        }
        EXPECT_EQ(server.requestCount(), i + 1); // one request each: nothing here is retried
    }
}

// One case of a streamed answer: the parts the server sends (none: it answers with an
// unsuccessful status instead), the chunks that must arrive, and the error that ends the
// stream (an HTTP error exactly; any other by its kind and a text its message contains).
struct StreamCase {
    const char* name;
    std::vector<std::string> parts;
    QStringList chunks;
    std::optional<AIError> error;
};

// Serves every case at "/s<index>" (a case without parts answers `failStatus` with
// `failBody`), starts the server and reads each case through the stream `open` returns for
// its path.
inline void checkStreamCases(LoopbackServer& server, std::span<const StreamCase> cases, int failStatus,
                             const std::string& failBody, const std::function<AITextStream(const QString& path)>& open)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        server.post("/s" + std::to_string(i), [&c = cases[i], failStatus, failBody](auto&, auto& response, int) {
            if (c.parts.empty()) {
                response.status = failStatus;
                response.set_content(failBody, "text/plain");
            } else {
                streamParts(response, c.parts);
            }
        });
    }
    server.start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StreamCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const StreamResult result = drain(open(QStringLiteral("/s%1").arg(i)));
        EXPECT_EQ(result.chunks, c.chunks);
        if (!c.error) {
            EXPECT_FALSE(result.error);
            continue;
        }
        const auto error = errorAs<AIError>(result.error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.error->kind());
        if (error->kind() == AIError::Kind::http)
            EXPECT_EQ(*error, *c.error);
        else
            EXPECT_TRUE(error->text().contains(c.error->text())) << error->text().toStdString();
    }
}

} // namespace quorvane::testing
