/*
 * Runs the OpenAI, Grok, Groq and DeepSeek chat providers against a loopback server and checks the
 * requests they send, how they read whole and streamed answers, and when they must send nothing.
 * One test walks a table of all the vendors; the others each take a single provider. Keys go into
 * the fixture's in-memory secret store and model overrides into its settings, and the providers
 * read both when called. Routes are added before the server starts, and provider addresses are
 * built after it, because the port is known only then.
 */
#include "ProviderFixture.h"

#include "foundation/Json.h"
#include "providers/OpenAIStyleProviders.h"

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

using Make = std::function<std::shared_ptr<AIProvider>(QUrl, AppSettings*)>;

// One vendor's row in the request test. `make` builds the provider on a given address, so it can
// be pointed at the loopback server, while `productionEndpoint` is only inspected and never
// called.
struct Member {
    const char* name;
    AIProviderKind kind;
    std::string path;
    Make make;
    QUrl productionEndpoint;
    // The fields a body carries besides model and messages, for a whole and a streamed request.
    // The vendors differ: Grok sends "stream": false in a whole request where the others leave the
    // field out, and OpenAI has no temperature.
    json wholeExtras;
    json streamExtras;
    const char* defaultModel;
};

std::vector<Member> members()
{
    return {
        {"OpenAI", AIProviderKind::openai, "/v1/chat/completions",
         [](QUrl u, AppSettings* s) { return std::make_shared<OpenAIProvider>(u, s); },
         OpenAIProvider::defaultEndpoint(), json::object(), {{"stream", true}}, "gpt-5.4"},
        {"Grok", AIProviderKind::grok, "/v1/chat/completions",
         [](QUrl u, AppSettings* s) { return std::make_shared<GrokProvider>(u, s); }, GrokProvider::defaultEndpoint(),
         {{"temperature", 0.4}, {"stream", false}}, {{"temperature", 0.4}, {"stream", true}}, "grok-4.3"},
        {"Groq", AIProviderKind::groq, "/openai/v1/chat/completions",
         [](QUrl u, AppSettings* s) { return std::make_shared<GroqProvider>(u, s); }, GroqProvider::vendorEndpoint(),
         {{"temperature", 0.4}}, {{"temperature", 0.4}, {"stream", true}}, "openai/gpt-oss-120b"},
        {"DeepSeek", AIProviderKind::deepseek, "/v1/chat/completions",
         [](QUrl u, AppSettings* s) { return std::make_shared<DeepSeekProvider>(u, s); },
         DeepSeekProvider::vendorEndpoint(), {{"temperature", 0.4}}, {{"temperature", 0.4}, {"stream", true}},
         "deepseek-flash"},
    };
}

// Wraps `d` as the delta of the first and only choice, with a null finish reason. For example,
// {"content": "Hi"} becomes choices[0].delta.content == "Hi".
json delta(const json& d)
{
    return {{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"choices", {{{"index", 0}, {"delta", d}, {"finish_reason", nullptr}}}}};
}

using ChatProvidersTest = ProviderTest;

// Opens with a system message that must be left out of the request, since the system text is
// passed as an argument of its own. The accented letter checks that text beyond ASCII arrives
// intact.
const AIConversation conversation{
    {AIMessage::Role::system, QStringLiteral("never sent")},
    {AIMessage::Role::user, QStringLiteral("Hello")},
    {AIMessage::Role::assistant, QStringLiteral("Hi! \u00e9")},
    {AIMessage::Role::user, QStringLiteral("More")},
};

} // namespace

TEST_F(ChatProvidersTest, EachVendorGetsItsExactBodyAndHeaders)
{
    // Each vendor's key is different, so a provider that read another vendor's key would fail the
    // Authorization check below.
    for (const Member& m : members())
        storeKey(m.kind, QByteArray("key-") + rawValue(m.kind).toUtf8());
    const auto all = members();
    // OpenAI, Grok and DeepSeek share one path, so the vendor's name is put in front to give each
    // a route of its own, such as "/Grok/v1/chat/completions".
    for (const Member& m : all) {
        const std::string prefix = "/" + std::string(m.name);
        server.post(prefix + m.path, [](const httplib::Request& request, httplib::Response& response, int) {
            // One route serves both forms of request: a body without "stream", or with it false,
            // gets the whole answer.
            if (json::parse(request.body).value("stream", false))
                streamParts(response, {sseEvent(delta({{"content", "Hi"}})), "data: [DONE]\n\n"});
            else
                response.set_content(wholeAnswer("Hi"), "application/json");
        });
    }
    server.start();

    const json messages = json::array({{{"role", "system"}, {"content", "Be brief."}},
                                       {{"role", "user"}, {"content", "Hello"}},
                                       {{"role", "assistant"}, {"content", "Hi! \u00e9"}},
                                       {{"role", "user"}, {"content", "More"}}});
    for (const Member& m : all) {
        SCOPED_TRACE(m.name);
        const auto provider = m.make(server.url(QString::fromStdString("/" + std::string(m.name) + m.path)), &settings);
        EXPECT_EQ(provider->kind(), m.kind);
        // The real endpoint is the vendor's, over HTTPS, on the family's path.
        EXPECT_EQ(m.productionEndpoint.scheme(), QStringLiteral("https"));
        EXPECT_EQ(m.productionEndpoint.path().toStdString(), m.path);

        // The server's record grows across vendors, so each one's requests are found by offset:
        // for the second vendor `before` is 2, its whole request is at 2, its streamed one at 3,
        // and the total must be 4.
        const std::size_t before = server.requestCount();
        EXPECT_EQ(await(provider->complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("Hi"));
        const StreamResult streamed = drain(provider->completeStream(QStringLiteral("Be brief."), conversation));
        EXPECT_EQ(streamed.chunks, QStringList{"Hi"});
        EXPECT_FALSE(streamed.error);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        // JSON objects compare equal whatever the order of their fields, but a missing or
        // additional field fails the comparison.
        json whole = {{"model", m.defaultModel}, {"messages", messages}};
        whole.update(m.wholeExtras);
        json stream = {{"model", m.defaultModel}, {"messages", messages}};
        stream.update(m.streamExtras);
        EXPECT_EQ(json::parse(requests[before].body), whole);
        EXPECT_EQ(json::parse(requests[before + 1].body), stream);
        for (const RecordedRequest& request : {requests[before], requests[before + 1]}) {
            EXPECT_EQ(request.header("Authorization"), "Bearer key-" + rawValue(m.kind).toStdString());
            EXPECT_EQ(request.header("Content-Type"), "application/json");
        }
        EXPECT_EQ(requests[before + 1].header("Accept"), "text/event-stream");
    }
    // A null system text and no conversation still give one system message, with empty content,
    // and no "stream" field.
    EXPECT_EQ(OpenAIProvider::requestBody(QStringLiteral("m"), QString(), {}, false),
              json({{"model", "m"}, {"messages", {{{"role", "system"}, {"content", ""}}}}}));
}

TEST_F(ChatProvidersTest, EmptyInputsAndModelOverridesAreSentAsGiven)
{
    storeKey(AIProviderKind::deepseek, "sk-deep");
    server.post("/v1/chat/completions", [](auto&, auto& response, int) {
        response.set_content(wholeAnswer("ok"), "application/json");
    });
    server.start();
    DeepSeekProvider provider(server.url("/v1/chat/completions"), &settings);

    // An empty override is still an override: the model goes out as "" and not as the vendor's
    // default.
    settings.setModelOverrides({{AIProviderKind::deepseek, QString()}});
    ASSERT_FALSE(await(provider.complete(QString(), {})).error);
    // The spaces around the name must survive, as the override is not trimmed. The same provider
    // object is used again, so a key or model kept from the first call would show here.
    settings.setModelOverrides({{AIProviderKind::deepseek, QStringLiteral(" deepseek-reasoner ")}});
    storeKey(AIProviderKind::deepseek, "sk-rotated");
    // A conversation of nothing but a system message comes down to the same messages as an empty
    // one.
    ASSERT_FALSE(await(provider.complete(QString(), {{AIMessage::Role::system, QStringLiteral("dropped")}})).error);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const json onlySystem = json::array({{{"role", "system"}, {"content", ""}}});
    EXPECT_EQ(json::parse(requests[0].body), json({{"model", ""}, {"messages", onlySystem}, {"temperature", 0.4}}));
    // Key and model are read afresh on every call.
    EXPECT_EQ(json::parse(requests[1].body)["model"], " deepseek-reasoner ");
    EXPECT_EQ(json::parse(requests[1].body)["messages"], onlySystem);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-rotated");
}

TEST_F(ChatProvidersTest, ReadsTheWholeAnswerOrFailsPlainly)
{
    storeKey(AIProviderKind::openai, "sk-1");
    // In the answer column QString() is an answer that is empty, while {} means no answer is
    // expected. JSON of the wrong shape must give AIError::decode(); the HTML page, which is not
    // JSON at all, has neither answer nor error set and so expects the parser's own error.
    const AnswerCase cases[] = {
        {"content", 200, wholeAnswer("Dear Ana,\n"), QStringLiteral("Dear Ana,\n"), {}},
        {"empty content is an answer", 200, wholeAnswer(""), QString(), {}},
        {"untrimmed content", 200, wholeAnswer("  spaced \n"), QStringLiteral("  spaced \n"), {}},
        {"no choices", 200, R"({"choices":[]})", {}, AIError::decode()},
        {"null content", 200, wholeAnswer(nullptr), {}, AIError::decode()},
        {"message without content", 200, R"({"choices":[{"message":{}}]})", {}, AIError::decode()},
        {"choices not objects", 200, R"({"choices":["Hi"]})", {}, AIError::decode()},
        {"not an object", 200, R"([1,2])", {}, AIError::decode()},
        {"HTML page", 200, "<html><body>Gateway</body></html>", {}, {}},
        {"401 with its body", 401, R"({"error":{"message":"Incorrect API key"}})", {},
         AIError::http(401, QStringLiteral(R"({"error":{"message":"Incorrect API key"}})"))},
    };
    // The address is built inside the callback because the server starts only within
    // checkAnswerCases(). The provider is a temporary, gone before the answer is awaited, so the
    // task must be able to finish without it.
    checkAnswerCases(server, "/v1/chat/completions", cases, [&] {
        return OpenAIProvider(server.url(QStringLiteral("/v1/chat/completions")), &settings)
            .complete(QStringLiteral("sys"), conversation);
    });
}

TEST_F(ChatProvidersTest, StreamsOnlyDeltaTexts)
{
    storeKey(AIProviderKind::groq, "gsk-1");
    // An empty text counts as a chunk, but null, a number, an empty choice list or a line that is
    // not JSON gives none and does not end the stream. Closing without "[DONE]" is a normal end.
    // An error object ends the stream after the chunks already delivered, so "Half" arrives and "
    // never" does not.
    const StreamCase cases[] = {
        {"role, texts, finish reason",
         {sseEvent(delta({{"role", "assistant"}})), sseEvent(delta({{"content", "Dear"}})), sseEvent(delta({{"content", " Ana"}})),
          sseEvent({{"choices", {{{"delta", json::object()}, {"finish_reason", "stop"}}}}}), "data: [DONE]\n\n"},
         {"Dear", " Ana"}, {}},
        {"an empty delta text is a chunk", {sseEvent(delta({{"content", ""}})), "data: [DONE]\n\n"}, {""}, {}},
        {"whatever is not a delta text is skipped",
         {sseEvent(delta({{"content", nullptr}})), "data: not json\n", sseEvent({{"choices", json::array()}}),
          sseEvent(delta({{"content", 7}})), sseEvent(delta({{"content", "kept"}})), "data: [DONE]\n"},
         {"kept"}, {}},
        {"closing without the end marker", {sseEvent(delta({{"content", "a"}})), sseEvent(delta({{"content", "b"}}))}, {"a", "b"}, {}},
        {"an error inside the stream fails it",
         {sseEvent(delta({{"content", "Half"}})),
          sseEvent({{"error", {{"message", "The server had an error"}, {"type", "server_error"}}}}),
          sseEvent(delta({{"content", " never"}}))},
         {"Half"}, AIError::providerUnavailable(QStringLiteral("The server had an error"))},
        {"an unsuccessful status fails it", {}, {}, AIError::http(500, QStringLiteral("boom"))},
    };
    // Status 500 and "boom" are served only for the row without parts, whose expected HTTP error
    // must match them exactly.
    checkStreamCases(server, cases, 500, "boom", [&](const QString& path) {
        // The provider is destroyed when this callback returns, before the stream is read.
        GroqProvider provider(server.url(path), &settings);
        return provider.completeStream(QStringLiteral("sys"), conversation);
    });
}

TEST_F(ChatProvidersTest, WithoutAKeyNothingIsSent)
{
    // The server records only requests that reach a route, so this one must exist for the zero
    // count at the end to mean anything.
    server.post("/v1/chat/completions", [](auto&, auto& response, int) {
        response.set_content(wholeAnswer("x"), "application/json");
    });
    server.start();
    const auto url = server.url("/v1/chat/completions");
    // The null array stands for a key never stored and has to come first, because the blank key
    // stored in the second round stays in the store. A key of nothing but whitespace counts as
    // missing.
    for (const QByteArray& stored : {QByteArray(), QByteArray(" \n\t ")}) {
        if (!stored.isNull())
            storeKey(AIProviderKind::grok, stored);
        GrokProvider provider(url, &settings);
        EXPECT_EQ(errorAs<AIError>(await(provider.complete(QStringLiteral("s"), conversation)).error), AIError::missingKey());
        const StreamResult result = drain(provider.completeStream(QStringLiteral("s"), conversation));
        EXPECT_TRUE(result.chunks.isEmpty());
        EXPECT_EQ(errorAs<AIError>(result.error), AIError::missingKey());
    }

    // Now there is a usable key but reading it fails. That must surface as the store's own error
    // with its status, and not as a missing key.
    storeKey(AIProviderKind::grok, "xai-1");
    keys->failWith(InMemorySecretStore::Operation::read, secretAuthFailed);
    GrokProvider provider(url, &settings);
    const auto locked = errorAs<KeychainError>(await(provider.complete(QStringLiteral("s"), conversation)).error);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status(), secretAuthFailed);
    EXPECT_TRUE(errorAs<KeychainError>(drain(provider.completeStream(QStringLiteral("s"), conversation)).error));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ChatProvidersTest, OfflineFailsAtOnce)
{
    // With a key stored and the server running, the reported network path is the only reason left
    // for the calls to fail.
    storeKey(AIProviderKind::openai, "sk-1");
    server.post("/v1/chat/completions", [](auto&, auto& response, int) {
        response.set_content(wholeAnswer("x"), "application/json");
    });
    server.start();
    reportPath(NetworkPathStatus::unsatisfied);
    OpenAIProvider provider(server.url("/v1/chat/completions"), &settings);
    EXPECT_EQ(errorAs<AIError>(await(provider.complete(QString(), conversation)).error), AIError::offline());
    EXPECT_EQ(errorAs<AIError>(drain(provider.completeStream(QString(), conversation)).error), AIError::offline());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ChatProvidersTest, StoppingTheStreamStopsTheRequestQuietly)
{
    storeKey(AIProviderKind::openai, "sk-1");
    // Raised on the server's threads and read on the test's, hence atomic.
    std::atomic<int> clientsGone = 0;
    server.post("/v1/chat/completions", [&](auto&, auto& response, int) {
        // Called again and again for as long as it returns true. `sent` belongs to one response,
        // so the second request also begins with "first".
        response.set_chunked_content_provider("text/event-stream", [&, sent = false](size_t, httplib::DataSink& sink) mutable {
            if (!sent) {
                sent = true;
                const std::string first = sseEvent(delta({{"content", "first"}}));
                return sink.write(first.data(), first.size());
            }
            // A line starting with a colon is a comment in an event stream, so the pings yield no
            // chunks. They keep the server writing, which is how it notices that the client has
            // closed the connection.
            std::this_thread::sleep_for(5ms);
            if (!sink.write(": ping\n", 7) || !sink.is_writable()) {
                // Returning false ends this response, so each lost client is counted once.
                ++clientsGone;
                return false;
            }
            return true;
        });
    });
    server.start();
    OpenAIProvider provider(server.url("/v1/chat/completions"), &settings);

    // The consumer stops listening after the first chunk.
    AITextStream stream = provider.completeStream(QString(), conversation);
    const StreamResult stopped = drain(stream, [&](const QStringList&) { stream.cancel(); });
    EXPECT_EQ(stopped.chunks, QStringList{"first"});
    EXPECT_FALSE(stopped.error);
    // The server learns of the closed connection only at a later ping, so the count is waited for.
    // It shows that the request itself was ended and not merely ignored.
    EXPECT_TRUE(spinUntil([&] { return clientsGone == 1; }));

    // The caller cancels its own token.
    CancellationSource caller;
    AITextStream cancelled = provider.completeStream(QString(), conversation, caller.token());
    const StreamResult quiet = drain(cancelled, [&](const QStringList&) { caller.cancel(); });
    EXPECT_EQ(quiet.chunks, QStringList{"first"});
    EXPECT_FALSE(quiet.error);
    // The count already stands at 1 from the first stream, so 2 means this request was ended as
    // well.
    EXPECT_TRUE(spinUntil([&] { return clientsGone == 2; }));
}
