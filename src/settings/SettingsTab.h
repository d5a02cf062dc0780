#pragma once

// The settings group to bring forward, and the two notifications that ask for one: the
// settings window listens for "settingsFocusTab", the providers group for
// "aiPaneFocusProvider". Both are posted on NotificationCenter::defaultCenter() without
// user information; the notification's object names the tab or the provider.

#include "settings/AIProviderKind.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quorvane {

namespace settingstab {
Q_NAMESPACE

enum class SettingsTab {
    providers, // the AI tab, providers group
    myStyle,   // the AI tab, my-style group
    privacy,   // the Privacy tab
    usage,     // the Privacy tab, usage group
    updates,   // the App tab, updates group
    account,   // the Account tab (its own tag; nothing posts it)
    setup,     // the App tab, setup group
};
Q_ENUM_NS(SettingsTab)

} // namespace settingstab

using settingstab::SettingsTab;

namespace notifications {
inline const QString settingsFocusTab = QStringLiteral("settingsFocusTab");
inline const QString aiPaneFocusProvider = QStringLiteral("aiPaneFocusProvider");
} // namespace notifications

// A notification's object is an identity compared by address: each tab and each provider
// has one fixed identity, so observers can also listen for one value only.
const void* notificationObject(SettingsTab tab);
const void* notificationObject(AIProviderKind provider);
// The value an identity stands for; nothing for any other object.
std::optional<SettingsTab> settingsTabFromNotificationObject(const void* object);
std::optional<AIProviderKind> aiProviderKindFromNotificationObject(const void* object);

} // namespace quorvane
