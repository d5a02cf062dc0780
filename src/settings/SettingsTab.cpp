/*
 * Turns a tab or a provider into the address of its element in a fixed array, and back again by
 * comparing addresses.
 */
#include "settings/SettingsTab.h"

#include <array>

namespace quorvane {

namespace {

// Must list the tabs in enumerator order: notificationObject() uses the enumerator's value as the
// index.
constexpr std::array<SettingsTab, 7> tabs = {SettingsTab::providers, SettingsTab::myStyle, SettingsTab::privacy,
                                             SettingsTab::usage,     SettingsTab::updates, SettingsTab::account,
                                             SettingsTab::setup};

template <typename Value, std::size_t N>
std::optional<Value> lookup(const std::array<Value, N>& values, const void* object)
{
    // Compares addresses without reading through the pointer, so a foreign or null object simply
    // finds no match.
    for (const Value& value : values) {
        if (object == &value)
            return value;
    }
    return std::nullopt;
}

} // namespace

const void* notificationObject(SettingsTab tab)
{
    return &tabs[static_cast<std::size_t>(tab)];
}

const void* notificationObject(AIProviderKind provider)
{
    return &allAIProviderKinds[static_cast<std::size_t>(provider)];
}

std::optional<SettingsTab> settingsTabFromNotificationObject(const void* object)
{
    return lookup(tabs, object);
}

std::optional<AIProviderKind> aiProviderKindFromNotificationObject(const void* object)
{
    return lookup(allAIProviderKinds, object);
}

} // namespace quorvane
