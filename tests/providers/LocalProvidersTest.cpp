/*
 * Runs the Ollama and local OpenAI-compatible providers against a fake HTTP server and checks both
 * what they send and what they make of the answers. A typical test registers routes, starts the
 * server, points the settings at it and then awaits complete() or drains completeStream(). The
 * recorded requests are compared by position, so the order of calls within a test matters.
 * Providers hold a pointer to the settings, and a change made between two calls reaches a provider
 * that already exists. The local server's model list is remembered between calls, so the expected
 * request counts depend on what earlier calls left behind. The last test talks to a real Ollama
 * server instead and skips itself when there is none.
 */
#include "LocalServerFixture.h"

#include "foundation/Json.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/OllamaProvider.h"
#include "providers/ProviderReadiness.h"

#include <QNetworkProxyFactory>
#include <QScopeGuard>

#include <future>

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The system turn in the middle must be dropped by the providers, and the non-ASCII character
// checks that text survives the trip through UTF-8 JSON. Change this together with sentMessages.
const AIConversation conversation{
    {AIMessage::Role::user, QStringLiteral("Hello")},
    {AIMessage::Role::system, QStringLiteral("never sent")},
    {AIMessage::Role::assistant, QStringLiteral("Hi! \u00e9")},
    {AIMessage::Role::user, QStringLiteral("More")},
};

// What conversation becomes on the wire when the system prompt is "Be brief.": the prompt goes
// first, followed by the three user and assistant turns in their order. Calls that pass another
// prompt cannot be compared with it.
const json sentMessages = json::array({{{"role", "system"}, {"content", "Be brief."}},
                                       {{"role", "user"}, {"content", "Hello"}},
                                       {{"role", "assistant"}, {"content", "Hi! \u00e9"}},
                                       {{"role", "user"}, {"content", "More"}}});

// The content is a json value rather than a string so that a test can also build an answer of the
// wrong type, such as ollamaAnswer(7).
std::string ollamaAnswer(const json& content)
{
    return json({{"model", "llama3.1"}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}})
        .dump();
}

std::string deltaEvent(const std::string& text)
{
    // The brace depth decides the shape: nlohmann::json turns a list of string-keyed pairs into an
    // object, and the extra level around it makes "choices" an array holding that one object.
    return sseEvent({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}});
}

std::string modelList(const json& ids)
{
    // Starting from an explicit array keeps "data" as [] when there are no ids; a
    // default-constructed json would be written as null.
    json data = json::array();
    for (const auto& id : ids)
        data.push_back({{"id", id}, {"object", "model"}});
    return json({{"object", "list"}, {"data", data}}).dump();
}

class LocalProvidersTest : public LocalServerTest {
protected:
    // Both providers get the same address and the fake server tells them apart by route, so a test
    // can use either one. Call it after server.start(), because the address contains the port.
    void pointAt(const QString& path = QString())
    {
        settings.setOllamaBaseURL(address(path));
        settings.setLocalOpenAIBaseURL(address(path));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Ollama

TEST_F(LocalProvidersTest, OllamaSendsItsExactBodyAndReadsTheMessage)
{
    server.post("/api/chat", [](auto&, auto& response, int) {
        response.set_content(ollamaAnswer("  Dear Ana,\n"), "application/json");
    });
    server.start();
    // The base address ends in a slash while the route is /api/chat, so the answer arrives only if
    // joining the two does not double the slash.
    pointAt(QStringLiteral("/"));
    OllamaProvider provider(AIProviderKind::ollama, &settings);

    // The leading blanks and the trailing newline must come back untouched: the provider does not
    // trim the model's text.
    EXPECT_EQ(await(provider.complete(QStringLiteral("Be brief."), conversation)).value,
              QStringLiteral("  Dear Ana,\n"));
    settings.setModelOverrides({{AIProviderKind::ollama, QStringLiteral(" qwen2.5:7b ")}});
    // The route answers with one whole JSON object, so the stream is expected to deliver the
    // complete text as a single chunk.
    const StreamResult streamed = drain(provider.completeStream(QString(), {{AIMessage::Role::system, "x"}}));
    EXPECT_EQ(streamed.chunks, QStringList{QStringLiteral("  Dear Ana,\n")});
    EXPECT_FALSE(streamed.error);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // No override was set for the first call, so "llama3.1" is the default model. Comparing parsed
    // JSON ignores key order but still fails on an extra or missing field.
    EXPECT_EQ(json::parse(requests[0].body), json({{"model", "llama3.1"},
                                                   {"messages", sentMessages},
                                                   {"stream", false},
                                                   {"options", {{"temperature", 0.4}}}}));
    // The model exactly as stored; a conversation of system messages sends only the system text.
    EXPECT_EQ(json::parse(requests[1].body)["model"], " qwen2.5:7b ");
    // An empty prompt is still sent as a system message with empty content; it is not left out,
    // and the "x" of the conversation's own system turn does not take its place.
    EXPECT_EQ(json::parse(requests[1].body)["messages"], json::array({{{"role", "system"}, {"content", ""}}}));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
}

TEST_F(LocalProvidersTest, OllamaAnswersOfAnotherShapeFail)
{
    // Each row gives a name, the status and body to serve, then the expected text and error. Empty
    // content counts as a valid empty answer, while a 200 without a usable message is a decode
    // error even if it carries an "error" field. For a 404 the body is kept in the error.
    const AnswerCase cases[] = {
        {"empty content", 200, ollamaAnswer(""), QString(), {}},
        {"content a number", 200, ollamaAnswer(7), {}, AIError::decode()},
        {"no message", 200, R"({"done":true})", {}, AIError::decode()},
        {"error object with success", 200, R"({"error":"model not found"})", {}, AIError::decode()},
        {"not JSON", 200, "<html>", {}, {}},
        {"unsuccessful status", 404, R"({"error":"model 'x' not found"})", {},
         AIError::http(404, QStringLiteral(R"({"error":"model 'x' not found"})"))},
    };
    // Built before any address is set, which works because the provider reads the settings when it
    // is called.
    OllamaProvider provider(AIProviderKind::ollama, &settings);
    checkAnswerCases(server, "/api/chat", cases, [&] {
        pointAt(); // the server's port is known once it runs
        return provider.complete(QStringLiteral("s"), conversation);
    });
}

TEST_F(LocalProvidersTest, RefusedAddressesSendNothing)
{
    server.post("/api/chat", [](auto&, auto& response, int) { response.set_content(ollamaAnswer("x"), "application/json"); });
    server.start();
    const QString lan = QStringLiteral("http://192.168.1.5:%1").arg(server.port());
    settings.setOllamaBaseURL(lan);
    // The host here is the loopback server itself; it is the path /v2 that gets refused, with the
    // same message as a foreign host. Other tests show that no path, /v1 and /v1/ are accepted.
    settings.setLocalOpenAIBaseURL(server.url(QStringLiteral("/v2")).toString());
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("m")}});

    OllamaProvider ollama(AIProviderKind::ollama, &settings);
    const AIError ollamaRefusal = AIError::providerUnavailable(tr("provider.readiness.ollama_loopback_only"));
    EXPECT_EQ(errorAs<AIError>(await(ollama.complete(QString(), conversation)).error), ollamaRefusal);
    EXPECT_EQ(errorAs<AIError>(drain(ollama.completeStream(QString(), conversation)).error), ollamaRefusal);

    LocalOpenAIProvider local(AIProviderKind::localopenai, &settings);
    const AIError localRefusal = AIError::providerUnavailable(tr("provider.readiness.localopenai_loopback_only"));
    EXPECT_EQ(errorAs<AIError>(await(local.complete(QString(), conversation)).error), localRefusal);
    EXPECT_EQ(errorAs<AIError>(drain(local.completeStream(QString(), conversation)).error), localRefusal);
    // The count covers the fake server, which is where the /v2 address would have led. For the LAN
    // address the evidence is the exact refusal error, since a network failure would not compare
    // equal to it.
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---------------------------------------------------------------------------------------
// Local OpenAI-compatible server

TEST_F(LocalProvidersTest, LocalServerPicksTheFirstListedModelOnlyWhenAutomatic)
{
    // Selects the list to serve. It is atomic because the test changes it while the handler reads
    // it on the server's side.
    std::atomic<int> listing = 0;
    // The first list starts with an empty id, which must be passed over, so "second" is the model
    // picked. The second list is empty, and the third has an entry without an id.
    const std::string lists[] = {modelList({"", "second", "third"}), modelList(json::array()), R"({"data":[{"name":"x"}]})"};
    server.get("/v1/models", [&](auto&, auto& response, int) { response.set_content(lists[listing.load()], "application/json"); });
    server.post("/v1/chat/completions", [](auto&, auto& response, int) { response.set_content(wholeAnswer("ok"), "application/json"); });
    server.start();
    pointAt(QStringLiteral("/v1/"));
    LocalOpenAIProvider provider(AIProviderKind::localopenai, &settings);

    // The default is automatic; so is "auto" in any case with blanks.
    for (const QString& configured : {QString(), QStringLiteral(" AuTo \n")}) {
        // A null string stands for leaving the override unset, so the first round exercises the
        // real default.
        if (!configured.isNull())
            settings.setModelOverrides({{AIProviderKind::localopenai, configured}});
        EXPECT_EQ(await(provider.complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("ok"));
    }
    // A named model is sent trimmed, without asking for the list.
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("  mistral-7b ")}});
    EXPECT_EQ(await(provider.complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("ok"));

    auto requests = server.requests();
    // The first two rounds each make a list and a chat request, because changing the override
    // drops the remembered list. The named model adds one chat: 2 + 2 + 1 = 5.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[1].path, "/v1/chat/completions");
    // The whole body is compared, so a "stream" or "options" field in a non-streamed request would
    // fail here.
    EXPECT_EQ(json::parse(requests[1].body), json({{"model", "second"}, {"messages", sentMessages}}));
    EXPECT_EQ(json::parse(requests[3].body)["model"], "second");
    EXPECT_EQ(requests[4].path, "/v1/chat/completions");
    EXPECT_EQ(json::parse(requests[4].body)["model"], "mistral-7b");

    // An empty list stops before the chat; so does a list of another shape.
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("auto")}});
    listing = 1;
    EXPECT_EQ(errorAs<AIError>(await(provider.complete(QString(), conversation)).error),
              AIError::providerUnavailable(tr("provider.readiness.localopenai_no_models")));
    // No setting changes between this call and the one before, yet the list is requested again: an
    // empty list is not remembered.
    listing = 2;
    // An entry without an id surfaces as the JSON layer's own error type, not as an AIError.
    EXPECT_TRUE(errorAs<JsonDecodeError>(drain(provider.completeStream(QString(), conversation)).error));
    requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[5].path, "/v1/models");
    EXPECT_EQ(requests[6].path, "/v1/models");
}

TEST_F(LocalProvidersTest, LocalServerAsksForTheModelListOnceUntilTheSettingsOrTheModelChange)
{
    // Counts the listings and also decides their content: the first one names "first", later ones
    // "second". The model in a chat request therefore shows which listing it came from.
    std::atomic<int> listed = 0;
    std::atomic<bool> refuseModel = false;
    server.get("/v1/models", [&](auto&, auto& response, int) {
        response.set_content(modelList({listed++ == 0 ? "first" : "second"}), "application/json");
    });
    server.post("/v1/chat/completions", [&](auto&, auto& response, int) {
        // exchange() resets the flag as it reads it, so exactly one chat is refused for each time
        // the test sets it.
        if (refuseModel.exchange(false)) {
            response.status = 404;
            response.set_content(R"({"error":{"message":"model 'first' not found"}})", "application/json");
            return;
        }
        response.set_content(wholeAnswer("ok"), "application/json");
    });
    server.start();
    pointAt(); // the model stays automatic
    LocalOpenAIProvider provider(AIProviderKind::localopenai, &settings);
    // Collects the model of each chat request so far, in order, including a refused one, since the
    // server records requests whatever it answers.
    const auto chatModels = [&] {
        std::vector<std::string> models;
        for (const auto& request : server.requests())
            if (request.path == "/v1/chat/completions")
                models.push_back(json::parse(request.body)["model"].get<std::string>());
        return models;
    };

    // Many requests, whole or streamed and through providers made for each call, share one list.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(await(provider.complete(QString(), conversation)).value, QStringLiteral("ok"));
    // A separate, temporary provider must reuse the list too, so the list cannot be kept inside
    // one provider object. The temporary lives until the end of this statement, which covers the
    // draining.
    EXPECT_FALSE(drain(LocalOpenAIProvider(AIProviderKind::localopenai, &settings).completeStream(QString(), conversation))
                     .error);
    EXPECT_EQ(listed, 1);
    // Six whole calls and one streamed call, all with the model of the single listing.
    EXPECT_EQ(chatModels(), std::vector<std::string>(7, "first"));

    // The server forgot the model: that request fails, the next one asks again.
    refuseModel = true;
    // The 404 reaches the caller and is not retried behind its back. What it does change is that
    // the remembered list is dropped, so the next call lists again and gets "second".
    EXPECT_EQ(errorAs<AIError>(await(provider.complete(QString(), conversation)).error)->statusCode(), 404);
    EXPECT_EQ(await(provider.complete(QString(), conversation)).value, QStringLiteral("ok"));
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(chatModels().back(), "second");

    // A change of the provider's settings asks again, even one that comes back to automatic.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"another address", [&] { settings.setLocalOpenAIBaseURL(address(QStringLiteral("/v1"))); }},
        {"a model and back", [&] {
             // No request is made between these two changes, so "x" is never sent. The list must
             // still be asked again, which means a change counts even when no call saw the
             // intermediate value.
             settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("x")}});
             settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("auto")}});
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // Two calls with one more listing show both halves of the rule: the first call after the
        // change asks again, and the second reuses that answer.
        const int before = listed;
        c.change();
        EXPECT_EQ(await(provider.complete(QString(), conversation)).value, QStringLiteral("ok"));
        EXPECT_EQ(await(provider.complete(QString(), conversation)).value, QStringLiteral("ok"));
        EXPECT_EQ(listed, before + 1);
    }
}

TEST_F(LocalProvidersTest, LocalServerEndsQuietlyWhenCancelledWhileListingModels)
{
    // The list is held back until the call has been cancelled.
    std::promise<void> release;
    // Shared so that the handler can wait on it for both list requests. The handler's wait is
    // bounded by testDeadline, so a stuck test cannot block the server forever.
    std::shared_future<void> released = release.get_future().share();
    // Runs when the test body is left, also through a failing ASSERT. Until then the list stays
    // unanswered, so the results below come from the cancellation and not from a late answer.
    const auto letGo = qScopeGuard([&] { release.set_value(); });
    server.get("/v1/models", [released](auto&, auto& response, int) {
        released.wait_for(testDeadline);
        response.set_content(modelList({"m"}), "application/json");
    });
    server.post("/v1/chat/completions", [](auto&, auto& response, int) { response.set_content(wholeAnswer("ok"), "application/json"); });
    server.start();
    pointAt(); // the model stays automatic
    LocalOpenAIProvider provider(AIProviderKind::localopenai, &settings);

    CancellationSource streamed;
    AITextStream stream = provider.completeStream(QString(), conversation, streamed.token());
    // Cancelling before the request has arrived would test a different path; waiting for it makes
    // sure that the call is in the middle of listing.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 1; }));
    streamed.cancel();
    const StreamResult result = drain(stream);
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(result.chunks.isEmpty());
    EXPECT_FALSE(result.error) << "a cancelled stream ends without an error";

    CancellationSource completed;
    QCoro::Task<QString> whole = provider.complete(QString(), conversation, completed.token());
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 2; }));
    completed.cancel();
    const auto outcome = await(std::move(whole));
    // Unlike the stream, a whole answer has no quiet way to end: the caller awaits a string, so
    // cancellation arrives as a CancelledError.
    EXPECT_TRUE(errorAs<CancelledError>(outcome.error));

    const auto requests = server.requests();
    // Two list requests and no chat: neither call went on after its cancellation, and the second
    // had to ask for itself because the first left no list behind.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[1].path, "/v1/models");
}

TEST_F(LocalProvidersTest, LocalServerGetsABearerKeyOnlyWhenOneIsStored)
{
    server.get("/v1/models", [](auto&, auto& response, int) { response.set_content(modelList({"m"}), "application/json"); });
    server.post("/v1/chat/completions", [](auto&, auto& response, int) { response.set_content(wholeAnswer("ok"), "application/json"); });
    server.start();
    pointAt();
    LocalOpenAIProvider provider(AIProviderKind::localopenai, &settings);

    // The order of the rows matters, because listsModels compares with the key sent in the row
    // before. Blanks send no header, just like the first row, so the list is reused. The trimmed
    // key is new, and the failing keyring goes back to no header, so both ask again.
    const struct {
        const char* name;
        std::optional<QByteArray> stored;
        bool keyringFails;
        std::string header; // empty: no header
        bool listsModels;   // the list is asked again only when the key sent changes
    } cases[] = {
        {"none stored", std::nullopt, false, "", true},
        {"blanks", QByteArray(" \n\t "), false, "", false},
        {"trimmed", QByteArray("  sk-local-1 \n"), false, "Bearer sk-local-1", true},
        {"keyring failing", QByteArray("sk-local-2"), true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps the previous row's key and its simulated failure from
        // leaking into this one.
        keys = std::make_shared<InMemorySecretStore>();
        SecretStore::setShared(keys);
        if (c.stored)
            storeLocalKey(*c.stored);
        // Set after the key is stored, so there is a key that cannot be read. The request is then
        // expected to go out without a header instead of failing.
        if (c.keyringFails)
            keys->failWith(InMemorySecretStore::Operation::read, secretAuthFailed);
        // The server's record grows over all rows, so each row checks only the requests added
        // after this point.
        const std::size_t before = server.requestCount();
        ASSERT_EQ(await(provider.complete(QString(), conversation)).value, QStringLiteral("ok"));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + (c.listsModels ? 2 : 1)); // the model list, then the chat
        // Covers the model list as well as the chat, since both must carry the same key.
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].hasHeader("Authorization"), !c.header.empty());
            EXPECT_EQ(requests[i].header("Authorization"), c.header);
        }
    }
    // The helper trims by itself, so a caller may pass the key as it was stored.
    EXPECT_EQ(LocalOpenAIProvider::authorizationHeaders(QStringLiteral(" k ")),
              (HTTPHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer k")}}));
}

TEST_F(LocalProvidersTest, LocalServerAnswersWholeOrStreamed)
{
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("m")}});
    // In the first row the malformed event and the one with empty choices produce no chunk, while
    // an empty delta does produce an empty one. In the second row "Half" is still delivered, but
    // nothing after the error payload is.
    const struct {
        const char* name;
        std::vector<std::string> parts;
        QStringList chunks;
        bool fails;
    } streams[] = {
        {"deltas around a malformed event",
         {deltaEvent("Dear"), "data: not json\n\n", sseEvent({{"choices", json::array()}}), deltaEvent(""), deltaEvent(" Ana"),
          "data: [DONE]\n\n"},
         {"Dear", "", " Ana"}, false},
        // A failure inside a successful stream is no shorter answer.
        {"an error payload ends it with an error",
         {deltaEvent("Half"), sseEvent({{"error", {{"message", "out of memory"}}}}), deltaEvent(" never")}, {"Half"}, true},
    };
    // Index of the stream to serve. It also switches the whole answer: real text while it is 0, an
    // empty choices array afterwards.
    std::atomic<int> which = 0;
    server.post("/v1/chat/completions", [&](const httplib::Request& request, auto& response, int) {
        // Whole requests leave the "stream" field out, hence the default of false.
        if (json::parse(request.body).value("stream", false))
            streamParts(response, streams[which.load()].parts);
        else
            response.set_content(which == 0 ? wholeAnswer("whole") : R"({"choices":[]})", "application/json");
    });
    server.start();
    pointAt();
    LocalOpenAIProvider provider(AIProviderKind::localopenai, &settings);

    EXPECT_EQ(await(provider.complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("whole"));
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        const StreamResult result = drain(provider.completeStream(QStringLiteral("Be brief."), conversation));
        EXPECT_EQ(result.chunks, s.chunks);
        if (s.fails) {
            const auto error = errorAs<AIError>(result.error);
            ASSERT_TRUE(error);
            // The error inside the stream came with a successful status, so it is reported as an
            // unavailable provider that carries the server's own message, not as an HTTP error.
            EXPECT_EQ(error->kind(), AIError::Kind::providerUnavailable);
            EXPECT_TRUE(error->text().contains(QStringLiteral("out of memory")));
        } else {
            EXPECT_FALSE(result.error);
        }
        // Ends at 2, one past the last stream. That is fine because the remaining call is a whole
        // one, which gets the empty choices and must fail to decode.
        ++which;
    }
    EXPECT_EQ(errorAs<AIError>(await(provider.complete(QString(), conversation)).error), AIError::decode());

    const auto requests = server.requests();
    // One whole call, two streamed ones and one more whole call. The fixed model keeps list
    // requests out of the count.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(json::parse(requests[0].body), json({{"model", "m"}, {"messages", sentMessages}}));
    EXPECT_EQ(json::parse(requests[1].body), json({{"model", "m"}, {"messages", sentMessages}, {"stream", true}}));
    EXPECT_EQ(requests[1].header("Accept"), "text/event-stream");
}

// ---------------------------------------------------------------------------------------
// No proxy, ever

TEST_F(LocalProvidersTest, LocalServersAreNeverReachedThroughAProxy)
{
    // A "proxy" that answers everything itself.
    RawLoopbackServer proxy("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                            "Connection: close\r\n\r\n{}");
    server.get("/api/tags", [](auto&, auto& response, int) {
        response.set_content(R"({"models":[{"name":"llama3.1:latest"}]})", "application/json");
    });
    server.post("/api/chat", [](auto&, auto& response, int) { response.set_content(ollamaAnswer("direct"), "application/json"); });
    server.post("/v1/chat/completions", [](auto&, auto& response, int) { response.set_content(wholeAnswer("direct"), "application/json"); });
    server.start();
    pointAt();
    // With a named model the local provider makes a single chat request, which the final count of
    // three relies on.
    settings.setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("m")}});

    const QByteArray proxyURL = proxy.url(QString()).toString().toUtf8();
    qputenv("http_proxy", proxyURL);
    qputenv("HTTP_PROXY", proxyURL);
    // A no_proxy entry could exempt the loopback address, and the test would then pass without the
    // providers having done anything to avoid the proxy.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The environment and the Qt setting are process-wide. The guard undoes them even when an
    // ASSERT leaves early, so later tests do not try a proxy that no longer exists.
    const auto restore = qScopeGuard([] {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    });

    // The environment is in force: a request to another host goes through the proxy.
    EXPECT_EQ(await(HTTP::getJSON(QUrl(QStringLiteral("http://models.example.invalid/v1/models")), {},
                                  /*loopbackOnly=*/false))
                  .value,
              QByteArray("{}"));
    // The .invalid domain is reserved and does not resolve, so the "{}" above can only have come
    // from the proxy. This is an ASSERT because the checks below mean nothing unless the proxy is
    // really in use.
    ASSERT_EQ(proxy.requestCount(), 1);

    EXPECT_EQ(await(OllamaProvider(AIProviderKind::ollama, &settings).complete(QString(), conversation)).value,
              QStringLiteral("direct"));
    EXPECT_EQ(await(LocalOpenAIProvider(AIProviderKind::localopenai, &settings).complete(QString(), conversation)).value,
              QStringLiteral("direct"));
    // The probe asks for "llama3.1" while the server lists "llama3.1:latest", and that must count
    // as the same model.
    EXPECT_EQ(await(ProviderReadinessProbe::ollama(server.url(QString()).toString(), QStringLiteral("llama3.1"))).value,
              ProviderReadinessState::ready());
    // Still only the control request. The server's three are the two chats and the probe's tag
    // list.
    EXPECT_EQ(proxy.requestCount(), 1);
    EXPECT_EQ(server.requestCount(), 3u);
}

// ---------------------------------------------------------------------------------------
// A real Ollama server, when one happens to run here

TEST(LiveOllamaTest, CompletesAShortPrompt)
{
    // This test has no fixture, so it sets up the translations, the store and the settings itself.
    installTranslations();
    const auto tags = await(HTTP::getJSON(QUrl(QStringLiteral("http://127.0.0.1:11434/api/tags")), {}, true));
    // A missing server or an empty model list skips the test instead of failing it, because
    // neither says anything about the provider.
    if (!tags.value)
        GTEST_SKIP() << "no Ollama server on 127.0.0.1:11434";
    const json models = json::parse(tags.value->toStdString(), nullptr, false).value("models", json::array());
    if (models.empty() || !models[0].contains("name"))
        GTEST_SKIP() << "the Ollama server has no model";

    // The provider keeps a pointer to settings, which is built on defaults; this order of
    // declaration destroys them in the reverse order, the provider first.
    DefaultsStore defaults;
    AppSettings settings(defaults);
    // Uses the first model installed, since the default one may not be there. The address is left
    // at its default.
    settings.setModelOverrides({{AIProviderKind::ollama, QString::fromStdString(models[0]["name"].get<std::string>())}});
    OllamaProvider provider(AIProviderKind::ollama, &settings);
    const auto answer = await(provider.complete(QStringLiteral("Answer with one word."),
                                                {{AIMessage::Role::user, QStringLiteral("Say hello.")}}));
    // Must hold before the value is read below: a call that ran out of time has no answer to look
    // at.
    ASSERT_TRUE(answer.finished) << "no answer in time";
    ASSERT_FALSE(answer.error);
    // A real model's wording cannot be predicted, so it is enough that the answer is not blank.
    EXPECT_FALSE(answer.value->trimmed().isEmpty());
}
