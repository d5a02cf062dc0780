#include "settings/SettingsTab.h"

#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

TEST(SettingsNotifications, TheObjectCarriesTheTabOrProviderAndCanBeObservedAlone)
{
    EXPECT_EQ(notifications::settingsFocusTab, QStringLiteral("settingsFocusTab"));
    EXPECT_EQ(notifications::aiPaneFocusProvider, QStringLiteral("aiPaneFocusProvider"));

    NotificationCenter center;
    std::vector<SettingsTab> anyTab;
    std::vector<SettingsTab> onlyPrivacy;
    std::vector<AIProviderKind> providers;
    auto all = center.addObserver(notifications::settingsFocusTab, nullptr, NotificationDelivery::PostingThread,
                                  [&](const Notification& n) {
                                      EXPECT_TRUE(n.userInfo.isEmpty());
                                      anyTab.push_back(settingsTabFromNotificationObject(n.object).value());
                                  });
    auto privacy = center.addObserver(notifications::settingsFocusTab, notificationObject(SettingsTab::privacy),
                                      NotificationDelivery::PostingThread,
                                      [&](const Notification& n) {
                                          onlyPrivacy.push_back(settingsTabFromNotificationObject(n.object).value());
                                      });
    auto provider = center.addObserver(notifications::aiPaneFocusProvider, nullptr, NotificationDelivery::PostingThread,
                                       [&](const Notification& n) {
                                           providers.push_back(aiProviderKindFromNotificationObject(n.object).value());
                                       });

    center.post(notifications::settingsFocusTab, notificationObject(SettingsTab::setup));
    center.post(notifications::settingsFocusTab, notificationObject(SettingsTab::privacy));
    center.post(notifications::aiPaneFocusProvider, notificationObject(AIProviderKind::deepseek));

    EXPECT_EQ(anyTab, (std::vector<SettingsTab>{SettingsTab::setup, SettingsTab::privacy}));
    EXPECT_EQ(onlyPrivacy, std::vector<SettingsTab>{SettingsTab::privacy});
    EXPECT_EQ(providers, std::vector<AIProviderKind>{AIProviderKind::deepseek});

    // An identity of the other kind, or any other pointer, stands for nothing.
    EXPECT_FALSE(settingsTabFromNotificationObject(notificationObject(AIProviderKind::apple)));
    EXPECT_FALSE(aiProviderKindFromNotificationObject(notificationObject(SettingsTab::providers)));
    int unrelated = 0;
    EXPECT_FALSE(settingsTabFromNotificationObject(&unrelated));
    EXPECT_FALSE(aiProviderKindFromNotificationObject(nullptr));
}

} // namespace
