#include "foundation/Json.h"
#include "providers/AIError.h"
#include "providers/OpenAIStyleProviders.h"

#include <gtest/gtest.h>

using namespace quorvane;
using Kind = ChatStreamEvent::Kind;

TEST(ChatStreamEvents, OnlyTheFirstChoicesDeltaTextCounts)
{
    const struct {
        const char* payload;
        Kind kind;
        const char* text;
    } cases[] = {
        {R"({"choices":[{"index":0,"delta":{"content":"Hi"},"finish_reason":null}]})", Kind::content, "Hi"},
        {R"({"choices":[{"delta":{"content":""}}]})", Kind::content, ""},
        {R"({"choices":[{"delta":{"content":"\u00e9\ud83d\ude00\n"}}]})", Kind::content, "\u00e9\U0001F600\n"},
        {R"({"choices":[{"delta":{"role":"assistant"}}]})", Kind::skip, ""},
        {R"({"choices":[{"delta":{"content":null}}]})", Kind::skip, ""},
        {R"({"choices":[{"delta":{"content":["Hi"]}}]})", Kind::skip, ""},
        {R"({"choices":[]})", Kind::skip, ""},
        {R"({"choices":{"delta":{"content":"Hi"}}})", Kind::skip, ""},
        {R"({"choices":[{"delta":{"content":"Hi"}},"second"]})", Kind::skip, ""},  // not all objects
        {R"({"choices":[{"delta":{}},{"delta":{"content":"Hi"}}]})", Kind::skip, ""}, // only the first is read
        {R"({"choices":[{"message":{"content":"Hi"}}]})", Kind::skip, ""},
        {R"([{"choices":[]}])", Kind::skip, ""},
        {R"({"choices":[{"delta":{"content":"Hi"}}]} extra)", Kind::skip, ""},
        {"not json", Kind::skip, ""},
        {"", Kind::skip, ""},
        // The last of duplicate members counts, as in the parsed document.
        {R"({"choices":[{"delta":{"content":"a"}}],"choices":[]})", Kind::skip, ""},
        {R"({"choices":[],"choices":[{"delta":{"content":"b"}}]})", Kind::content, "b"},
        {R"({"choices":[{"delta":{"content":"c","content":7}}]})", Kind::skip, ""},
        {R"({"choices":[{"delta":{"content":"c"},"delta":{"content":"d"}}]})", Kind::content, "d"},
        // Failures reported inside the stream.
        {R"({"error":{"message":"Rate limit reached","type":"requests"}})", Kind::error, "Rate limit reached"},
        {R"({"error":"overloaded"})", Kind::error, "overloaded"},
        {R"({"error":{"code":500}})", Kind::error, R"({"code":500})"},
        {R"({"error":null,"choices":[{"delta":{"content":"fine"}}]})", Kind::content, "fine"},
        {R"({"choices":[{"delta":{"content":"x"}}],"error":{"message":"late"}})", Kind::error, "late"},
        {R"({"choices":[{"delta":{"content":"x","error":"nested errors are not failures"}}]})", Kind::content, "x"},
        // Bytes that are not UTF-8 read as their text would: each bad sequence one U+FFFD.
        {"{\"choices\":[{\"delta\":{\"content\":\"caf\xE9!\"}}]}", Kind::content, "caf\uFFFD!"},
        {"{\"error\":\"bad \xFF\xFE byte\"}", Kind::error, "bad \uFFFD\uFFFD byte"},
        {"\xFF{}", Kind::skip, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const ChatStreamEvent event = parseChatStreamEvent(QByteArrayView(c.payload));
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.text, QString::fromUtf8(c.text));
    }
}

TEST(ChatCompletionAnswers, ReadTheFirstMessageOrFail)
{
    EXPECT_EQ(parseChatCompletionAnswer(R"({"choices":[{"message":{"content":" x "}}],"usage":{}})"), QStringLiteral(" x "));
    for (const char* wrong : {R"({"choices":[]})", R"({"choices":[{"message":{"content":null}}]})",
                              R"({"choices":[{"delta":{"content":"x"}}]})", R"({"choices":[{"message":{"content":"x"}},1]})",
                              R"("text")"}) {
        try {
            parseChatCompletionAnswer(wrong);
            ADD_FAILURE() << wrong;
        } catch (const AIError& e) {
            EXPECT_EQ(e.kind(), AIError::Kind::decode) << wrong;
        }
    }
    EXPECT_THROW(parseChatCompletionAnswer("<html>"), JsonDecodeError);
}
