/*
 * Checks the Gemini provider against a loopback server: how it builds the endpoint from a model
 * name, what it sends, and how it turns an answer into text. The fixture's settings supply the
 * model override and its key store the key; a provider reads both at call time, so tests change
 * them between calls on the same object. A call reads the key first, then validates the model
 * name, and only then sends. Answers pass through the joining of the first candidate's text parts,
 * and the stream delivers that joined text as one chunk.
 */
#include "ProviderFixture.h"

#include "foundation/Json.h"
#include "providers/GeminiProvider.h"

using namespace quorvane;
using namespace quorvane::testing;
using nlohmann::json;

namespace {

const std::string defaultPath = "/v1beta/models/gemini-3.8-flash:generateContent";

// nlohmann reads a brace list as an object when each element is a pair starting with a string, so
// this gives {"text": ...} and not an array.
json part(const json& text)
{
    return {{"text", text}};
}

// Wraps parts in a complete successful answer. The extra braces around the candidate make
// "candidates" an array with one object; with one pair fewer it would become an object itself.
std::string answerOf(const json& parts)
{
    return json({{"candidates", {{{"content", {{"role", "model"}, {"parts", parts}}}, {"finishReason", "STOP"}}}},
                 {"usageMetadata", {{"totalTokenCount", 9}}}})
        .dump();
}

// Covers each role: the system turn must be left out, the assistant turn is sent with the role
// "model", and the accented letter shows that text travels as UTF-8.
const AIConversation conversation{
    {AIMessage::Role::user, QStringLiteral("Hello")},
    {AIMessage::Role::system, QStringLiteral("never sent")},
    {AIMessage::Role::assistant, QStringLiteral("Hi! \u00e9")},
    {AIMessage::Role::user, QStringLiteral("More")},
};

class GeminiProviderTest : public ProviderTest {
protected:
    // The provider gets the address of the fixture's settings, so an override set after this call
    // still reaches it.
    GeminiProvider provider() { return GeminiProvider(server.url(QString()), &settings); }
};

} // namespace

TEST(GeminiEndpoint, AdmitsOnlyPlainModelNames)
{
    const QUrl vendor(QStringLiteral("https://generativelanguage.googleapis.com/v1beta/models/gemini-3.8-flash:generateContent"));
    EXPECT_EQ(GeminiProvider::endpoint(QStringLiteral("gemini-3.8-flash")), vendor);
    // Whitespace around the name is trimmed before the check, so it yields the same URL as the
    // clean name.
    EXPECT_EQ(GeminiProvider::endpoint(QStringLiteral("  gemini-3.8-flash \n")), vendor);
    // Case, digits, dots, hyphens and underscores are kept exactly as typed.
    EXPECT_EQ(GeminiProvider::endpoint(QStringLiteral("Gemini_2.5-PRO")).value().path(),
              QStringLiteral("/v1beta/models/Gemini_2.5-PRO:generateContent"));
    // Most of these would change the meaning of the URL: a slash adds a path segment, a colon
    // picks another method, and ? or # starts a query or fragment. The last one has its newline
    // inside the name, where trimming does not reach it, and the accented letter shows that only
    // ASCII letters pass.
    for (const char* refused : {"", " \n\t", "models/gemini-3.8-flash", "gemini 3", "gemini:streamGenerateContent",
                                "gemini?key=x", "gemini%2F", "g\u00e9mini", "gemini#x", "gemini\n-x"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(GeminiProvider::endpoint(QString::fromUtf8(refused)));
    }
}

TEST_F(GeminiProviderTest, SendsItsExactRequestWithTheKeyOnlyInAHeader)
{
    storeKey(AIProviderKind::gemini, "AIza-1");
    // Atomic because the handler runs on a server thread while the test reads the flag on its own.
    std::atomic<bool> hadQuery = false;
    server.post(defaultPath, [&](const httplib::Request& request, httplib::Response& response, int) {
        hadQuery = hadQuery || !request.params.empty();
        // A single part is wrapped with json::array, since a brace list holding one json value can
        // be taken as a copy of that value instead of an array of one.
        response.set_content(answerOf(json::array({part("Hi")})), "application/json");
    });
    // This route is reached only if the override " gemini-pro-x\n" is trimmed; otherwise the third
    // request would not get the empty answer.
    server.post("/v1beta/models/gemini-pro-x:generateContent", [](auto&, auto& response, int) {
        response.set_content(answerOf(json::array({part("")})), "application/json");
    });
    server.start();
    GeminiProvider gemini = provider();
    EXPECT_EQ(gemini.kind(), AIProviderKind::gemini);

    EXPECT_EQ(await(gemini.complete(QStringLiteral("Be brief."), conversation)).value, QStringLiteral("Hi"));
    // The stream is the whole answer as its one chunk.
    const StreamResult streamed = drain(gemini.completeStream(QStringLiteral("Be brief."), conversation));
    EXPECT_EQ(streamed.chunks, QStringList{"Hi"});
    EXPECT_FALSE(streamed.error);
    // An empty system text and conversation are sent as such; the model is read afresh and
    // trimmed; an empty answer is one empty chunk.
    settings.setModelOverrides({{AIProviderKind::gemini, QStringLiteral(" gemini-pro-x\n")}});
    const StreamResult empty = drain(gemini.completeStream(QString(), {}));
    EXPECT_EQ(empty.chunks, QStringList{""});
    EXPECT_FALSE(empty.error);

    // Three turns for a conversation of four: the system message is dropped, and the others keep
    // their order.
    const json contents = json::array({{{"role", "user"}, {"parts", json::array({part("Hello")})}},
                                       {{"role", "model"}, {"parts", json::array({part("Hi! \u00e9")})}},
                                       {{"role", "user"}, {"parts", json::array({part("More")})}}});
    const json body = {{"system_instruction", {{"parts", json::array({part("Be brief.")})}}},
                       {"contents", contents},
                       {"generationConfig", {{"temperature", 0.4}}}};
    const json bare = {{"system_instruction", {{"parts", json::array({part("")})}}},
                       {"contents", json::array()},
                       {"generationConfig", {{"temperature", 0.4}}}};
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Compared as parsed JSON, so the order of keys and the spacing do not matter. The plain call
    // and the stream must send the same body.
    EXPECT_EQ(json::parse(requests[0].body), body);
    EXPECT_EQ(json::parse(requests[1].body), body);
    EXPECT_EQ(json::parse(requests[2].body), bare);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("x-goog-api-key"), "AIza-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.hasHeader("Authorization"));
        // The path is searched for the key's prefix as well, so a key placed in the URL would be
        // noticed even outside the parsed parameters.
        EXPECT_EQ(request.path.find("AIza"), std::string::npos);
    }
    EXPECT_FALSE(hadQuery);
}

TEST_F(GeminiProviderTest, RefusesAModelNameBeforeSendingAnything)
{
    // The default model's route would answer with success, so a request that slipped through would
    // show up as an answer and in the request count.
    server.post(defaultPath, [](auto&, auto& response, int) { response.set_content(answerOf(json::array({part("x")})), "application/json"); });
    server.start();
    GeminiProvider gemini = provider();
    // The key is read first: without one that is the error, whatever the name.
    settings.setModelOverrides({{AIProviderKind::gemini, QStringLiteral("models/gemini-3.8-flash")}});
    EXPECT_EQ(errorAs<AIError>(await(gemini.complete(QString(), conversation)).error), AIError::missingKey());

    storeKey(AIProviderKind::gemini, "AIza-1");
    // A blank override is refused like a malformed one; it does not fall back to the default
    // model.
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("models/gemini-3.8-flash"),
                                QStringLiteral("gemini-3.8-flash:generateContent?alt=sse")}) {
        SCOPED_TRACE(name.toStdString());
        settings.setModelOverrides({{AIProviderKind::gemini, name}});
        EXPECT_EQ(errorAs<AIError>(await(gemini.complete(QString(), conversation)).error), AIError::decode());
        // The stream must fail with the same error and no chunk, unlike a cancellation, which it
        // would end quietly.
        const StreamResult streamed = drain(gemini.completeStream(QString(), conversation));
        EXPECT_TRUE(streamed.chunks.isEmpty());
        EXPECT_EQ(errorAs<AIError>(streamed.error), AIError::decode());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(GeminiProviderTest, JoinsThePartsOfTheFirstCandidate)
{
    storeKey(AIProviderKind::gemini, "AIza-1");
    // A part that carries data but no text. Between "Hello" and "world" it leaves no extra line
    // break.
    const json inline_ = {{"inlineData", {{"mimeType", "image/png"}, {"data", "AAAA"}}}};
    const std::string blocked = R"({"promptFeedback":{"blockReason":"SAFETY"}})";
    // The texts of the parts are joined with one line break between them, so "Hello", "" and
    // "world" give "Hello\n\nworld". An empty parts list is a valid empty answer, whereas a
    // missing candidate or missing content is a decode error. An HTTP error keeps its body
    // unparsed.
    const AnswerCase cases[] = {
        {"two parts", 200, answerOf({part("Hello"), part("world")}), QStringLiteral("Hello\nworld"), {}},
        {"a part without text adds nothing", 200, answerOf({part("Hello"), inline_, part("world")}), QStringLiteral("Hello\nworld"), {}},
        {"an empty text adds an empty line", 200, answerOf({part("Hello"), part(""), part("world")}), QStringLiteral("Hello\n\nworld"), {}},
        {"no parts", 200, answerOf(json::array()), QString(), {}},
        {"only the first candidate counts", 200,
         R"({"candidates":[{"content":{"parts":[{"text":"one"}]}},{"content":{"parts":[{"text":"two"}]}}]})",
         QStringLiteral("one"), {}},
        {"no candidates (blocked)", 200, blocked, {}, AIError::decode()},
        {"empty candidates", 200, R"({"candidates":[]})", {}, AIError::decode()},
        {"withheld content", 200, R"({"candidates":[{"finishReason":"SAFETY"}]})", {}, AIError::decode()},
        {"parts not objects", 200, answerOf(json::array({"Hello"})), {}, AIError::decode()},
        {"candidates not objects", 200, R"({"candidates":["Hello"]})", {}, AIError::decode()},
        {"not JSON", 200, "<html>", {}, {}},
        {"the error body travels whole", 400, R"({"error":{"code":400,"message":"API key not valid"}})", {},
         AIError::http(400, QStringLiteral(R"({"error":{"code":400,"message":"API key not valid"}})"))},
    };
    // A one-letter model is valid too and keeps the route below short.
    settings.setModelOverrides({{AIProviderKind::gemini, QStringLiteral("m")}});
    // Each call makes a fresh provider that is gone when the lambda returns, so the returned task
    // has to run without it.
    checkAnswerCases(server, "/v1beta/models/m:generateContent", cases,
                     [&] { return provider().complete(QStringLiteral("s"), conversation); });
}
