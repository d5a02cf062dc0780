/*
 * Carries out the application's seams with Qt, D-Bus, /proc and process-wide shared services. Much
 * of the code forwards a call to a shared object, adapting types on the way, so state such as the
 * style status or the hotkeys lives outside these classes. The mail lifecycle goes by the owner of
 * one bus name: its coroutines find the process behind that name, and the data for a restart comes
 * from /proc. Style learning moves slow work to the thread pool and turns two known error types
 * into one exception that carries their text.
 */
#include "app/SystemServices.h"
#include "mail/MailBridgeError.h"
#include "foundation/PoolTask.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"

#include "foundation/Log.h"
#include "app/WidgetWindow.h"
#include "compose/AppGroupBridge.h"
#include "compose/ComposeActionRouter.h"
#include "compose/DraftRewriteActions.h"
#include "compose/MailboxActions.h"
#include "compose/TextServicesBus.h"
#include "followups/FollowUpStore.h"
#include "foundation/Localization.h"
#include "foundation/Paths.h"
#include "foundation/QuitBound.h"
#include "mail/MailBridge.h"
#include "mail/MailDiagnostics.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "shell/PermissionWatcher.h"
#include "shell/Permissions.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/notifier/ScheduledNotifications.h"
#include "platform/consent/AutomationConsent.h"
#include "providers/RemoteConfig.h"
#include "records/CrashReporter.h"
#include "records/Telemetry.h"
#include "shell/GlobalHotkey.h"
#include "workspace/ConversationMemory.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

namespace quorvane {

void QtLaunchScheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    // A timer bound to the context is dropped with it.
    QTimer::singleShot(delay, context, std::move(step));
}

void QtApplicationControl::terminate()
{
    // Quitting begins with the command, not when the event loop gets round to it: the bound
    // counts from here.
    QuitBound::begin();
    // Queued, so that it also ends an application whose event loop has not started yet.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool QtApplicationControl::hasModalWindow() const
{
    // Two questions, because a modal QWindow without a widget, such as a Qt Quick one, does not
    // show up as an active modal widget.
    return QApplication::activeModalWidget() != nullptr || QGuiApplication::modalWindow() != nullptr;
}

void QtApplicationControl::copyToPasteboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void QtApplicationControl::activate()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Hidden windows are skipped: a closed window is only hidden and must not come back
        // because the application was activated.
        if (window->isVisible()) {
            window->raise();
            window->requestActivate();
        }
    }
}

DBusMailLifecycle::DBusMailLifecycle(QDBusConnection bus, std::shared_ptr<Workspace> workspace, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_workspace(std::move(workspace))
{
    // Without a workspace from the caller, one is made on the same bus connection, so that the
    // watcher and the workspace's requests look at the same session.
    if (!m_workspace) {
        LinuxWorkspace::Options options;
        options.bus = m_bus;
        m_workspace = std::make_shared<LinuxWorkspace>(options);
    }
}

void DBusMailLifecycle::observe(std::function<void(Change)> changed)
{
    // Observing again replaces the earlier watcher, and its connections go with it, so only the
    // latest callback is told of changes.
    m_watcher = std::make_unique<QDBusServiceWatcher>(mailhostbus::service, m_bus,
                                                      QDBusServiceWatcher::WatchForRegistration |
                                                          QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [changed](const QString&) { changed(Change::terminated); });
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [changed](const QString&) { changed(Change::launched); });
}

QCoro::Task<QList<RunningMail>> DBusMailLifecycle::runningMail()
{
    // One mail host per session: the owner of its name.
    const std::shared_ptr<Workspace> workspace = m_workspace;
    // The local copy keeps the workspace alive while the coroutine is suspended, and nothing after
    // this wait touches a member of this object.
    const std::optional<qint64> pid = co_await workspace->processIdentifier(MailBridge::mailBundleIdentifier);
    if (!pid)
        co_return QList<RunningMail>();
    // Any program of the session could own the name: it is started again from where it ran
    // only when that is the installed mail host, never a program it names itself.
    std::optional<ApplicationLocation> location = processLocation(*pid);
    // Paths are compared with symbolic links resolved, so a host started through a link still
    // counts as the installed one. On a mismatch, or when no installed host is found, only the
    // location is dropped: the process is still reported by its pid.
    const auto installed = workspace->applicationLocation(MailBridge::mailBundleIdentifier);
    if (location && (!installed || QFileInfo(location->executable).canonicalFilePath() !=
                                       QFileInfo(installed->executable).canonicalFilePath()))
        location.reset();
    co_return QList<RunningMail>{RunningMail{std::int32_t(*pid), location}};
}

// Takes the program from the exe link rather than from the first word of the command line, which
// the starting program can set to anything. Only the words after it become arguments.
std::optional<ApplicationLocation> DBusMailLifecycle::processLocation(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const QString executable = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    QFile cmdline(proc + QStringLiteral("cmdline"));
    if (executable.isEmpty() || !cmdline.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends each argument with a zero byte, so "host\0--quiet\0" splits into "host",
    // "--quiet" and an empty word. Just that one last word is removed: an argument that is really
    // empty leaves a second empty word and is kept.
    QList<QByteArray> words = cmdline.readAll().split('\0');
    if (!words.isEmpty() && words.constLast().isEmpty())
        words.removeLast();
    // An empty command line splits into a single empty word, which was removed above, so such a
    // process ends here without a location.
    if (words.isEmpty())
        return std::nullopt;
    ApplicationLocation location{executable, {}};
    // Starts at 1 because word 0 is the program's own name; with "host" and "--quiet" the
    // arguments are just "--quiet".
    for (qsizetype i = 1; i < words.size(); ++i)
        location.arguments << QString::fromLocal8Bit(words.at(i));
    return location;
}

// The pid is not used: the workspace activates by bundle identifier, and the session has one owner
// of that name.
QCoro::Task<> DBusMailLifecycle::activate(std::int32_t)
{
    const std::shared_ptr<Workspace> workspace = m_workspace;
    co_await workspace->activate(MailBridge::mailBundleIdentifier);
}

QCoro::Task<bool> DBusMailLifecycle::requestQuit(std::int32_t pid)
{
    const std::shared_ptr<Workspace> workspace = m_workspace;
    // Only the instance that was named: a host started meanwhile is not asked.
    const std::optional<qint64> owner = co_await workspace->processIdentifier(MailBridge::mailBundleIdentifier);
    // An empty owner also compares unequal, so a host that has already gone gives false just as a
    // different one does.
    if (owner != qint64(pid))
        co_return false;
    co_return co_await workspace->requestQuit(MailBridge::mailBundleIdentifier);
}

ApplicationLocation DBusMailLifecycle::defaultLocation()
{
    if (auto location = m_workspace->applicationLocation(MailBridge::mailBundleIdentifier))
        return *location;
    // When the workspace knows no installed host, the answer is a bare program name without
    // arguments, so callers always have something to try.
    return ApplicationLocation{QStringLiteral("quorvane-mailhost"), {}};
}

void DBusMailLifecycle::open(const ApplicationLocation& location, std::function<void(std::optional<QString> error)> completion)
{
    m_workspace->openApplication(location, OpenConfiguration{/*activates=*/true}, std::move(completion));
}

void SystemLaunchServices::installServicesProvider()
{
    // Lives as long as the process; answered under the assistant's bus name.
    static TextServicesBus* textServices = new TextServicesBus(TextServices::Services::system(), qApp);
    // A refusal is only logged; start-up goes on without the text services.
    if (!textServices->registerOn(QDBusConnection::sessionBus()))
        logLine(QStringLiteral("text services: the session bus refused the object"));
}
void SystemLaunchServices::installCrashReporter()
{
    // Sweeps the empty logs of earlier launches and removes this one's at a normal quit.
    CrashReporter::shared().install();
}
void SystemLaunchServices::installComposeActionRouter()
{
    // Actions installed earlier are left in place, so a caller can supply its own set beforehand.
    // Either way a set exists before the router is installed.
    if (!installedDraftActions())
        installDraftActions(std::make_shared<ComposeDraftActions>());
    ComposeActionRouter::shared().install();
}
void SystemLaunchServices::installFollowUps()
{
    // Both live as long as the process; their queues stop in the orderly shutdown.
    static auto* reminders =
        new ScheduledNotifications(QDir(Paths::dataDirectory()).filePath(QStringLiteral("scheduled-notifications.json")));
    // The empty deleter makes the shared pointer a mere view: the store can hold it, but letting
    // go of it never deletes the static object.
    FollowUpStore& store =
        FollowUpStore::shared(std::shared_ptr<FollowUpNotificationScheduling>(reminders, [](auto*) {}));
    FollowUpStoreAccess::install(store.access());
}
void SystemLaunchServices::syncToExtension()
{
    AppGroupBridge::shared().syncToExtension();
}

void SystemLaunchServices::refreshRemoteConfigIfStale()
{
    // Returns at once; the fetch runs on by itself.
    RemoteConfig::shared().refreshIfStale();
}
void SystemLaunchServices::startTelemetry()
{
    Telemetry::shared().start();
}
void SystemLaunchServices::recordTelemetry(const TelemetryEvent& event)
{
    Telemetry::shared().record(event);
}

PlaceholderWindowControllers::PlaceholderWindowControllers() = default;
PlaceholderWindowControllers::~PlaceholderWindowControllers() = default;

namespace {

// The title and message are translation keys, looked up when the window is made; the name goes
// into the log untranslated. The pointers refer to string literals, so the struct can be copied
// freely.
struct PlaceholderText {
    const char* title;
    const char* message;
    // How the log names the part.
    const char* name;
};

PlaceholderText placeholderText(ControllerWindow which)
{
    // There is no default case, so compilers that check switches over enumerations can point out a
    // window added later without a text.
    switch (which) {
    case ControllerWindow::inboxReset:
        return {"window.inbox_reset_title", "window.placeholder.inbox_reset", "Inbox Reset"};
    case ControllerWindow::scratchpad:
        return {"window.scratchpad_title", "window.placeholder.scratchpad", "scratchpad"};
    case ControllerWindow::help:
        return {"window.help_title", "window.placeholder.help", "help"};
    case ControllerWindow::whatsNew:
        return {"window.whats_new_title", "window.placeholder.whats_new", "what's new"};
    case ControllerWindow::onboarding:
        return {"window.onboarding_title", "window.placeholder.onboarding", "onboarding"};
    case ControllerWindow::workspace:
        return {"window.workspace_title", "window.placeholder.workspace", "workspace"};
    }
    // Reached only with a value that matches none of the cases above; empty strings keep the
    // caller free of null pointers.
    return {"", "", ""};
}

} // namespace

// Returns a pointer that the map goes on owning; it stays valid as long as this object, because
// entries are never removed or replaced.
AppWindow* PlaceholderWindowControllers::window(ControllerWindow which)
{
    // The first request inserts an empty entry, which is filled below through this reference.
    // Entries of a std::map do not move when others are added.
    auto& window = m_windows[which];
    if (!window) {
        const PlaceholderText text = placeholderText(which);
        auto made = WidgetWindow::placeholder(quorvane::tr(text.title), quorvane::tr(text.message), QSize(640, 420));
        // Asking for the window makes it; only showing it puts something in front of the user.
        const QString name = QLatin1String(text.name);
        // The name is captured by value because the signal comes after this call has returned. The
        // connection ends after one signal, so hiding the window and showing it again logs nothing
        // more.
        QObject::connect(made.get(), &WidgetWindow::shown, made.get(), [name] {
            logLine(QStringLiteral("%1: not part of this build yet; a placeholder window says so").arg(name));
        }, Qt::SingleShotConnection);
        window = std::move(made);
    }
    return window.get();
}

void PlaceholderWindowControllers::showWindow(ControllerWindow which)
{
    window(which)->makeKeyAndOrderFront();
}

// The placeholders have a fixed text and size, so there is nothing to fit or prepare and these
// calls do nothing.
void PlaceholderWindowControllers::fitInboxResetToVisibleScreen(bool, bool) {}
void PlaceholderWindowControllers::prepareInboxResetForPresentation() {}
void PlaceholderWindowControllers::prepareWhatsNew(const std::optional<QString>&) {}

SystemProductActions::SystemProductActions(std::shared_ptr<AlertPresenter> alerts)
    : m_alerts(std::move(alerts))
{
}
// Starts from the system services and replaces only the source of alerts. The lambda holds its own
// shared pointer, so a command still running does not depend on this object for its alerts.
Actions::MailboxActionServices SystemProductActions::mailboxServices() const
{
    Actions::MailboxActionServices services = Actions::MailboxActionServices::system();
    services.support.alerts = [alerts = m_alerts] { return alerts; };
    return services;
}
QCoro::Task<> SystemProductActions::markSelectionAsSpam()
{
    return Actions::markSelectionAsSpam(mailboxServices());
}
QCoro::Task<> SystemProductActions::createSpamRuleFromSelection()
{
    return Actions::createSpamRuleFromSelection(mailboxServices());
}
void SystemProductActions::advanceOverdueFollowUps(const QDateTime& now)
{
    // Asks first whether the shared store exists, so that a call before installFollowUps() does
    // nothing instead of reaching for a store that has not been set up with its notifications.
    if (FollowUpStore::hasShared())
        FollowUpStore::shared().advanceOverdue(now);
}

// A null indexer stands for the shared one. It is looked up at use and not here, because making it
// is slow.
SentMailStyleIndexing::SentMailStyleIndexing(StyleIndexer* indexer)
    : m_indexer(indexer)
{
}
// Runs in three steps: get the indexer, let the consent question be answered, then index. True
// means that the run was committed; any other outcome gives false, and failures leave as
// exceptions.
QCoro::Task<bool> SentMailStyleIndexing::reindex(int limitPerAccount, bool replacingProfiles, CancellationToken token)
{
    // The shared indexer reads its stored generation when made: never on the main thread.
    StyleIndexer* indexer = m_indexer;
    if (!indexer) {
        QCoro::Task<StyleIndexer*> making = runInPool([] { return &StyleIndexer::shared(); });
        indexer = co_await std::move(making);
    }
    // The first run is usually the first time the mail program hears from us: let it ask the
    // user and wait for the answer, which the harvest's own ten-second budget would cut short.
    // Whatever the answer, the run reports it through the harvest.
    const std::shared_ptr<AutomationConsent> consent = AutomationConsent::shared();
    // Without a consent service the question is skipped and the indexing goes straight ahead.
    if (consent) {
        QCoro::Task<int> asking = consent->determinePermissionAsync(true);
        (void)co_await std::move(asking);
    }
    // The handlers only note the text, and the throw follows after them. Callers thus need to know
    // just std::runtime_error for mail and index errors; exceptions of other types pass through
    // unchanged.
    std::optional<QString> failure;
    try {
        QCoro::Task<StyleIndexer::ReindexOutcome> running = indexer->reindex(limitPerAccount, replacingProfiles, token);
        const StyleIndexer::ReindexOutcome outcome = co_await std::move(running);
        co_return outcome == StyleIndexer::ReindexOutcome::committed;
    } catch (const MailBridgeError& error) {
        failure = error.errorDescription();
    } catch (const StyleIndexError& error) {
        failure = error.description();
    }
    // Reached only through one of the two handlers, since the try block otherwise returns or
    // throws past them; the text is therefore always set. toStdString() encodes it as UTF-8.
    throw std::runtime_error(failure->toStdString());
}
QCoro::Task<> SentMailStyleIndexing::reloadConversationMemory()
{
    // Reads and tokenizes every stored body: on a pool thread, behind the pool's other work.
    StyleIndexer* indexer = m_indexer;
    // Priority -1 is below the pool's default of 0, so queued work of normal priority starts
    // first. The job captures the indexer pointer and not this object, and a shared indexer still
    // to be made is made on the pool thread.
    QCoro::Task<> reloading = runElsewhere(
        [](auto job) { QThreadPool::globalInstance()->start(std::move(job), -1); },
        [indexer] { ConversationMemory::shared().reload((indexer ? *indexer : StyleIndexer::shared()).store()); });
    co_await std::move(reloading);
}
void SentMailStyleIndexing::setRunning(bool running)
{
    StyleIndexerStatus::shared().setRunning(running);
}
void SentMailStyleIndexing::setLastError(const std::optional<QString>& error)
{
    // An empty error clears the shared status and leaves no line in the log.
    if (error)
        logLine(QStringLiteral("style learning: ") + *error);
    StyleIndexerStatus::shared().setLastError(error);
}
void SentMailStyleIndexing::setStatusText(const QString& text)
{
    StyleIndexerStatus::shared().setStatusText(text);
}
// The seam and the shared status each have their own colour type, so values are matched by name
// and not cast. A new colour needs a case here and in currentStatusColor().
void SentMailStyleIndexing::setStatusColor(StatusColor color)
{
    switch (color) {
    case StatusColor::gray:
        StyleIndexerStatus::shared().setStatusColor(StyleIndexerStatus::StatusColor::gray);
        break;
    case StatusColor::yellow:
        StyleIndexerStatus::shared().setStatusColor(StyleIndexerStatus::StatusColor::yellow);
        break;
    case StatusColor::green:
        StyleIndexerStatus::shared().setStatusColor(StyleIndexerStatus::StatusColor::green);
        break;
    }
}
QString SentMailStyleIndexing::currentStatusText() const
{
    return StyleIndexerStatus::shared().statusText();
}
StyleIndexing::StatusColor SentMailStyleIndexing::currentStatusColor() const
{
    switch (StyleIndexerStatus::shared().statusColor()) {
    // Gray leaves the switch for the return below, which also serves any value without a case.
    case StyleIndexerStatus::StatusColor::gray:
        break;
    case StyleIndexerStatus::StatusColor::yellow:
        return StatusColor::yellow;
    case StyleIndexerStatus::StatusColor::green:
        return StatusColor::green;
    }
    return StatusColor::gray;
}

QString SystemMailAccess::runScript(const MailScript& script, std::chrono::seconds budget)
{
    // The bridge takes its budget as a plain number of seconds, so 10s is passed as 10.0.
    return MailBridge::runScript(script, double(budget.count()));
}
bool SystemMailAccess::isMailRunning()
{
    return MailBridge::isMailRunning();
}
void SystemMailAccess::resetAutomation()
{
    Permissions::resetAutomationTCC();
}
bool SystemMailAccess::ensureMailAutomation(bool prompt)
{
    return Permissions::ensureMailAutomation(prompt);
}
void SystemMailAccess::setMailAutomation(bool allowed)
{
    PermissionWatcher::shared().setMailAutomation(allowed);
}

void SystemPermissionActions::resetAccessibility()
{
    // Called on the main thread: the reset goes out and the caller goes on.
    Permissions::resetAccessibilityTCCInBackground();
}
void SystemPermissionActions::openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor)
{
    Permissions::openSettingsPane(modernAnchor, legacyAnchor);
}
void SystemPermissionActions::relaunch()
{
    Permissions::relaunch();
}

// Shows the alert, waits for the user and returns the position of the chosen button in
// alert.buttons. The caller therefore depends on the order of that list.
int MessageBoxAlertPresenter::runModal(const AlertSpec& alert)
{
    // An alert without a message text uses the translation of its id instead, so the id must then
    // be a translation key.
    QMessageBox box(alert.style == AlertSpec::Style::informational ? QMessageBox::Information : QMessageBox::Warning,
                    QStringLiteral("Quorvane"),
                    alert.messageText.value_or(quorvane::tr(alert.id.toUtf8().constData())));
    // Keeps Qt from guessing that the message is rich text, so names or subjects with angle
    // brackets appear as written.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    // The first button accepts and the others reject. With two buttons, the second is the only one
    // that rejects, so Qt also takes it for Escape and for closing the box, and the answer is 1.
    for (qsizetype i = 0; i < alert.buttons.size(); ++i)
        buttons << box.addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    // The first button becomes the one that Enter presses. The cast is needed because the list
    // holds the base class.
    if (auto* first = buttons.isEmpty() ? nullptr : qobject_cast<QPushButton*>(buttons.constFirst()))
        box.setDefaultButton(first);
    if (alert.activates) {
        // Alerts raised from the areas below come without the delegate's activation.
        box.show();
        // Comes after show() because a window must be on screen before it can be raised or
        // activated; exec() then carries on with the box already visible.
        box.raise();
        box.activateWindow();
    }
    box.exec();
    // With no buttons given, Qt adds an OK button of its own. It is not in the list, so the index
    // is -1 and the alert's own answer for closing is returned.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : alert.closedAnswer();
}

std::optional<QString> FileDialogFolderChooser::chooseFolder(const QString& title, const QString& start)
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, title, start);
    // Qt reports a cancelled dialog as an empty string, which becomes an empty optional here so
    // that it cannot be taken for a path.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool GlobalHotkeyRegistry::registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action)
{
    const bool registered = GlobalHotkey::shared().registerKey(id, keyCode, modifiers, std::move(action));
    // A failure alone does not write a log line: sayWhenUnavailable() stays silent if hotkeys work
    // in general and just this key was refused.
    if (!registered)
        sayWhenUnavailable();
    return registered;
}

bool GlobalHotkeyRegistry::unregisterKey(quint32 id)
{
    return GlobalHotkey::shared().unregisterKey(id);
}

void GlobalHotkeyRegistry::registerMyActionSlots(const std::map<int, Action>& bindings)
{
    GlobalHotkey::shared().registerMyActionSlots(bindings);
    // Empty bindings ask for no keys, so nobody needs to hear that there are none to be had.
    if (!bindings.empty() && !GlobalHotkey::shared().unavailableMyActionSlots().empty())
        sayWhenUnavailable();
}

void GlobalHotkeyRegistry::unregisterAll()
{
    GlobalHotkey::shared().unregisterAll();
}

void GlobalHotkeyRegistry::sayWhenUnavailable()
{
    // Leaving early does not set m_said, so the one log line is still to come if the hotkeys turn
    // out to be unavailable later.
    if (m_said || GlobalHotkey::shared().isAvailable())
        return;
    m_said = true;
    logLine(GlobalHotkey::unavailableExplanation());
}

QCoro::Task<bool> MailHostAccessibilityTrust::isTrusted()
{
    // The local reference keeps the trust service alive until the awaited answer has arrived.
    const std::shared_ptr<AxTrust> trust = AxTrust::shared();
    co_return co_await trust->trustedAsync(false);
}

// Waits for the script, and the script's result does not matter. Any exception counts as no, so a
// refusal, a timeout and a mail program that fails to start cannot be told apart by the caller.
bool probeMailAutomation(std::chrono::seconds budget)
{
    try {
        MailBridge::runScript(mailAccessProbeScript(), double(budget.count()));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace quorvane
