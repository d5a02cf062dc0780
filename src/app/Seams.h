#pragma once

// What the application delegate needs of services that other parts of the product provide.
// Each is a small interface; AppEnvironment::system() plugs in the real implementation
// where one exists and a stand-in that says in the log what it would have done where the
// service is still to come. Tests plug in recorders.

#include "app/MyActions.h"
#include "foundation/Cancellation.h"
#include "mail/MailBridge.h"
#include "platform/workspace/Workspace.h"
#include "settings/TelemetryEvent.h"
#include "shell/AlertPresenter.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvane {

class MainMenu;

// Other running instances of the assistant (the single-instance rule).
class InstanceRegistry {
public:
    virtual ~InstanceRegistry() = default;
    // The process ids of the other running instances. When none runs, this process becomes
    // the one that later launches find.
    virtual std::vector<qint64> otherInstancePids() = 0;
    // Asks the instance with this process id to come forward.
    virtual void activate(qint64 pid) = 0;
};

// System-wide hotkeys by numeric id; the key is a Qt key code, the modifiers Qt modifiers.
class HotkeyRegistry {
public:
    using Action = std::function<void()>;
    virtual ~HotkeyRegistry() = default;
    virtual bool registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action) = 0;
    virtual bool unregisterKey(quint32 id) = 0;
    // Replaces every My Action hotkey by Ctrl+Alt+<slot digit> for the slots of the map.
    virtual void registerMyActionSlots(const std::map<int, Action>& bindings) = 0;
    virtual void unregisterAll() = 0;
};

// Whether this process may read and write the mail program's windows. The answer arrives
// through the main thread's event loop: a mail program that is slow delays only it.
class AccessibilityTrustCheck {
public:
    virtual ~AccessibilityTrustCheck() = default;
    virtual QCoro::Task<bool> isTrusted() = 0;
};

// The reply templates (My Actions), in the user's order. Main thread.
class TemplateSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QList<MyActionTemplate> templates() const = 0;
    // An edit waits to be written.
    virtual bool hasPendingSave() const = 0;
    // Writes the templates now, dropping the pending save.
    virtual void save() = 0;

Q_SIGNALS:
    void templatesChanged();
};

// Activation policies: a regular application has a taskbar entry and takes part in window
// switching; an accessory one lives in the tray only.
enum class ActivationPolicy { regular = 0, accessory = 1 };

// Window levels: ordinary, floating above ordinary windows, and above floating ones.
enum class WindowLevel { normal = 0, floating = 3, modalPanel = 8 };

// The floating panel as the delegate drives it. Main thread.
class FloatingPanelHost {
public:
    virtual ~FloatingPanelHost() = default;
    virtual bool isVisible() const = 0;
    // Brings the panel forward and gives it the keyboard, visible or not, and lets it refresh
    // what it shows.
    virtual void showWithCues() = 0;
    // Hides the panel (it may release what it prepared in the mail program).
    virtual void orderOut() = 0;
    // Puts a request into the panel's input: the free-form request, or the reply action when
    // asReply; with persistInRecents it may later be kept among the recent requests.
    virtual void useExternalCue(const QString& text, bool persistInRecents, bool asReply) = 0;
    // Floating while the application lives in the tray, normal while one of its windows is
    // brought forward.
    virtual void setLevel(WindowLevel level) = 0;
};

// Services that start-up installs or starts and relies on nothing they return.
class LaunchServices {
public:
    virtual ~LaunchServices() = default;
    // The entries the assistant offers to other programs (summarize, translate, ...).
    virtual void installServicesProvider() = 0;
    virtual void installCrashReporter() = 0;
    // Starts serving compose-window requests of the mail program's plug-in.
    virtual void installComposeActionRouter() = 0;
    // Opens the follow-up store (its file, its reminders armed again) and lets the panel use it.
    virtual void installFollowUps() = 0;
    // Publishes identity, signature and correspondents to the plug-in's shared store.
    virtual void syncToExtension() = 0;
    virtual void refreshRemoteConfigIfStale() = 0;
    virtual void startTelemetry() = 0;
    virtual void recordTelemetry(const TelemetryEvent& event) = 0;
};

// A running mail program as the restart of its compose plug-in sees it.
struct RunningMail {
    std::int32_t pid = 0;
    // Where it was started from (program and arguments); nothing when it cannot say.
    std::optional<ApplicationLocation> bundleLocation;
};

// The mail program: its launch and termination, its running instances, and quitting and
// reopening it. Main thread; what asks the bus or the mail program is awaited, so the thread
// keeps running until the answer comes.
class MailLifecycle {
public:
    enum class Change { terminated, launched };
    virtual ~MailLifecycle() = default;
    // Calls `changed` on the main thread whenever the mail program stops or starts.
    virtual void observe(std::function<void(Change)> changed) = 0;
    // The running instances that are not terminating.
    virtual QCoro::Task<QList<RunningMail>> runningMail() = 0;
    // Brings the instance forward, ignoring other applications.
    virtual QCoro::Task<> activate(std::int32_t pid) = 0;
    // Asks the instance to quit the ordinary way (never forced); false when it refused.
    virtual QCoro::Task<bool> requestQuit(std::int32_t pid) = 0;
    // Where the mail program is installed, for an instance that could not say.
    virtual ApplicationLocation defaultLocation() = 0;
    // Starts the mail program and brings it forward. `completion` gets nothing on success or
    // the error's description; it may run on any thread.
    virtual void open(const ApplicationLocation& location,
                      std::function<void(std::optional<QString> error)> completion) = 0;
};

// Reasons to hold back an automatic presentation (raw values are the stored ones).
enum WhatsNewDeliveryBlocker : int { modalWindow = 1, recoveryPending = 2 };

struct WhatsNewDecision {
    enum class Kind { nothing, ready, blocked };
    Kind kind = Kind::nothing;
    // The build the user upgraded from, for ready and blocked.
    QString pendingPreviousBuild;
};

// Which builds' "what's new" the user has been shown. Its keys live in the user defaults
// the delegate holds.
class WhatsNewDelivery {
public:
    static inline const QString pendingPreviousBuildKey = QStringLiteral("whatsNew.pendingPreviousBuild");
    static inline const QString lastPresentedBuildKey = QStringLiteral("whatsNew.lastPresentedBuild");
    // The release build the delegate's bookkeeping is created with.
    static inline const QString releaseBuild = QStringLiteral("100");

    virtual ~WhatsNewDelivery() = default;
    virtual void registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild) = 0;
    virtual WhatsNewDecision automaticDecision(const QString& currentBuild, bool hasCompletedOnboarding,
                                               int blockers) = 0;
    // False (dropping the pending build) when the build is not the release build or was
    // already presented.
    virtual bool shouldBeginAutomaticPresentation(const QString& build) = 0;
};

// One of the application's windows as the window protocol drives it. Main thread.
class AppWindow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isVisible() const = 0;
    // Whether it has the keyboard (the active window).
    virtual bool isKeyWindow() const = 0;
    virtual void setLevel(WindowLevel level) = 0;
    // Shows it in front and gives it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
    // Shows it in front even while another application is active.
    virtual void orderFrontRegardless() = 0;
    // Makes the window carry the application's main menu: its menus where the window can
    // show them, its shortcuts in any case. Called whenever the delegate shows the window,
    // so it must change nothing the second time.
    virtual void showMainMenu(MainMenu& menu) = 0;

Q_SIGNALS:
    // The window is about to close (it is only hidden; the object stays).
    void willClose();
};

// The shared window controllers of other parts of the product, each with its one window.
enum class ControllerWindow { inboxReset, scratchpad, help, whatsNew, onboarding, workspace };

class WindowControllers {
public:
    virtual ~WindowControllers() = default;
    // The controller's window; nothing when it has none.
    virtual AppWindow* window(ControllerWindow which) = 0;
    // Asks the controller to show its window in front with the keyboard.
    virtual void showWindow(ControllerWindow which) = 0;
    // Keeps the Inbox Reset window inside its screen's visible area.
    virtual void fitInboxResetToVisibleScreen(bool resetToPreferredSize, bool ensurePreferredHeight) = 0;
    // Refreshes the mail program's mailbox selection and looks for a pending recovery.
    virtual void prepareInboxResetForPresentation() = 0;
    // Rebuilds the what's-new content for the build the user upgraded from.
    virtual void prepareWhatsNew(const std::optional<QString>& previousBuild) = 0;
};

// The software updater.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    // Starts the updater (it starts nothing before onboarding is complete).
    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
};

// Application-wide work of other parts of the product that the commands start.
class ProductActions {
public:
    virtual ~ProductActions() = default;
    // Each confirms with the user and reports its own outcome.
    virtual QCoro::Task<> markSelectionAsSpam() = 0;
    virtual QCoro::Task<> createSpamRuleFromSelection() = 0;
    // Brings the follow-ups' states up to date for `now`.
    virtual void advanceOverdueFollowUps(const QDateTime& now) = 0;
};

// Learning the user's style from the sent mail, and its observable status. Main thread.
class StyleIndexing {
public:
    enum class StatusColor { gray, yellow, green };
    virtual ~StyleIndexing() = default;
    // Re-reads up to `limitPerAccount` sent messages per account. Throws CancelledError when
    // `token` is cancelled (checked between its steps) and std::exception with a readable
    // what() for any other failure. Sets the status itself while it runs and on success.
    // Answers whether a run took place: false when another run or a privacy wipe held style
    // learning, and nothing was done.
    virtual QCoro::Task<bool> reindex(int limitPerAccount, bool replacingProfiles, CancellationToken token) = 0;
    // Rebuilds the relationship memory from the stored samples, off the main thread.
    virtual QCoro::Task<> reloadConversationMemory() = 0;

    virtual void setRunning(bool running) = 0;
    virtual void setLastError(const std::optional<QString>& error) = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual void setStatusColor(StatusColor color) = 0;
    virtual QString currentStatusText() const = 0;
    virtual StatusColor currentStatusColor() const = 0;
};

// The permission to automate the mail program, and its diagnostics. The calls that reach
// the mail program block: never make them on the main thread.
class MailAccess {
public:
    virtual ~MailAccess() = default;
    // Runs a script; throws on failure (refused, timed out, not running).
    virtual QString runScript(const MailScript& script, std::chrono::seconds budget) = 0;
    // Whether the mail program runs now.
    virtual bool isMailRunning() = 0;
    // Forgets the user's automation decision for this application.
    virtual void resetAutomation() = 0;
    // Asks for the permission (the user may be prompted).
    virtual bool ensureMailAutomation(bool prompt) = 0;
    // What the permission watcher shows. Main thread.
    virtual void setMailAutomation(bool allowed) = 0;
};

// The accessibility permission's repair and the application's relaunch. Main thread.
class PermissionActions {
public:
    virtual ~PermissionActions() = default;
    virtual void resetAccessibility() = 0;
    virtual void openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor) = 0;
    // Starts a new instance and ends this one.
    virtual void relaunch() = 0;
};

// Delayed steps on the main thread, skipped when `context` is gone by then.
class LaunchScheduler {
public:
    virtual ~LaunchScheduler() = default;
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) = 0;
};

// The application as a whole.
class ApplicationControl {
public:
    virtual ~ApplicationControl() = default;
    // Asks the application to quit (after the current event).
    virtual void terminate() = 0;
    virtual bool hasModalWindow() const = 0;
    // Brings the application forward, ignoring other applications.
    virtual void activate() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Replaces the clipboard's contents with plain text.
    virtual void copyToPasteboard(const QString& text) = 0;
};

} // namespace quorvane
