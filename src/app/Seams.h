#pragma once

// What the application delegate needs of services that other parts of the product provide.
// Each is a small interface; AppEnvironment::system() plugs in the real implementation
// where one exists and a stand-in that says in the log what it would have done where the
// service is still to come. Tests plug in recorders.

#include "app/MyActions.h"
#include "settings/TelemetryEvent.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvane {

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

// Whether this process may read and write the mail program's windows.
class AccessibilityTrustCheck {
public:
    virtual ~AccessibilityTrustCheck() = default;
    virtual bool isTrusted() = 0;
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
    // Publishes identity, signature and correspondents to the plug-in's shared store.
    virtual void syncToExtension() = 0;
    virtual void refreshRemoteConfigIfStale() = 0;
    virtual void startTelemetry() = 0;
    virtual void recordTelemetry(const TelemetryEvent& event) = 0;
};

// The mail program starting and stopping.
class MailLifecycle {
public:
    enum class Change { terminated, launched };
    virtual ~MailLifecycle() = default;
    // Calls `changed` on the main thread whenever the mail program stops or starts.
    virtual void observe(std::function<void(Change)> changed) = 0;
    // The running mail program's process id; nothing when it does not run.
    virtual std::optional<std::int32_t> runningMailPid() = 0;
};

// Reasons to hold back an automatic presentation (raw values are the stored ones).
enum WhatsNewDeliveryBlocker : int { modalWindow = 1, recoveryPending = 2 };

struct WhatsNewDecision {
    enum class Kind { nothing, ready, blocked };
    Kind kind = Kind::nothing;
    // The build the user upgraded from, for ready and blocked.
    QString pendingPreviousBuild;
};

// Which builds' "what's new" the user has been shown.
class WhatsNewDelivery {
public:
    virtual ~WhatsNewDelivery() = default;
    virtual void registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild) = 0;
    virtual WhatsNewDecision automaticDecision(const QString& currentBuild, bool hasCompletedOnboarding,
                                               int blockers) = 0;
};

// Whether the mail program still runs the compose plug-in of an earlier build and needs a
// restart.
class MailExtensionRestartBookkeeping {
public:
    virtual ~MailExtensionRestartBookkeeping() = default;
    // True when a restart requirement is pending after this launch.
    virtual bool registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild,
                                std::optional<std::int32_t> mailPid, const QDateTime& now) = 0;
};

// The flows that present something after launch once nothing blocks them; each waits for
// the ones before it on its own.
class LaunchPresentations {
public:
    virtual ~LaunchPresentations() = default;
    virtual void showMailExtensionRestartRecoveryAlert() = 0;
    virtual void startUpdaterWhenMailRecoveryAllows() = 0;
    virtual void showAccessibilityUpgradeRecoveryWhenReady(int attemptsRemaining) = 0;
    virtual void presentPendingWhatsNewWhenReady(const QString& currentBuild, int attemptsRemaining) = 0;
    virtual void presentOnboardingWhenLaunchRecoveryAllows() = 0;
    virtual void mailApplicationLifecycleChanged(MailLifecycle::Change change) = 0;
};

// The application commands behind the menu items that open windows or start work.
class ApplicationCommands {
public:
    virtual ~ApplicationCommands() = default;
    virtual void openWorkspace() = 0;
    virtual void markSpam() = 0;
    virtual void createSpamRule() = 0;
    virtual void openSettings() = 0;
    virtual void requestMailAccess() = 0;
    virtual void diagnoseMail() = 0;
    virtual void checkForUpdates() = 0;
    virtual void openWhatsNew() = 0;
    virtual void openHelp() = 0;
    virtual void showAbout() = 0;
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
    // Brings the application's visible windows forward.
    virtual void activate() = 0;
};

} // namespace quorvane
