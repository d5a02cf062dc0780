#include "settingsui/providers/KeyPresentation.h"

#include "foundation/Localization.h"

namespace quorvane {

namespace {
constexpr qsizetype shortestPartlyShownKey = 20;
constexpr qsizetype shownTail = 4;
} // namespace

QString expectedKeyPrefix(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::groq:
        return QStringLiteral("gsk_");
    case AIProviderKind::claude:
        return QStringLiteral("sk-ant-");
    case AIProviderKind::openai:
    case AIProviderKind::deepseek:
        return QStringLiteral("sk-");
    case AIProviderKind::gemini:
        return QStringLiteral("AIza");
    case AIProviderKind::grok:
        return QStringLiteral("xai-");
    case AIProviderKind::apple:
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai:
        break;
    }
    return {};
}

std::optional<QString> maskedKeyPreview(AIProviderKind kind, const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype length = trimmed.size();
    if (length < shortestPartlyShownKey)
        return QString(length, QChar(0x2022));
    const QString prefix = expectedKeyPrefix(kind);
    const QString shownPrefix = !prefix.isEmpty() && trimmed.startsWith(prefix) ? prefix : QString();
    return shownPrefix + QChar(0x2026) + trimmed.right(shownTail) + QStringLiteral("  (") + QString::number(length)
        + QStringLiteral(" chars)");
}

std::optional<QString> keyPrefixWarning(AIProviderKind kind, const QString& key)
{
    const QString trimmed = key.trimmed();
    const QString prefix = expectedKeyPrefix(kind);
    if (trimmed.isEmpty() || trimmed.startsWith(prefix))
        return std::nullopt;
    return trFormat("providers.expected_prefix", prefix);
}

} // namespace quorvane
