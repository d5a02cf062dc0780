/*
 * Checks the fixed data of the provider kinds and the replacement of retired model names. Each
 * test walks a table of literal rows and compares it with the enum's helper functions, its JSON
 * form and AppSettings::migratingRetiredModelOverrides. The expected values are written out by
 * hand instead of being derived from the code under test, so a change there shows up as a
 * mismatch. The tests share no state and open no settings store.
 */
#include "settings/AIProviderKind.h"
#include "settings/AppSettings.h"

#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

using K = AIProviderKind;

struct KindRow {
    K kind;
    const char* raw;
    const char* displayName;
    const char* defaultModel;
    const char* keychainKey;
    bool cloud;
};

// The raw values, names, default models and keyring accounts are stored and shared with
// other programs' data: they must stay exactly these, in this order.
TEST(AIProviderKind, KindsInDeclarationOrderWithTheirFixedValues)
{
    const std::vector<KindRow> rows = {
        {K::apple, "apple", "Apple Intelligence", "system", "ai.apple.apiKey", false},
        {K::ollama, "ollama", "Local (Ollama)", "llama3.1", "ai.ollama.apiKey", false},
        {K::localopenai, "localopenai", "Local (OpenAI-compatible)", "auto", "ai.localopenai.apiKey", false},
        {K::groq, "groq", "Groq", "openai/gpt-oss-120b", "ai.groq.apiKey", true},
        {K::claude, "claude", "Claude", "claude-opus-4-8", "ai.claude.apiKey", true},
        {K::openai, "openai", "ChatGPT", "gpt-5.4", "ai.openai.apiKey", true},
        {K::gemini, "gemini", "Gemini", "gemini-3.8-flash", "ai.gemini.apiKey", true},
        {K::grok, "grok", "Grok", "grok-4.3", "ai.grok.apiKey", true},
        {K::deepseek, "deepseek", "DeepSeek", "deepseek-flash", "ai.deepseek.apiKey", true},
    };
    // Must stop the test on a mismatch, because the loop indexes allAIProviderKinds by row number.
    // It also fails when a kind is added without a row here.
    ASSERT_EQ(rows.size(), allAIProviderKinds.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const KindRow& row = rows[i];
        EXPECT_EQ(allAIProviderKinds[i], row.kind) << row.raw;
        EXPECT_EQ(rawValue(row.kind), QLatin1String(row.raw));
        EXPECT_EQ(aiProviderKindFromRawValue(QLatin1String(row.raw)), row.kind);
        EXPECT_EQ(displayName(row.kind), QLatin1String(row.displayName));
        EXPECT_EQ(defaultModel(row.kind), QLatin1String(row.defaultModel));
        EXPECT_EQ(keychainKey(row.kind), QLatin1String(row.keychainKey));
        EXPECT_EQ(isCloudProvider(row.kind), row.cloud) << row.raw;
        // The JSON form is the raw value in quotes, so encoding K::groq gives "groq" with its
        // quotes. Starting from a QByteArray makes + append text; two plain C strings could not be
        // added.
        EXPECT_EQ(encodeJson(nlohmann::json(row.kind)), QByteArray("\"") + row.raw + "\"");
        EXPECT_EQ(decodeJson<K>(QByteArray("\"") + row.raw + "\""), row.kind);
    }
}

TEST(AIProviderKind, OnlyTheExactRawValueNamesAKind)
{
    // Nothing is trimmed or case-folded: "claude " and "Claude" both fail although "claude" is a
    // kind. The lookup answers with no value, while the JSON decoder throws.
    for (const char* text : {"Claude", "CLAUDE", "claude ", " claude", "", "local-openai", "mistral"}) {
        EXPECT_FALSE(aiProviderKindFromRawValue(QString::fromLatin1(text))) << '"' << text << '"';
        EXPECT_THROW(decodeJson<K>(QByteArray("\"") + text + "\""), JsonDecodeError) << text;
    }
    // Position 3 in the table, counted from zero, is groq, yet the JSON number 3 is rejected: a
    // kind is read from text, not from its place in the enum.
    EXPECT_THROW(decodeJson<K>("3"), JsonDecodeError);
}

// The whole resulting map is compared, so an entry lost or added by the migration fails just as a
// wrong model does.
struct MigrationRow {
    const char* name;
    ModelOverrides input;
    ModelOverrides expected;
};

TEST(AIProviderKind, RetiredModelsAreReplacedUnderTheirOwnProviderOnly)
{
    // A replacement depends on provider and model together: "grok-2-latest" becomes "grok-4.3"
    // under grok but stays as it is under openai. Entries that match nothing pass through
    // unchanged.
    const std::vector<MigrationRow> rows = {
        {"mixed map",
         {{K::gemini, "gemini-1.5-flash"}, {K::groq, "openai/gpt-oss-120b"}, {K::claude, "claude-opus-4-8"}},
         {{K::gemini, "gemini-2.5-flash"}, {K::groq, "openai/gpt-oss-120b"}, {K::claude, "claude-opus-4-8"}}},
        {"groq", {{K::groq, "llama-3.3-70b-versatile"}}, {{K::groq, "openai/gpt-oss-120b"}}},
        {"grok", {{K::grok, "grok-2-latest"}}, {{K::grok, "grok-4.3"}}},
        {"openai", {{K::openai, "gpt-4o"}}, {{K::openai, "gpt-5.4"}}},
        {"gemini 1.5 pro", {{K::gemini, "gemini-1.5-pro"}}, {{K::gemini, "gemini-2.5-pro"}}},
        {"gemini 1.0 pro", {{K::gemini, "gemini-1.0-pro"}}, {{K::gemini, "gemini-2.5-pro"}}},
        {"gemini pro", {{K::gemini, "gemini-pro"}}, {{K::gemini, "gemini-2.5-pro"}}},
        {"deepseek v4", {{K::deepseek, "deepseek-v4-flash"}}, {{K::deepseek, "deepseek-flash"}}},
        {"deepseek chat", {{K::deepseek, "deepseek-chat"}}, {{K::deepseek, "deepseek-flash"}}},
        {"deepseek reasoner", {{K::deepseek, "deepseek-reasoner"}}, {{K::deepseek, "deepseek-flash"}}},
        {"retired name under another provider", {{K::openai, "grok-2-latest"}}, {{K::openai, "grok-2-latest"}}},
        {"replacements are not looked up again", {{K::gemini, "gemini-2.5-pro"}}, {{K::gemini, "gemini-2.5-pro"}}},
        {"exact match only", {{K::openai, "GPT-4o"}, {K::groq, " llama-3.3-70b-versatile"}},
         {{K::openai, "GPT-4o"}, {K::groq, " llama-3.3-70b-versatile"}}},
        {"empty map", {}, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AppSettings::migratingRetiredModelOverrides(row.input), row.expected) << row.name;
}

} // namespace
