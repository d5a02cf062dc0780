#pragma once

// The language-model providers the application can use. A kind is stored, compared and
// keyed by its raw value; the declaration order matters: the first three kinds run on this
// machine, every kind from groq on is a cloud service.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace quorvane {

namespace aiprovider {
Q_NAMESPACE

enum class AIProviderKind {
    apple,
    ollama,
    localopenai,
    groq,
    claude,
    openai,
    gemini,
    grok,
    deepseek,
};
Q_ENUM_NS(AIProviderKind)

// JSON form: the raw value. Decoding any other text throws JsonDecodeError. (Declared beside
// the enumeration so that the JSON library finds them.)
void to_json(nlohmann::json& j, AIProviderKind kind);
void from_json(const nlohmann::json& j, AIProviderKind& kind);

} // namespace aiprovider

using aiprovider::AIProviderKind;

// Every kind, in declaration order.
inline constexpr std::array<AIProviderKind, 9> allAIProviderKinds = {
    AIProviderKind::apple,  AIProviderKind::ollama, AIProviderKind::localopenai,
    AIProviderKind::groq,   AIProviderKind::claude, AIProviderKind::openai,
    AIProviderKind::gemini, AIProviderKind::grok,   AIProviderKind::deepseek,
};

// "apple", "ollama", ... (the case name).
QString rawValue(AIProviderKind kind);
// The kind whose raw value equals the text exactly (case-sensitive), else nothing.
std::optional<AIProviderKind> aiProviderKindFromRawValue(const QString& text);

// The fixed, untranslated name shown for a kind ("Local (Ollama)", "ChatGPT", ...).
QString displayName(AIProviderKind kind);
// The model used when the user has chosen none.
QString defaultModel(AIProviderKind kind);
// The keyring account of the kind's API key: "ai." + raw value + ".apiKey".
QString keychainKey(AIProviderKind kind);
// True for the kinds from groq on (requests leave the machine).
bool isCloudProvider(AIProviderKind kind);

} // namespace quorvane

