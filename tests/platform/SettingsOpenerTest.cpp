#include "platform/settingsopener/SettingsOpener.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(SettingsOpener, PrivacyLinksOfBothFormsNameTheMailHostsPanes)
{
    const struct {
        const char* link;
        std::optional<QString> pane;
    } cases[] = {
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Automation", QStringLiteral("automation")},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation", QStringLiteral("automation")},
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility", QStringLiteral("accessibility")},
        // No pane of the mail host for these, nor for other links.
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Microphone", std::nullopt},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition", std::nullopt},
        {"https://example.com/?Privacy_Automation", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsOpener::mailHostPane(QUrl(QString::fromLatin1(c.link))), c.pane) << c.link;
}
