#include "app/AppEnvironment.h"

#include "app/DBusInstanceRegistry.h"
#include "app/PlaceholderPanel.h"
#include "app/SystemServices.h"
#include "foundation/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/statusitem/SystemTrayStatusItemHost.h"
#include "records/ActivityHistoryStore.h"
#include "settings/AppSettings.h"

namespace quorvane {

AppEnvironment AppEnvironment::system()
{
    AppEnvironment env;
    env.settings = &AppSettings::shared();
    env.defaults = &DefaultsStore::shared();
    env.clock = &defaultClock();
    env.activityHistory = []() -> ActivityHistoryStore& { return ActivityHistoryStore::shared(); };
    env.instances = std::make_shared<DBusInstanceRegistry>();
    env.makeStatusItem = [] { return std::make_unique<SystemTrayStatusItemHost>(); };
    env.makePanel = [] { return std::make_unique<PlaceholderPanel>(); };
    env.hotkeys = std::make_shared<GlobalHotkeyRegistry>();
    env.accessibility = std::make_shared<MailHostAccessibilityTrust>();
    env.templates = std::make_shared<EmptyTemplateSource>();
    env.services = std::make_shared<LoggingLaunchServices>();
    env.mail = std::make_shared<DBusMailLifecycle>();
    env.whatsNew = std::make_shared<NoWhatsNewDelivery>();
    env.mailExtensionRestart = std::make_shared<NoMailExtensionRestart>();
    env.presentations = std::make_shared<LoggingLaunchPresentations>();
    env.commands = std::make_shared<LoggingApplicationCommands>();
    env.scheduler = std::make_shared<QtLaunchScheduler>();
    env.application = std::make_shared<QtApplicationControl>();
    return env;
}

} // namespace quorvane
