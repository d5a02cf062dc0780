// The key preview must identify a stored key without giving it away, and the prefix warning
// must follow the field as typed.

#include "settingsui/providers/KeyPresentation.h"

#include "foundation/Localization.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const QChar bullet(0x2022);

struct PreviewCase {
    const char* name;
    AIProviderKind kind;
    QString key;
    std::optional<QString> preview;
    bool warns;
};

QString bullets(int n)
{
    return QString(n, bullet);
}

TEST(KeyPresentation, PreviewAndWarningTable)
{
    installTranslations();
    const QString groq56 = QStringLiteral("gsk_") + QString(48, QLatin1Char('q')) + QStringLiteral("WXYZ");
    ASSERT_EQ(groq56.size(), 56);
    const QString twenty = QStringLiteral("sk-ant-abcdefghi1234");
    ASSERT_EQ(twenty.size(), 20);
    const PreviewCase cases[] = {
        {"empty", AIProviderKind::openai, QString(), std::nullopt, false},
        {"blanks only", AIProviderKind::openai, QStringLiteral(" \t\n "), std::nullopt, false},
        {"12 characters", AIProviderKind::openai, QStringLiteral("sk-123456789"), bullets(12), false},
        {"13 characters", AIProviderKind::openai, QStringLiteral("sk-1234567890"), bullets(13), false},
        {"19 characters", AIProviderKind::groq, QStringLiteral("gsk_123456789012345"), bullets(19), false},
        {"20 characters", AIProviderKind::claude, twenty, QStringLiteral("sk-ant-\u20261234  (20 chars)"), false},
        {"56-character groq key", AIProviderKind::groq, groq56, QStringLiteral("gsk_\u2026WXYZ  (56 chars)"), false},
        {"blanks around are not counted", AIProviderKind::groq, QStringLiteral("  ") + groq56 + QStringLiteral("\n"),
         QStringLiteral("gsk_\u2026WXYZ  (56 chars)"), false},
        {"no prefix shown when the key lacks it", AIProviderKind::groq, QStringLiteral("abcdefghijklmnopqrstu"),
         QStringLiteral("\u2026rstu  (21 chars)"), true},
        {"prefix compared case-sensitively", AIProviderKind::gemini, QStringLiteral("aiza") + QString(20, QLatin1Char('x')),
         QStringLiteral("\u2026xxxx  (24 chars)"), true},
        {"short key with the wrong prefix", AIProviderKind::grok, QStringLiteral("XAI-1"), bullets(5), true},
        {"openai key in the deepseek card", AIProviderKind::deepseek, QStringLiteral("sk-proj-0123456789abcdef"),
         QStringLiteral("sk-\u2026cdef  (24 chars)"), false},
        {"deepseek key in the openai card", AIProviderKind::openai, QStringLiteral("sk-0123456789abcdef0123"),
         QStringLiteral("sk-\u20260123  (23 chars)"), false},
        {"local server key has no prefix", AIProviderKind::localopenai, QStringLiteral("local-secret-0123456789"),
         QStringLiteral("\u20266789  (23 chars)"), false},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> preview = maskedKeyPreview(c.kind, c.key);
        EXPECT_EQ(preview, c.preview);
        const std::optional<QString> warning = keyPrefixWarning(c.kind, c.key);
        EXPECT_EQ(warning.has_value(), c.warns);
        if (warning) {
            EXPECT_TRUE(warning->contains(expectedKeyPrefix(c.kind))) << warning->toStdString();
        }
        // Whatever the length, no run of 5 key characters beyond the public prefix and the
        // last four appears in the preview.
        const QString trimmed = c.key.trimmed();
        const QString afterPrefix = trimmed.mid(expectedKeyPrefix(c.kind).size());
        const QString secretMiddle = afterPrefix.left(std::max<qsizetype>(0, afterPrefix.size() - 4));
        for (qsizetype i = 0; preview && i + 5 <= secretMiddle.size(); ++i)
            EXPECT_FALSE(preview->contains(secretMiddle.mid(i, 5))) << "leaks " << secretMiddle.mid(i, 5).toStdString();
    }
}

TEST(KeyPresentation, ExpectedPrefixes)
{
    const std::pair<AIProviderKind, const char*> prefixes[] = {
        {AIProviderKind::apple, ""},       {AIProviderKind::ollama, ""},    {AIProviderKind::localopenai, ""},
        {AIProviderKind::groq, "gsk_"},    {AIProviderKind::claude, "sk-ant-"}, {AIProviderKind::openai, "sk-"},
        {AIProviderKind::gemini, "AIza"},  {AIProviderKind::grok, "xai-"},  {AIProviderKind::deepseek, "sk-"},
    };
    for (const auto& [kind, prefix] : prefixes)
        EXPECT_EQ(expectedKeyPrefix(kind), QString::fromLatin1(prefix)) << rawValue(kind).toStdString();
}

} // namespace
