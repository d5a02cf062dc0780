/*
 * Holds one table row per provider and answers every question about a provider's texts from it.
 * Lookups by kind index the table directly, while lookups by text search it. The JSON functions
 * build on both, so stored files contain raw values and not enumerator numbers.
 */
#include "settings/AIProviderKind.h"

#include "foundation/Json.h"

namespace quorvane {

namespace {

struct KindInfo {
    AIProviderKind kind;
    const char* rawValue;
    const char* displayName;
    const char* defaultModel;
};

// Rows must follow the declaration order of AIProviderKind, because info() uses the enumerator's
// value as the index: groq has value 3 and takes the fourth row.
constexpr std::array<KindInfo, 9> kinds = {{
    {AIProviderKind::apple, "apple", "Apple Intelligence", "system"},
    {AIProviderKind::ollama, "ollama", "Local (Ollama)", "llama3.1"},
    {AIProviderKind::localopenai, "localopenai", "Local (OpenAI-compatible)", "auto"},
    {AIProviderKind::groq, "groq", "Groq", "openai/gpt-oss-120b"},
    {AIProviderKind::claude, "claude", "Claude", "claude-opus-4-8"},
    {AIProviderKind::openai, "openai", "ChatGPT", "gpt-5.4"},
    {AIProviderKind::gemini, "gemini", "Gemini", "gemini-3.8-flash"},
    {AIProviderKind::grok, "grok", "Grok", "grok-4.3"},
    {AIProviderKind::deepseek, "deepseek", "DeepSeek", "deepseek-flash"},
}};

const KindInfo& info(AIProviderKind kind)
{
    return kinds[static_cast<std::size_t>(kind)];
}

} // namespace

QString rawValue(AIProviderKind kind)
{
    return QString::fromLatin1(info(kind).rawValue);
}

std::optional<AIProviderKind> aiProviderKindFromRawValue(const QString& text)
{
    for (const KindInfo& k : kinds) {
        if (text == QLatin1String(k.rawValue))
            return k.kind;
    }
    return std::nullopt;
}

QString displayName(AIProviderKind kind)
{
    return QString::fromLatin1(info(kind).displayName);
}

QString defaultModel(AIProviderKind kind)
{
    return QString::fromLatin1(info(kind).defaultModel);
}

QString keychainKey(AIProviderKind kind)
{
    // Changing a raw value would also change the account under which the key is looked up; groq
    // gives "ai.groq.apiKey".
    return QStringLiteral("ai.") + rawValue(kind) + QStringLiteral(".apiKey");
}

bool isCloudProvider(AIProviderKind kind)
{
    return static_cast<int>(kind) >= static_cast<int>(AIProviderKind::groq);
}

namespace aiprovider {

void to_json(nlohmann::json& j, AIProviderKind kind)
{
    j = info(kind).rawValue;
}

void from_json(const nlohmann::json& j, AIProviderKind& kind)
{
    // Tested first because get_ref() on a non-string throws the JSON library's own exception, not
    // JsonDecodeError.
    if (!j.is_string())
        throw JsonDecodeError(json_detail::typeMismatch("a provider name (string)", j.type_name()));
    const auto parsed = aiProviderKindFromRawValue(QString::fromStdString(j.get_ref<const std::string&>()));
    if (!parsed)
        throw JsonDecodeError("unknown provider \"" + j.get_ref<const std::string&>() + "\"");
    kind = *parsed;
}

} // namespace aiprovider

} // namespace quorvane
