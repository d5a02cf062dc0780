#include "ProviderFixture.h"

#include "foundation/Json.h"
#include "providers/ClaudeProvider.h"

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// An event as the service frames it: its name on its own line, then the data.
std::string named(const json& payload)
{
    return "event: " + payload.value("type", std::string("x")) + "\n" + sseEvent(payload);
}

json textDelta(const json& text)
{
    return {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
}

std::string answerOf(const json& content)
{
    return json({{"id", "msg_1"}, {"type", "message"}, {"role", "assistant"}, {"content", content},
                 {"stop_reason", "end_turn"}})
        .dump();
}

const AIConversation conversation{
    {AIMessage::Role::system, QStringLiteral("never sent")},
    {AIMessage::Role::user, QStringLiteral("Hello")},
    {AIMessage::Role::assistant, QStringLiteral("Hi! \u00e9")},
};

class ClaudeProviderTest : public ProviderTest {
protected:
    ClaudeProvider provider(const std::string& path) { return ClaudeProvider(server.url(QString::fromStdString(path)), &settings); }
};

} // namespace

TEST_F(ClaudeProviderTest, SendsItsExactRequests)
{
    storeKey(AIProviderKind::claude, "sk-ant-1");
    server.post("/v1/messages", [](const httplib::Request& request, httplib::Response& response, int) {
        if (json::parse(request.body).value("stream", false))
            streamParts(response, {named(textDelta("Hi"))});
        else
            response.set_content(answerOf({{{"type", "text"}, {"text", "Hi"}}}), "application/json");
    });
    server.start();
    ClaudeProvider claude = provider("/v1/messages");
    EXPECT_EQ(claude.kind(), AIProviderKind::claude);
    EXPECT_EQ(ClaudeProvider::defaultEndpoint(), QUrl(QStringLiteral("https://api.anthropic.com/v1/messages")));

    EXPECT_EQ(await(claude.complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("Hi"));
    // Constraints change nothing, "max_tokens" included.
    const AICompletionConstraints constraints{true, 12};
    EXPECT_EQ(await(claude.complete(QStringLiteral("Be brief."), conversation, constraints)).value, QStringLiteral("Hi"));
    const StreamResult streamed = drain(claude.completeStream(QStringLiteral("Be brief."), conversation));
    EXPECT_EQ(streamed.chunks, QStringList{"Hi"});
    EXPECT_FALSE(streamed.error);
    // An empty system text is still sent; the model is read afresh.
    settings.setModelOverrides({{AIProviderKind::claude, QStringLiteral("claude-haiku")}});
    ASSERT_FALSE(await(claude.complete(QString(), {})).error);

    const json messages = json::array({{{"role", "user"}, {"content", "Hello"}}, {{"role", "assistant"}, {"content", "Hi! \u00e9"}}});
    const json whole = {{"model", "claude-opus-4-8"}, {"max_tokens", 4096}, {"system", "Be brief."}, {"messages", messages}};
    json stream = whole;
    stream["stream"] = true;
    const json bare = {{"model", "claude-haiku"}, {"max_tokens", 4096}, {"system", ""}, {"messages", json::array()}};

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(json::parse(requests[0].body), whole);
    EXPECT_EQ(json::parse(requests[1].body), whole);
    EXPECT_EQ(json::parse(requests[2].body), stream);
    EXPECT_EQ(json::parse(requests[3].body), bare);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("x-api-key"), "sk-ant-1");
        EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.hasHeader("Authorization"));
    }
    EXPECT_EQ(requests[2].header("Accept"), "text/event-stream");
}

TEST_F(ClaudeProviderTest, JoinsTheTextBlocksOfTheAnswer)
{
    storeKey(AIProviderKind::claude, "sk-ant-1");
    const json hello = {{"type", "text"}, {"text", "Hello"}};
    const json world = {{"type", "text"}, {"text", "world"}};
    const json toolUse = {{"type", "tool_use"}, {"id", "t"}, {"input", json::object()}};
    const AnswerCase cases[] = {
        {"two blocks", 200, answerOf({hello, world}), QStringLiteral("Hello\nworld"), {}},
        {"a block without text adds nothing", 200, answerOf({hello, toolUse, world}), QStringLiteral("Hello\nworld"), {}},
        {"an empty block adds an empty line", 200, answerOf({hello, {{"text", ""}}, world}), QStringLiteral("Hello\n\nworld"), {}},
        {"no blocks", 200, answerOf(json::array()), QString(), {}},
        {"content as one string", 200, answerOf("Hello"), {}, AIError::decode()},
        {"content of strings", 200, answerOf(json::array({"Hello"})), {}, AIError::decode()},
        {"no content", 200, R"({"type":"message"})", {}, AIError::decode()},
        {"not an object", 200, R"(["Hello"])", {}, AIError::decode()},
        {"not JSON", 200, "event: ping", {}, {}},
        {"refused key with its body", 401, R"({"type":"error","error":{"type":"authentication_error"}})", {},
         AIError::http(401, QStringLiteral(R"({"type":"error","error":{"type":"authentication_error"}})"))},
    };
    checkAnswerCases(server, "/v1/messages", cases,
                     [&] { return provider("/v1/messages").complete(QStringLiteral("s"), conversation); });
}

TEST_F(ClaudeProviderTest, StreamsOnlyTextDeltasAndFailsOnAnErrorEvent)
{
    storeKey(AIProviderKind::claude, "sk-ant-1");
    const json messageStart = {{"type", "message_start"}, {"message", {{"id", "msg_1"}, {"content", json::array()}}}};
    const json blockStart = {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}};
    const json ping = {{"type", "ping"}};
    const json blockStop = {{"type", "content_block_stop"}, {"index", 0}};
    const json messageDelta = {{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}};
    const json messageStop = {{"type", "message_stop"}};
    const json overloaded = {{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}};
    const StreamCase cases[] = {
        {"a whole answer",
         {named(messageStart), named(blockStart), named(ping), named(textDelta("Dear")), named(textDelta(" Ana")),
          named(textDelta(",")), named(blockStop), named(messageDelta), named(messageStop)},
         {"Dear", " Ana", ","}, {}},
        {"an empty text is a chunk", {named(textDelta(""))}, {""}, {}},
        {"whatever is not a text delta is skipped",
         {named({{"type", "content_block_delta"}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"a\""}}}}),
          named(textDelta(nullptr)), named({{"type", "content_block_delta"}, {"delta", "text"}}),
          named({{"delta", {{"text", "untyped"}}}}), "data: not json\n\n", named(textDelta("kept")), named(messageStop)},
         {"kept"}, {}},
        {"an error event half-way fails the stream",
         {named(messageStart), named(textDelta("Half")), named(overloaded), named(textDelta(" never"))},
         {"Half"}, AIError::providerUnavailable(QStringLiteral("Overloaded"))},
        {"an unsuccessful status fails it", {}, {}, AIError::http(529, QStringLiteral("busy"))},
    };
    checkStreamCases(server, cases, 529, "busy", [&](const QString& path) {
        return provider(path.toStdString()).completeStream(QStringLiteral("s"), conversation);
    });
}

TEST_F(ClaudeProviderTest, WithoutAKeyNothingIsSent)
{
    server.post("/v1/messages", [](auto&, auto& response, int) { response.set_content(answerOf("x"), "application/json"); });
    server.start();
    for (const QByteArray& stored : {QByteArray(), QByteArray(" \n\t ")}) {
        if (!stored.isNull())
            storeKey(AIProviderKind::claude, stored);
        ClaudeProvider claude = provider("/v1/messages");
        EXPECT_EQ(errorAs<AIError>(await(claude.complete(QStringLiteral("s"), conversation)).error), AIError::missingKey());
        const StreamResult result = drain(claude.completeStream(QStringLiteral("s"), conversation));
        EXPECT_TRUE(result.chunks.isEmpty());
        EXPECT_EQ(errorAs<AIError>(result.error), AIError::missingKey());
    }
    storeKey(AIProviderKind::claude, "sk-ant-1");
    keys->failWith(InMemorySecretStore::Operation::read, secretAuthFailed);
    EXPECT_TRUE(errorAs<KeychainError>(drain(provider("/v1/messages").completeStream(QString(), conversation)).error));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ClaudeProviderTest, StoppingTheStreamStopsTheRequestQuietly)
{
    storeKey(AIProviderKind::claude, "sk-ant-1");
    std::atomic<bool> clientGone = false;
    server.post("/v1/messages", [&](auto&, auto& response, int) {
        response.set_chunked_content_provider("text/event-stream", [&, sent = false](size_t, httplib::DataSink& sink) mutable {
            if (!sent) {
                sent = true;
                const std::string first = named(textDelta("first"));
                return sink.write(first.data(), first.size());
            }
            std::this_thread::sleep_for(5ms);
            const std::string ping = named({{"type", "ping"}});
            if (!sink.write(ping.data(), ping.size()) || !sink.is_writable()) {
                clientGone = true;
                return false;
            }
            return true;
        });
    });
    server.start();
    AITextStream stream = provider("/v1/messages").completeStream(QString(), conversation);
    const StreamResult stopped = drain(stream, [&](const QStringList&) { stream.cancel(); });
    EXPECT_EQ(stopped.chunks, QStringList{"first"});
    EXPECT_FALSE(stopped.error);
    EXPECT_TRUE(spinUntil([&] { return clientGone.load(); }));
}
