#pragma once

// Everything the application delegate works with, handed to it at construction: the
// settings, the stores and the services of Seams.h. system() assembles the real application;
// tests assemble recorders.

#include "app/Seams.h"

#include <functional>
#include <memory>

namespace quorvane {

class ActivityHistoryStore;
class AppSettings;
class Clock;
class Sleeper;
class DefaultsStore;
class StatusItemHost;

// Installs the desktop's folder dialog and the exporter that writes action items into the
// user's calendar folders (in place of the one that fails every export). Main thread.
void installCalendarExport();

// The settings window over `settings`, shown through the window protocol: made once per run,
// hidden when closed.
std::unique_ptr<AppWindow> makeSettingsAppWindow(AppSettings& settings);

struct AppEnvironment {
    AppSettings* settings = nullptr;
    // The user defaults that hold the launch keys ("lastSeenBuild", ...).
    DefaultsStore* defaults = nullptr;
    Clock* clock = nullptr;
    // Short waits of the background work the commands start.
    Sleeper* sleeper = nullptr;
    // Reached only when a My Action runs, so the history is opened on first use.
    std::function<ActivityHistoryStore&()> activityHistory;

    std::shared_ptr<InstanceRegistry> instances;
    // Called once, at start-up, by the instance that stays.
    std::function<std::unique_ptr<StatusItemHost>()> makeStatusItem;
    // Called when the panel is first needed.
    std::function<std::unique_ptr<FloatingPanelHost>()> makePanel;
    std::shared_ptr<HotkeyRegistry> hotkeys;
    std::shared_ptr<AccessibilityTrustCheck> accessibility;
    std::shared_ptr<TemplateSource> templates;
    std::shared_ptr<LaunchServices> services;
    std::shared_ptr<MailLifecycle> mail;
    std::shared_ptr<WhatsNewDelivery> whatsNew;
    // The settings and about windows, made on first use and then kept.
    std::function<std::unique_ptr<AppWindow>()> makeSettingsWindow;
    std::function<std::unique_ptr<AppWindow>()> makeAboutWindow;
    std::shared_ptr<WindowControllers> windows;
    std::shared_ptr<UpdateController> updater;
    std::shared_ptr<ProductActions> actions;
    std::shared_ptr<StyleIndexing> styleIndexing;
    std::shared_ptr<MailAccess> mailAccess;
    std::shared_ptr<PermissionActions> permissions;
    std::shared_ptr<AlertPresenter> alerts;
    std::shared_ptr<LaunchScheduler> scheduler;
    std::shared_ptr<ApplicationControl> application;

    // Started in the background (by the compose plug-in, to take a request): no window is
    // presented at launch and nothing takes the focus; when another instance runs, this one
    // ends without bringing that one forward (the request's wake-up reaches it).
    bool launchedInBackground = false;

    // The running application's: shared settings and defaults, the session bus, the system
    // tray; also installs the hooks the lower areas reach the rest through (error classes,
    // the mail program's version). Main thread, after the QApplication exists.
    static AppEnvironment system();
};

} // namespace quorvane
