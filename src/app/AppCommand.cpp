/*
 * Describes each menu command by one row holding its translation key, slot name and separator
 * flag. The public functions each look up that row and return one field, and title also translates
 * the key on every call.
 */
#include "app/AppCommand.h"

#include "foundation/Localization.h"

namespace quorvane {

namespace {

struct CommandInfo {
    const char* titleKey;
    // AppDelegate invokes this by name at run time, so it must match an invokable method exactly;
    // the compiler does not check it.
    const char* action;
    bool separatorBefore;
};

CommandInfo info(AppCommand command)
{
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // command that has no row.
    switch (command) {
    case AppCommand::openPanel:
        return {"menu.open_panel", "togglePanel", false};
    case AppCommand::tools:
        return {"menu.workspace", "openWorkspace", false};
    case AppCommand::markSpam:
        return {"menu.mark_spam", "markSpam", true};
    case AppCommand::createSpamRule:
        return {"menu.create_spam_rule", "createSpamRule", false};
    case AppCommand::settings:
        return {"menu.settings", "openSettings", true};
    case AppCommand::requestAccess:
        return {"menu.request_access", "requestMailAccess", false};
    case AppCommand::diagnose:
        return {"menu.diagnose", "diagnoseMail", false};
    case AppCommand::checkForUpdates:
        return {"menu.check_for_updates", "checkForUpdates", false};
    case AppCommand::whatsNew:
        return {"menu.whats_new", "openWhatsNew", false};
    case AppCommand::help:
        return {"menu.help", "openHelp", false};
    case AppCommand::about:
        return {"menu.about", "showAbout", true};
    }
    return {"", "", false};
}

} // namespace

const char* titleKey(AppCommand command)
{
    // The pointer outlives the temporary row because it refers to a string literal.
    return info(command).titleKey;
}

QString title(AppCommand command)
{
    return tr(titleKey(command));
}

const char* actionName(AppCommand command)
{
    return info(command).action;
}

bool separatorBefore(AppCommand command)
{
    return info(command).separatorBefore;
}

} // namespace quorvane
