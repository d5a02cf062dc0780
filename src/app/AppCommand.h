#pragma once

// The commands of the status menu, in menu order. The floating panel's footer offers them
// too, under their titles.

#include <QString>

#include <array>

namespace quorvane {

enum class AppCommand {
    openPanel,
    tools,
    markSpam,
    createSpamRule,
    settings,
    requestAccess,
    diagnose,
    checkForUpdates,
    whatsNew,
    help,
    about,
};

inline constexpr std::array allAppCommands = {
    AppCommand::openPanel, AppCommand::tools,    AppCommand::markSpam,        AppCommand::createSpamRule,
    AppCommand::settings,  AppCommand::requestAccess, AppCommand::diagnose, AppCommand::checkForUpdates,
    AppCommand::whatsNew,  AppCommand::help,     AppCommand::about,
};

// The translation id of the command's title ("menu.settings").
const char* titleKey(AppCommand command);
// The localized title.
QString title(AppCommand command);
// The name of the AppDelegate slot the command's menu item invokes ("openSettings").
const char* actionName(AppCommand command);
// Whether the status menu puts a separator before the command's item.
bool separatorBefore(AppCommand command);

} // namespace quorvane
