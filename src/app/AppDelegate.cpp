#include "app/AppDelegate.h"

#include "app/MenubarHintPopover.h"
#include "foundation/Clock.h"
#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "platform/DefaultsStore.h"
#include "records/ActivityHistoryStore.h"
#include "settings/AppSettings.h"
#include "settingsui/MyStylePaneModel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace quorvane {

namespace {

AppDelegate* sharedDelegate = nullptr;

// "Exists" by path, for files, folders and links alike (a dangling link still occupies it).
bool pathExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void moveWhenTargetAbsent(const QString& from, const QString& to)
{
    if (!pathExists(from) || pathExists(to))
        return;
    const QString parent = QFileInfo(to).absolutePath();
    if (!pathExists(parent))
        Paths::ensurePrivateDirectory(parent);
    QDir().rename(from, to); // a failed move is ignored: start-up goes on
}

TelemetryEvent appLaunchedEvent()
{
    return {QStringLiteral("app.launched"), {}};
}

TelemetryEvent updateInstalledEvent(const QString& fromBuild, const QString& toBuild)
{
    return {QStringLiteral("update.installed"),
            {{QStringLiteral("fromBuild"), fromBuild}, {QStringLiteral("toBuild"), toBuild}}};
}

// Items of the main menu without a target go to what has the keyboard focus, the way an
// edit command reaches the focused text field: the method runs when the focus object has it.
void sendToFocusObject(const char* method)
{
    QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return;
    const QByteArray signature = QByteArray(method) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, method);
}

QString trimmedPrefix(const QString& text, qsizetype limit)
{
    return graphemePrefix(text.trimmed(), limit);
}

} // namespace

StatusClickResponse respondToStatusClick(const std::optional<StatusItemEvent>& currentEvent)
{
    if (!currentEvent)
        return StatusClickResponse::togglePanel;
    if (currentEvent->button == StatusItemEvent::Button::right ||
        currentEvent->modifiers.testFlag(Qt::ControlModifier))
        return StatusClickResponse::showMenu;
    return StatusClickResponse::togglePanel;
}

AppDelegate::AppDelegate(AppEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_mailExtensionRestartRecoveryStore(*m_env.defaults)
{
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
    delete m_hintPopover;
}

AppDelegate* AppDelegate::shared()
{
    return sharedDelegate;
}

void AppDelegate::after(std::chrono::milliseconds delay, std::function<void()> step)
{
    // The delegate is the context: a step whose delegate is gone by then does nothing.
    m_env.scheduler->after(delay, this, std::move(step));
}

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings& settings = *m_env.settings;
    DefaultsStore& defaults = *m_env.defaults;

    // 1-3: shared instance, main menu, folders of the earlier product names.
    sharedDelegate = this;
    installMainMenu();
    migrateLegacyAppDataIfNeeded();

    // 4: one instance only. The main menu and the folder move have happened; nothing else.
    const std::vector<qint64> others = m_env.instances->otherInstancePids();
    if (!others.empty()) {
        const qint64 pid = others.front();
        if (!m_env.launchedInBackground)
            m_env.instances->activate(pid);
        logLine(QStringLiteral("another instance is running (pid=%1) — exiting.").arg(pid));
        m_env.application->terminate();
        return;
    }

    // 5: the application is a tray application from the start: it shows no window and has
    // no task-bar entry until one of its windows opens.

    // 6: the settings exist by now (made before, they captured the previous run's build).
    settings.recordLaunchBuild(AppSettings::currentBundleVersion());

    // 7: the status item. Its clicks are wired even while the desktop has no tray, so that a
    // tray started later shows a working item.
    m_statusItem = m_env.makeStatusItem();
    connect(m_statusItem.get(), &StatusItemHost::clicked, this, &AppDelegate::statusItemClicked);
    m_statusItem->show(makeBrandedMenubarIcon(), QStringLiteral("Quorvane"));
    if (!m_statusItem->hasButton())
        logLine(QStringLiteral("no system tray is available: the status item shows once a tray starts; "
                               "meanwhile Ctrl+Shift+M opens the panel"));

    // 8-11.
    m_env.services->installServicesProvider();
    m_env.services->installCrashReporter();
    m_env.services->installComposeActionRouter();
    // After the single-instance check: a second instance must not show missed reminders again.
    m_env.services->installFollowUps();
    m_env.services->syncToExtension();

    // 12: the mail program's launch and termination.
    QPointer<AppDelegate> self(this);
    m_env.mail->observe([self](MailLifecycle::Change change) {
        if (self)
            self->mailApplicationLifecycleChanged(change);
    });

    // 13.
    const QString current = AppSettings::currentBuild();
    const std::optional<QString> lastSeenBuild = defaults.string(lastSeenBuildKey);
    const bool upgraded = lastSeenBuild && *lastSeenBuild != current;

    // 14-18 ask the mail program: they go on as its answers come, while start-up goes on.
    finishLaunchChecks(lastSeenBuild, current, upgraded);

    // 19.
    defaults.setString(lastSeenBuildKey, current);
    defaults.setInteger(hostReadyPidKey, QCoreApplication::applicationPid());
    defaults.setString(hostReadyBuildKey, current);

    // 20-21.
    m_env.services->refreshRemoteConfigIfStale();
    m_env.services->startTelemetry();
    m_env.services->recordTelemetry(appLaunchedEvent());
    if (upgraded)
        m_env.services->recordTelemetry(updateInstalledEvent(*lastSeenBuild, current));

    // 22-25: the panel hotkey and the My Action hotkeys, and what changes them later.
    if (settings.globalHotkeyEnabled())
        registerPanelHotkey();
    observeHotkeySetting();
    configureMyActionHotkeys();
    observeTemplates();

    // 26.
    if (!settings.hasCompletedOnboarding() && !m_env.launchedInBackground)
        after(onboardingDelay, [this] { presentOnboardingWhenLaunchRecoveryAllows(); });
}

QCoro::Task<> AppDelegate::finishLaunchChecks(std::optional<QString> lastSeenBuild, QString current, bool upgraded)
{
    QPointer<AppDelegate> self(this);

    // 14-15: launch bookkeeping of what's new and of the mail plug-in restart.
    m_env.whatsNew->registerLaunch(lastSeenBuild, current);
    m_launchMailLookupPending = true;
    const std::optional<std::int32_t> mailPID = co_await mailPIDForRecoveryReconciliation();
    if (!self)
        co_return;
    m_launchMailLookupPending = false;
    if (m_mailExtensionRestartRecoveryStore.registerLaunch(lastSeenBuild, current, mailPID, m_env.clock->now())) {
        m_mailExtensionRestartRecoveryPending = true;
        after(mailExtensionRestartOfferDelay, [this] { showMailExtensionRestartRecoveryAlert(); });
    }

    // 16.
    startUpdaterWhenMailRecoveryAllows();

    // 17: an upgrade that lost the accessibility trust.
    co_await checkAccessibilityAfterUpgrade(upgraded);
    if (!self)
        co_return;

    // 18: what's new, when a presentation is pending (ready or blocked for now).
    const WhatsNewDecision decision =
        m_env.whatsNew->automaticDecision(current, m_env.settings->hasCompletedOnboarding(), whatsNewBlockers());
    if (decision.kind != WhatsNewDecision::Kind::nothing && !m_env.launchedInBackground) {
        after(whatsNewDelay,
              [this, current] { presentPendingWhatsNewWhenReady(current, presentationAttempts); });
    }
}

void AppDelegate::registerPanelHotkey()
{
    QPointer<AppDelegate> self(this);
    m_env.hotkeys->unregisterKey(panelHotkeyId);
    m_env.hotkeys->registerKey(panelHotkeyId, panelHotkeyKey, panelHotkeyModifiers, [self] {
        if (self)
            self->togglePanel();
    });
}

void AppDelegate::observeHotkeySetting()
{
    // Only later changes count: the value at launch was applied above.
    m_hotkeyObserver = connect(m_env.settings, &AppSettings::globalHotkeyEnabledChanged, this, [this] {
        QPointer<AppDelegate> self(this);
        postToMain([self] {
            if (!self)
                return;
            if (self->m_env.settings->globalHotkeyEnabled())
                self->registerPanelHotkey();
            else
                self->m_env.hotkeys->unregisterKey(panelHotkeyId);
        });
    });
}

void AppDelegate::observeTemplates()
{
    m_templateSignature = templateHotkeySignature(m_env.templates->templates());
    m_templateHotkeyObserver = connect(m_env.templates.get(), &TemplateSource::templatesChanged, this, [this] {
        QStringList signature = templateHotkeySignature(m_env.templates->templates());
        if (signature == m_templateSignature)
            return;
        m_templateSignature = std::move(signature);
        QPointer<AppDelegate> self(this);
        postToMain([self] {
            if (self)
                self->configureMyActionHotkeys();
        });
    });
}

void AppDelegate::applicationDidBecomeActive()
{
    configureMyActionHotkeys();
}

void AppDelegate::applicationWillTerminate()
{
    // A re-index stops at its next check and removes what it staged before the background
    // work is stopped.
    if (m_reindexCancellation)
        m_reindexCancellation->cancel();
    // So is a signature detection: the pool is waited for next, and it asks the mail program.
    MyStylePaneModel::cancelDetections();
    if (m_env.templates->hasPendingSave())
        m_env.templates->save();
    m_env.hotkeys->unregisterAll();
}

void AppDelegate::migrateLegacyAppDataIfNeeded()
{
    // The data folder's parent must be there (made if needed); otherwise nothing moves, the
    // logs included.
    if (!QDir().mkpath(Paths::dataHome()))
        return;
    moveWhenTargetAbsent(Paths::earlierDataDirectory(EarlierProduct::Brindlecove), Paths::dataDirectory());
    // The log folders hang off the home folder unless XDG_STATE_HOME names another place.
    if (qEnvironmentVariableIsEmpty("HOME") && !QDir::isAbsolutePath(qEnvironmentVariable("XDG_STATE_HOME")))
        return;
    moveWhenTargetAbsent(Paths::earlierLogDirectory(EarlierProduct::Tovrel), Paths::logDirectory());
}

// Status item, menus and the panel.

void AppDelegate::statusItemClicked(std::optional<StatusItemEvent> currentEvent)
{
    if (respondToStatusClick(currentEvent) == StatusClickResponse::showMenu)
        m_statusItem->popUpMenu(buildMenu());
    else
        togglePanel();
}

FloatingPanelHost& AppDelegate::ensurePanel()
{
    if (!m_panel)
        m_panel = m_env.makePanel();
    return *m_panel;
}

void AppDelegate::togglePanel()
{
    FloatingPanelHost& panel = ensurePanel();
    if (!panel.isVisible())
        panel.showWithCues();
    else
        panel.orderOut();
}

std::unique_ptr<QMenu> AppDelegate::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    for (AppCommand command : allAppCommands) {
        if (separatorBefore(command))
            menu->addSeparator();
        QAction* item = menu->addAction(title(command));
        const char* action = actionName(command);
        connect(item, &QAction::triggered, this, [this, action] { QMetaObject::invokeMethod(this, action); });
        if (command == AppCommand::tools)
            addMyActionsSubmenu(*menu);
    }
    menu->addSeparator();
    QAction* quit = menu->addAction(quorvane::tr("menu.quit_full"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] { m_env.application->terminate(); });
    return menu;
}

void AppDelegate::addMyActionsSubmenu(QMenu& menu)
{
    const QList<MyActionTemplate> usable = usableTemplates(m_env.templates->templates());
    if (usable.isEmpty())
        return;
    QMenu* submenu = menu.addMenu(quorvane::tr("my_actions.title"));
    for (const MyActionTemplate& entry : usable) {
        QAction* item = submenu->addAction(myActionMenuTitle(entry.name));
        // A key sequence holds one digit key; slots outside 0 ... 9 show no key.
        if (entry.shortcutSlot && *entry.shortcutSlot >= 0 && *entry.shortcutSlot <= 9)
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + *entry.shortcutSlot)));
        item->setData(uuidText(entry.id));
        connect(item, &QAction::triggered, this, [this, item] { runMyActionMenuItem(item); });
    }
}

void AppDelegate::runMyActionMenuItem(QAction* item)
{
    if (!item)
        return;
    const QVariant represented = item->data();
    if (represented.typeId() != QMetaType::QString)
        return;
    const QUuid id = QUuid::fromString(represented.toString());
    if (id.isNull())
        return;
    useTemplateAction(id);
}

void AppDelegate::useTemplateAction(const QUuid& id)
{
    const QList<MyActionTemplate> templates = m_env.templates->templates();
    const auto found = std::find_if(templates.begin(), templates.end(),
                                    [&](const MyActionTemplate& entry) { return entry.id == id; });
    if (found == templates.end() || !isUsable(*found))
        return;

    FloatingPanelHost& panel = ensurePanel();
    panel.useExternalCue(found->body, /*persistInRecents=*/true, /*asReply=*/false);
    panel.showWithCues();

    ActivityHistoryStore& history = m_env.activityHistory();
    if (history.writesBlockedByFactoryReset())
        return;
    const QUuid record = history.add(QuorvaneActivityKind::myAction, QuorvaneActivityOrigin::user,
                                     trimmedPrefix(quorvane::tr("activity.my_action_opened"), ActivityHistoryStore::textLimit),
                                     trimmedPrefix(found->name, ActivityHistoryStore::textLimit), std::nullopt,
                                     std::nullopt, std::nullopt, QuorvaneActivityDestination::myActions);
    if (history.writesBlockedByFactoryReset())
        return;
    history.finish(record, QuorvaneActivityStatus::succeeded);
}

void AppDelegate::configureMyActionHotkeys()
{
    std::map<int, HotkeyRegistry::Action> bindings;
    for (const auto& [slot, id] : myActionHotkeySlots(m_env.templates->templates())) {
        QPointer<AppDelegate> self(this);
        bindings.emplace(slot, [self, id = id] {
            postToMain([self, id] {
                if (self)
                    self->useTemplateAction(id);
            });
        });
    }
    m_env.hotkeys->registerMyActionSlots(bindings);
}

void AppDelegate::installMainMenu()
{
    auto menu = std::make_unique<MainMenu>();
    auto add = [this, &menu](const char* key, auto handler, QKeySequence shortcut = {}) {
        QAction* item = menu->addItem(quorvane::tr(key));
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    auto toFocus = [](const char* method) { return [method] { sendToFocusObject(method); }; };
    const auto command = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };

    // The application menu is titled with the product's name.
    menu->addMenu(QStringLiteral("Quorvane"));
    add("menu.about", [this] { showAbout(); });
    menu->addSeparator();
    add("menu.settings", [this] { openSettings(); }, command(Qt::Key_Comma));
    menu->addSeparator();
    add("menu.check_for_updates", [this] { checkForUpdates(); });
    menu->addSeparator();
    add("menu.hide", [] {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->hide();
    }, command(Qt::Key_H));
    add("menu.quit_full", [this] { m_env.application->terminate(); }, command(Qt::Key_Q));

    menu->addMenu(quorvane::tr("menu.edit"));
    add("menu.undo", toFocus("undo"), command(Qt::Key_Z));
    add("menu.redo", toFocus("redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    menu->addSeparator();
    add("menu.cut", toFocus("cut"), command(Qt::Key_X));
    add("menu.copy", toFocus("copy"), command(Qt::Key_C));
    add("menu.paste", toFocus("paste"), command(Qt::Key_V));
    add("menu.select_all", toFocus("selectAll"), command(Qt::Key_A));

    // The window commands act on the window the user works in: the active widget window,
    // else the focused Qt Quick window.
    menu->addMenu(quorvane::tr("menu.window"));
    add("menu.minimize", [] {
        if (QWidget* window = QApplication::activeWindow())
            window->showMinimized();
        else if (QWindow* focused = QGuiApplication::focusWindow())
            focused->showMinimized();
    }, command(Qt::Key_M));
    add("menu.close_window", [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
        else if (QWindow* focused = QGuiApplication::focusWindow())
            focused->close();
    }, command(Qt::Key_W));

    menu->addMenu(quorvane::tr("menu.help_menu"));
    add("menu.help", [this] { openHelp(); }, command(Qt::Key_Question));
    add("menu.whats_new", [this] { openWhatsNew(); });
    add("menu.diagnose", [this] { diagnoseMail(); });

    m_mainMenu = std::move(menu);
}

void AppDelegate::showMenubarHintPopover()
{
    AppSettings& settings = *m_env.settings;
    if (settings.hasShownMenubarHint() || !m_statusItem || !m_statusItem->hasButton())
        return;
    // Marked first, so the hint is offered at most once even if showing it fails.
    settings.setHasShownMenubarHint(true);

    delete m_hintPopover;
    m_hintPopover = new MenubarHintPopover();
    m_hintPopover->showBelow(m_statusItem->geometry());
    QPointer<MenubarHintPopover> popover = m_hintPopover;
    after(menubarHintLifetime, [popover] {
        if (popover)
            popover->close();
    });
}

} // namespace quorvane
