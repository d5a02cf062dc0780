/*
 * Stands in for the delegate's collaborators with objects whose public fields script their answers
 * and keep what they were handed. FakeApp builds the set over one trace, one clock and one
 * defaults store, and passes it on through environment(); a test then acts, calls take() and
 * compares the lines. Whatever would take time is moved by the test: FakeScheduler steps a virtual
 * timeline, FakeIndexing waits for finish(), and FakeMail lets a process end after a number of
 * looks. Script runs in FakeMailAccess go to a separate list under a mutex, since they come from a
 * worker thread.
 */
#pragma once

// Recorders for everything the application delegate drives. They share one trace, so a
// test can read the order in which the delegate called them.

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "foundation/Localization.h"
#include "foundation/Paths.h"
#include "platform/DefaultsStore.h"
#include "platform/statusitem/RecordingStatusItemHost.h"
#include "records/ActivityHistoryStore.h"
#include "settings/AppSettings.h"
#include "support/FakeClock.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <mutex>

#include "support/QtPrinters.h"

#include <memory>
#include <ostream>
#include <vector>


namespace quorvane::test {

using Trace = std::shared_ptr<QStringList>;

inline QString describe(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("<none>");
}

// With `others` left empty the application under test is alone; a test adds pids to play earlier
// instances.
class FakeInstances final : public InstanceRegistry {
public:
    explicit FakeInstances(Trace trace) : m_trace(std::move(trace)) {}
    std::vector<qint64> otherInstancePids() override
    {
        // What steps 2 and 3 left behind by now.
        const bool menu = AppDelegate::shared() && AppDelegate::shared()->mainMenu();
        // Both facts are read at the moment of the query, so the line proves what had happened by
        // then. The flags print as numbers, as in "menu=1 moved=0".
        const bool moved = QDir(Paths::dataDirectory()).exists();
        m_trace->append(QStringLiteral("instances.query menu=%1 moved=%2").arg(menu).arg(moved));
        return others;
    }
    void activate(qint64 pid) override { m_trace->append(QStringLiteral("instances.activate %1").arg(pid)); }
    std::vector<qint64> others;

private:
    Trace m_trace;
};

// Keeps the registered actions, so a test presses a key by calling the stored action itself.
class FakeHotkeys final : public HotkeyRegistry {
public:
    explicit FakeHotkeys(Trace trace) : m_trace(std::move(trace)) {}
    bool registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action) override
    {
        // Key and modifiers are written in base 16 without a prefix: key code 49 reads "key=31".
        m_trace->append(QStringLiteral("hotkeys.register %1 key=%2 mods=%3").arg(id).arg(keyCode, 0, 16).arg(modifiers, 0, 16));
        // Registering an id again replaces its action, while the trace keeps a line for both
        // calls.
        actions[id] = std::move(action);
        return true;
    }
    bool unregisterKey(quint32 id) override
    {
        // An id that was never registered is traced too and also answers true.
        m_trace->append(QStringLiteral("hotkeys.unregister %1").arg(id));
        actions.erase(id);
        return true;
    }
    void registerMyActionSlots(const std::map<int, Action>& bindings) override
    {
        // The map runs in ascending slot order, so the line does not depend on how the bindings
        // were built: slots 3 and 1 give "[1,3]", no bindings give "[]".
        QStringList slotList;
        for (const auto& [slot, action] : bindings)
            slotList.append(QString::number(slot));
        m_trace->append(QStringLiteral("hotkeys.myActions [%1]").arg(slotList.join(QLatin1Char(','))));
        // Replaces the whole set, so a slot left out of the new bindings is gone.
        myActions = bindings;
    }
    void unregisterAll() override
    {
        m_trace->append(QStringLiteral("hotkeys.unregisterAll"));
        actions.clear();
        myActions.clear();
    }
    std::map<quint32, Action> actions;
    std::map<int, Action> myActions;

private:
    Trace m_trace;
};

// Answers with whatever `trusted` holds at the time of the check, so a test can grant access
// between two checks. It starts out refused.
class FakeTrust final : public AccessibilityTrustCheck {
public:
    explicit FakeTrust(Trace trace) : m_trace(std::move(trace)) {}
    QCoro::Task<bool> isTrusted() override
    {
        m_trace->append(QStringLiteral("trust.check"));
        co_return trusted;
    }
    bool trusted = false;

private:
    Trace m_trace;
};

// Setting the list and having something to save are separate here: setTemplates() leaves
// `pendingSave` alone, and a test raises that flag itself.
class FakeTemplates final : public TemplateSource {
public:
    explicit FakeTemplates(Trace trace) : m_trace(std::move(trace)) {}
    QList<MyActionTemplate> templates() const override { return list; }
    bool hasPendingSave() const override { return pendingSave; }
    void save() override
    {
        m_trace->append(QStringLiteral("templates.save"));
        // Cleared as a real save would do, so a caller that asks hasPendingSave() again does not
        // save twice.
        pendingSave = false;
    }
    void setTemplates(QList<MyActionTemplate> templates)
    {
        // The list changes before the signal goes out, so a slot that reads templates() sees the
        // new one.
        list = std::move(templates);
        Q_EMIT templatesChanged();
    }
    QList<MyActionTemplate> list;
    bool pendingSave = false;

private:
    Trace m_trace;
};

// Only showWithCues() and orderOut() change `visible`. A cue handed over through useExternalCue()
// leaves it as it was, so a test can tell whether the caller showed the panel as well.
class FakePanel final : public FloatingPanelHost {
public:
    explicit FakePanel(Trace trace) : m_trace(std::move(trace)) {}
    bool isVisible() const override { return visible; }
    void showWithCues() override
    {
        m_trace->append(QStringLiteral("panel.showWithCues"));
        visible = true;
    }
    void orderOut() override
    {
        m_trace->append(QStringLiteral("panel.orderOut"));
        visible = false;
    }
    void useExternalCue(const QString& text, bool persistInRecents, bool asReply) override
    {
        m_trace->append(QStringLiteral("panel.cue %1 persist=%2 reply=%3").arg(text).arg(persistInRecents).arg(asReply));
    }
    void setLevel(WindowLevel newLevel) override
    {
        level = newLevel;
        // The level is traced as the enumerator's number, here and in FakeWindow, so expected
        // lines depend on the order of WindowLevel.
        m_trace->append(QStringLiteral("panel.level %1").arg(int(newLevel)));
    }
    bool visible = false;
    WindowLevel level = WindowLevel::floating;

private:
    Trace m_trace;
};

// Records launch steps without performing them. Two lines carry more than a name: the remote
// configuration step adds the stored build, and telemetry adds the event's properties.
class FakeServices final : public LaunchServices {
public:
    FakeServices(Trace trace, DefaultsStore& defaults) : m_trace(std::move(trace)), m_defaults(defaults) {}
    void installServicesProvider() override { m_trace->append(QStringLiteral("services.servicesProvider")); }
    void installCrashReporter() override { m_trace->append(QStringLiteral("services.crashReporter")); }
    void installComposeActionRouter() override { m_trace->append(QStringLiteral("services.composeActionRouter")); }
    void installFollowUps() override { m_trace->append(QStringLiteral("services.followUps")); }
    void syncToExtension() override { m_trace->append(QStringLiteral("services.syncToExtension")); }
    void refreshRemoteConfigIfStale() override
    {
        // The launch keys are written just before.
        m_trace->append(QStringLiteral("services.remoteConfig lastSeenBuild=%1")
                            .arg(describe(m_defaults.string(AppDelegate::lastSeenBuildKey))));
    }
    void startTelemetry() override { m_trace->append(QStringLiteral("services.startTelemetry")); }
    void recordTelemetry(const TelemetryEvent& event) override
    {
        QStringList properties;
        for (auto it = event.properties.begin(); it != event.properties.end(); ++it)
            properties.append(it.key() + QLatin1Char('=') + it.value().toString());
        // Trimming drops the space left behind when an event has no properties, so one named
        // "opened" reads "telemetry opened".
        m_trace->append(QStringLiteral("telemetry %1 %2").arg(event.name, properties.join(QLatin1Char(','))).trimmed());
    }

private:
    Trace m_trace;
    // A reference rather than a copy, so the remote configuration step sees what was written since
    // this object was made.
    DefaultsStore& m_defaults;
};

// The mail program as a set of scripted processes.
class FakeMail final : public MailLifecycle {
public:
    struct Process {
        std::int32_t pid = 0;
        std::optional<ApplicationLocation> location;
        // How a quit request goes: refused, or the process ends after this many later
        // looks at the running list (-1: never).
        bool refusesQuit = false;
        int quitsAfterLooks = 0;
        // Set by requestQuit(). The process stays listed until runningMail() finds its looks used
        // up.
        bool quitting = false;
    };

    explicit FakeMail(Trace trace) : m_trace(std::move(trace)) {}
    // Keeps the latest callback only. Nothing in this class calls it; a test reports a change by
    // calling `observer`.
    void observe(std::function<void(Change)> changed) override
    {
        m_trace->append(QStringLiteral("mail.observe"));
        observer = std::move(changed);
    }
    // Each call is one look and moves quitting processes along. With quitsAfterLooks at 2, the two
    // looks after the request still list the process and the third removes it; at 0 the first look
    // already does. At -1 neither branch applies, so it stays.
    QCoro::Task<QList<RunningMail>> runningMail() override
    {
        for (auto it = processes.begin(); it != processes.end();) {
            if (it->quitting && it->quitsAfterLooks == 0) {
                // erase() hands back the following element, so the loop goes on without stepping,
                // which would skip one.
                it = processes.erase(it);
                continue;
            }
            if (it->quitting && it->quitsAfterLooks > 0)
                --it->quitsAfterLooks;
            ++it;
        }
        QList<RunningMail> running;
        for (const Process& p : processes)
            running.append({p.pid, p.location});
        co_return running;
    }
    QCoro::Task<> activate(std::int32_t pid) override
    {
        m_trace->append(QStringLiteral("mail.activate %1").arg(pid));
        co_return;
    }
    // True means only that the request was accepted; the process is still listed until a later
    // look. A refusing process and an unknown pid both give false.
    QCoro::Task<bool> requestQuit(std::int32_t pid) override
    {
        m_trace->append(QStringLiteral("mail.quit %1").arg(pid));
        for (Process& p : processes) {
            if (p.pid == pid) {
                if (p.refusesQuit)
                    co_return false;
                p.quitting = true;
                co_return true;
            }
        }
        co_return false;
    }
    ApplicationLocation defaultLocation() override { return {QStringLiteral("/usr/bin/quorvane-mailhost"), {}}; }
    // The completion runs before open() returns. On success the new process is listed first, so a
    // completion that looks for running mail finds it; pids count up from 9000. With `openError`
    // set, no process is added and the completion gets that text.
    void open(const ApplicationLocation& location, std::function<void(std::optional<QString> error)> completion) override
    {
        m_trace->append(QStringLiteral("mail.open %1 %2").arg(location.executable, location.arguments.join(QLatin1Char(' '))).trimmed());
        if (!openError)
            processes.append(Process{nextPid++, location});
        completion(openError);
    }
    // Sets the one running process (none for nothing).
    void setRunning(std::optional<std::int32_t> pid)
    {
        // Earlier processes vanish at once, quitting or not, and `observer` is not told.
        processes.clear();
        if (pid)
            processes.append(Process{*pid, ApplicationLocation{QStringLiteral("/opt/mail"), {QStringLiteral("--sample")}}});
    }

    std::function<void(Change)> observer;
    QList<Process> processes;
    // While unset, every open succeeds. Once set, it fails each open until the test clears it.
    std::optional<QString> openError;
    std::int32_t nextPid = 9000;

private:
    Trace m_trace;
};

// Hands out scripted decisions. By default `decision` is returned as it stands, whatever the
// number of blockers; `followBlockers` makes the kind depend on them.
class FakeWhatsNew final : public WhatsNewDelivery {
public:
    explicit FakeWhatsNew(Trace trace) : m_trace(std::move(trace)) {}
    void registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild) override
    {
        m_trace->append(QStringLiteral("whatsNew.registerLaunch %1 %2").arg(describe(lastSeenBuild), currentBuild));
    }
    WhatsNewDecision automaticDecision(const QString& currentBuild, bool onboarded, int blockers) override
    {
        m_trace->append(QStringLiteral("whatsNew.decision %1 onboarded=%2 blockers=%3").arg(currentBuild).arg(onboarded).arg(blockers));
        // A copy, so that the scripted decision keeps its own kind. With followBlockers on, a
        // pending decision answers blocked for 2 blockers and ready once there are 0, while a
        // decision of nothing stays nothing.
        WhatsNewDecision answer = decision;
        // A pending presentation waits while anything blocks it.
        if (answer.kind != WhatsNewDecision::Kind::nothing && followBlockers)
            answer.kind = blockers ? WhatsNewDecision::Kind::blocked : WhatsNewDecision::Kind::ready;
        return answer;
    }
    bool shouldBeginAutomaticPresentation(const QString& build) override
    {
        m_trace->append(QStringLiteral("whatsNew.shouldBegin %1").arg(build));
        return shouldBegin;
    }
    WhatsNewDecision decision;
    bool followBlockers = false;
    bool shouldBegin = true;

private:
    Trace m_trace;
};

// A window that shows, takes the keyboard and closes when told.
class FakeWindow final : public AppWindow {
public:
    // The name becomes part of each line, as in "window.settings makeKey", which keeps windows
    // apart in the shared trace.
    FakeWindow(Trace trace, QString name) : m_trace(std::move(trace)), m_name(std::move(name)) {}
    bool isVisible() const override { return visible; }
    bool isKeyWindow() const override { return key; }
    void setLevel(WindowLevel newLevel) override
    {
        level = newLevel;
        m_trace->append(QStringLiteral("window.%1 level %2").arg(m_name).arg(int(newLevel)));
    }
    void makeKeyAndOrderFront() override
    {
        // Taking the keyboard implies being visible. orderFrontRegardless() sets only `visible`
        // and leaves `key` alone, so the two ways of showing can be told apart.
        visible = key = true;
        m_trace->append(QStringLiteral("window.%1 makeKey").arg(m_name));
    }
    void orderFrontRegardless() override
    {
        visible = true;
        m_trace->append(QStringLiteral("window.%1 orderFront").arg(m_name));
    }
    // Keeps the address without owning the menu, and leaves no line in the trace.
    void showMainMenu(MainMenu& menu) override { mainMenu = &menu; }
    // The user closes it.
    void close()
    {
        // Sent while both flags are still true, so a slot that asks during closing finds this
        // window visible and key. A count of open windows made there has to leave it out.
        Q_EMIT willClose();
        visible = key = false;
    }
    bool visible = false;
    bool key = false;
    WindowLevel level = WindowLevel::normal;
    // The main menu the window was given to carry.
    MainMenu* mainMenu = nullptr;

private:
    Trace m_trace;
    QString m_name;
};

// Gives the names used in trace lines. The switch has no default, which lets a compiler warn when
// an enumerator lacks a name; the empty string after it covers values outside the enumeration.
inline QString windowName(ControllerWindow which)
{
    switch (which) {
    case ControllerWindow::inboxReset: return QStringLiteral("inboxReset");
    case ControllerWindow::scratchpad: return QStringLiteral("scratchpad");
    case ControllerWindow::help: return QStringLiteral("help");
    case ControllerWindow::whatsNew: return QStringLiteral("whatsNew");
    case ControllerWindow::onboarding: return QStringLiteral("onboarding");
    case ControllerWindow::workspace: return QStringLiteral("workspace");
    }
    return {};
}

// All windows exist from the start, and `missing` makes chosen ones look as if they had not been
// made yet.
class FakeControllers final : public WindowControllers {
public:
    explicit FakeControllers(Trace trace) : m_trace(std::move(trace))
    {
        // A new enumerator must be added here too: window() and operator[] look up with at(),
        // which throws for a window that is not in the map.
        for (ControllerWindow which : {ControllerWindow::inboxReset, ControllerWindow::scratchpad, ControllerWindow::help,
                                       ControllerWindow::whatsNew, ControllerWindow::onboarding, ControllerWindow::workspace})
            windows[which] = std::make_unique<FakeWindow>(m_trace, windowName(which));
    }
    // A window listed in `missing` reads as null although its fake exists, and a test still
    // reaches that fake through operator[].
    AppWindow* window(ControllerWindow which) override { return missing.contains(int(which)) ? nullptr : windows.at(which).get(); }
    // Does not make the FakeWindow visible or key; it leaves a line and, with makesWindowWhenShown
    // on, lifts the window out of `missing`. That plays a controller that makes its window on
    // first showing.
    void showWindow(ControllerWindow which) override
    {
        m_trace->append(QStringLiteral("controllers.show %1").arg(windowName(which)));
        if (makesWindowWhenShown)
            missing.remove(int(which));
    }
    void fitInboxResetToVisibleScreen(bool reset, bool ensureHeight) override
    {
        m_trace->append(QStringLiteral("controllers.fitInboxReset reset=%1 height=%2").arg(reset).arg(ensureHeight));
    }
    void prepareInboxResetForPresentation() override { m_trace->append(QStringLiteral("controllers.prepareInboxReset")); }
    void prepareWhatsNew(const std::optional<QString>& previousBuild) override
    {
        m_trace->append(QStringLiteral("controllers.prepareWhatsNew %1").arg(describe(previousBuild)));
    }
    FakeWindow& operator[](ControllerWindow which) { return *windows.at(which); }

    std::map<ControllerWindow, std::unique_ptr<FakeWindow>> windows;
    QSet<int> missing;
    bool makesWindowWhenShown = false;

private:
    Trace m_trace;
};

class FakeUpdater final : public UpdateController {
public:
    explicit FakeUpdater(Trace trace) : m_trace(std::move(trace)) {}
    void start() override { m_trace->append(QStringLiteral("updater.start")); }
    void checkForUpdates() override { m_trace->append(QStringLiteral("updater.check")); }

private:
    Trace m_trace;
};

// The two selection actions finish without suspending, so a caller that awaits them goes straight
// on.
class FakeActions final : public ProductActions {
public:
    explicit FakeActions(Trace trace) : m_trace(std::move(trace)) {}
    QCoro::Task<> markSelectionAsSpam() override
    {
        m_trace->append(QStringLiteral("actions.markSpam"));
        co_return;
    }
    QCoro::Task<> createSpamRuleFromSelection() override
    {
        m_trace->append(QStringLiteral("actions.spamRule"));
        co_return;
    }
    void advanceOverdueFollowUps(const QDateTime& now) override
    {
        // ISODate leaves out milliseconds, so two times within the same second give the same line.
        m_trace->append(QStringLiteral("actions.advanceFollowUps %1").arg(now.toString(Qt::ISODate)));
    }

private:
    Trace m_trace;
};

// A style indexer whose run ends when the test says how.
class FakeIndexing final : public StyleIndexing {
public:
    // What a run ends with: success returns true, refused returns false and failure throws.
    enum class Outcome { success, failure, refused };
    explicit FakeIndexing(Trace trace) : m_trace(std::move(trace)) {}
    // Traces the request, then suspends until finish() opens the gate, so a test can look at the
    // state in the middle of a run. The token is checked only after that and before the outcome,
    // so a cancelled run ends as cancelled even when the test asked for success or failure.
    QCoro::Task<bool> reindex(int limit, bool replacing, CancellationToken token) override
    {
        m_trace->append(QStringLiteral("indexer.reindex limit=%1 replacing=%2").arg(limit).arg(replacing));
        // A fresh promise for each run, since a finished one cannot be waited on again.
        m_gate.emplace();
        m_gate->start();
        QFuture<void> done = m_gate->future();
        co_await done;
        token.throwIfCancelled();
        if (outcome == Outcome::failure)
            throw std::runtime_error("Mail is not running.");
        co_return outcome != Outcome::refused;
    }
    QCoro::Task<> reloadConversationMemory() override
    {
        m_trace->append(QStringLiteral("indexer.reloadMemory"));
        co_return;
    }
    // The status setters both trace and keep their value, and the current getters return the last
    // one set. A caller that saves the status and puts it back later therefore gets its own text
    // and colour again.
    void setRunning(bool running) override
    {
        isRunning = running;
        m_trace->append(QStringLiteral("status.running %1").arg(running));
    }
    void setLastError(const std::optional<QString>& error) override
    {
        lastError = error;
        m_trace->append(QStringLiteral("status.error %1").arg(describe(error)));
    }
    void setStatusText(const QString& text) override
    {
        statusText = text;
        m_trace->append(QStringLiteral("status.text %1").arg(text));
    }
    void setStatusColor(StatusColor color) override
    {
        statusColor = color;
        m_trace->append(QStringLiteral("status.color %1").arg(int(color)));
    }
    QString currentStatusText() const override { return statusText; }
    StatusColor currentStatusColor() const override { return statusColor; }
    // Ends the run under way (its checks for cancellation happen here).
    void finish(Outcome how)
    {
        // Set before the gate opens, because reindex() reads it when it resumes. Before any run
        // has started there is no gate and only the outcome changes.
        outcome = how;
        if (m_gate)
            m_gate->finish();
    }

    bool isRunning = false;
    std::optional<QString> lastError;
    QString statusText;
    StatusColor statusColor = StatusColor::gray;
    Outcome outcome = Outcome::success;

private:
    Trace m_trace;
    std::optional<QPromise<void>> m_gate;
};

// Mail automation with scripted probe answers; calls arrive from a worker thread.
class FakeMailAccess final : public MailAccess {
public:
    explicit FakeMailAccess(Trace trace) : m_trace(std::move(trace)) {}
    QString runScript(const MailScript& script, std::chrono::seconds budget) override
    {
        std::lock_guard lock(mutex);
        // Noted before the answer is looked up, so a run that fails is counted as well.
        calls << QStringLiteral("run %1 %2s").arg(script.family).arg(budget.count());
        lastSource = script.source;
        // Running out of answers fails in the same way as a scripted failure. With an empty entry
        // followed by "ok", the first run throws, the second returns "ok" and the third throws
        // again.
        if (probeAnswers.isEmpty())
            throw std::runtime_error("refused");
        const std::optional<QString> answer = probeAnswers.takeFirst();
        if (!answer)
            throw std::runtime_error("refused");
        return *answer;
    }
    bool isMailRunning() override
    {
        std::lock_guard lock(mutex);
        return runningAnswers.isEmpty() ? true : runningAnswers.takeFirst();
    }
    void resetAutomation() override
    {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("resetAutomation");
    }
    bool ensureMailAutomation(bool prompt) override
    {
        std::lock_guard lock(mutex);
        calls << QStringLiteral("ensure prompt=%1").arg(prompt);
        return true;
    }
    // Goes to the shared trace instead of `calls`, so its place among the delegate's other steps
    // can be checked.
    void setMailAutomation(bool allowed) override { m_trace->append(QStringLiteral("watcher.mailAutomation %1").arg(allowed)); }

    // Guards the calls, the last source and both answer lists. A test that reads or changes them
    // while a worker may still be running has to hold it too.
    std::mutex mutex;
    QStringList calls;
    QString lastSource;
    // One answer per script run, in order; nothing: the run fails.
    QList<std::optional<QString>> probeAnswers;
    // One answer per question whether the mail program runs; none left: it runs.
    QList<bool> runningAnswers;

private:
    Trace m_trace;
};

// Only leaves lines: no permission is reset, no pane opens, and relaunch() returns to its caller
// with the process still running.
class FakePermissions final : public PermissionActions {
public:
    explicit FakePermissions(Trace trace) : m_trace(std::move(trace)) {}
    void resetAccessibility() override { m_trace->append(QStringLiteral("permissions.resetAccessibility")); }
    void openSettingsPane(const QString& modern, const QString& legacy) override
    {
        m_trace->append(QStringLiteral("permissions.openPane %1 %2").arg(modern, legacy));
    }
    void relaunch() override { m_trace->append(QStringLiteral("permissions.relaunch")); }

private:
    Trace m_trace;
};

// Alerts answered by script. While one is up, `whileUp` runs (the nested event loop of a
// real modal alert: timers fire meanwhile) and the application counts a modal window.
class FakeAlerts final : public AlertPresenter {
public:
    FakeAlerts(Trace trace, bool& modal) : m_trace(std::move(trace)), m_modal(modal) {}
    int runModal(const AlertSpec& alert) override
    {
        m_trace->append(QStringLiteral("alert %1").arg(alert.id));
        // Recorded before `whileUp` runs, so an outer alert comes before any alert raised while it
        // is up.
        shown.append(alert);
        // Restored afterwards rather than cleared: an alert raised from `whileUp` must not end the
        // modal state of the one beneath it.
        const bool wasModal = m_modal;
        m_modal = true;
        if (whileUp)
            whileUp(alert);
        m_modal = wasModal;
        // Taken after `whileUp`, which may thus still add the answer. A nested alert takes its
        // answer first: with answers 1 and 2, the inner alert gets 1 and the outer one 2. Without
        // any answer left the result is 0.
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    QList<AlertSpec> shown;
    QList<int> answers;
    std::function<void(const AlertSpec&)> whileUp;

private:
    Trace m_trace;
    // FakeApp binds this to FakeApplication::modal, so hasModalWindow() is true while an alert is
    // up.
    bool& m_modal;
};

// Keeps the delayed steps on a virtual timeline that the test moves.
class FakeScheduler final : public LaunchScheduler {
public:
    FakeScheduler(Trace trace, FakeClock& clock) : m_trace(std::move(trace)), m_clock(clock) {}
    // Stores the step with its due time on the virtual timeline; nothing runs until runAll() or
    // advance(). The context is held weakly, so a step whose context was destroyed is dropped, and
    // one scheduled with a null context never runs.
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override
    {
        if (traceSchedules)
            m_trace->append(QStringLiteral("schedule %1ms").arg(delay.count()));
        pending.push_back({now + delay, delay, QPointer<QObject>(context), std::move(step), m_serial++});
    }
    // Runs the steps scheduled so far, in order, whatever their delay; steps they schedule
    // wait for the next call. Steps whose context is gone are skipped.
    void runAll()
    {
        // Moved out first, because steps may schedule others, and growing `pending` during the
        // loop would invalidate it.
        auto due = std::move(pending);
        pending.clear();
        // Stable, so steps due at the same time keep the order in which they were scheduled.
        std::stable_sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
        for (auto& entry : due) {
            // Time moves only forward, and by the difference: steps due at 200 and 500 ms advance
            // the clock by 200 and then 300. A step already due runs without moving it.
            if (entry.at > now) {
                m_clock.advance(entry.at - now);
                now = entry.at;
            }
            if (entry.context)
                entry.step();
        }
    }
    // Moves time forward by `by`, running every step that falls due on the way (those the
    // steps schedule included), earliest first.
    void advance(std::chrono::milliseconds by)
    {
        // The end is fixed before any step runs. For advance(1000ms) with a step due at 300 that
        // schedules another 400 later, the steps run at 300 and 700 and time ends at 1000.
        const std::chrono::milliseconds until = now + by;
        while (true) {
            // Searched anew each round, since the step just run may have added an earlier one. The
            // serial number settles equal times in scheduling order.
            auto next = std::min_element(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) {
                return a.at != b.at ? a.at < b.at : a.serial < b.serial;
            });
            if (next == pending.end() || next->at > until)
                break;
            // Taken out before it runs: the step may schedule more, which can move the vector's
            // storage and leave `next` dangling.
            Entry entry = std::move(*next);
            pending.erase(next);
            if (entry.at > now) {
                m_clock.advance(entry.at - now);
                now = entry.at;
            }
            if (entry.context)
                entry.step();
        }
        // A step may have moved time itself (an alert's own waiting).
        if (until > now) {
            m_clock.advance(until - now);
            now = until;
        }
    }
    struct Entry {
        std::chrono::milliseconds at;
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> step;
        quint64 serial;
    };
    std::vector<Entry> pending;
    // Counts from zero and says nothing about the date in FakeClock. The scheduler moves both by
    // the same amounts.
    std::chrono::milliseconds now{0};
    // Turned off by tests that compare lines without caring about delays.
    bool traceSchedules = true;

private:
    Trace m_trace;
    FakeClock& m_clock;
    quint64 m_serial = 0;
};

class FakeApplication final : public ApplicationControl {
public:
    explicit FakeApplication(Trace trace) : m_trace(std::move(trace)) {}
    void terminate() override { m_trace->append(QStringLiteral("application.terminate")); }
    bool hasModalWindow() const override { return modal; }
    void activate() override { m_trace->append(QStringLiteral("application.activate")); }
    void setActivationPolicy(ActivationPolicy newPolicy) override
    {
        policy = newPolicy;
        m_trace->append(newPolicy == ActivationPolicy::regular ? QStringLiteral("application.regular")
                                                               : QStringLiteral("application.accessory"));
    }
    // Not traced; a test reads the text from `pasteboard`, which holds the last copy only.
    void copyToPasteboard(const QString& text) override { pasteboard = text; }
    bool modal = false;
    ActivationPolicy policy = ActivationPolicy::accessory;
    QString pasteboard;

private:
    Trace m_trace;
};

// A complete set of recorders with their own settings, defaults, clock and history.
struct FakeApp {
    // Leaves the panel, status item, settings and about windows unmade; their factories in
    // environment() create them on demand.
    explicit FakeApp(const QString& historyFile)
        : translations((installTranslations(), true))
        , trace(std::make_shared<QStringList>())
        , settings(defaults)
        , history(historyFile)
    {
        instances = std::make_shared<FakeInstances>(trace);
        hotkeys = std::make_shared<FakeHotkeys>(trace);
        trust = std::make_shared<FakeTrust>(trace);
        templates = std::make_shared<FakeTemplates>(trace);
        services = std::make_shared<FakeServices>(trace, defaults);
        mail = std::make_shared<FakeMail>(trace);
        whatsNew = std::make_shared<FakeWhatsNew>(trace);
        controllers = std::make_shared<FakeControllers>(trace);
        updater = std::make_shared<FakeUpdater>(trace);
        actions = std::make_shared<FakeActions>(trace);
        indexing = std::make_shared<FakeIndexing>(trace);
        mailAccess = std::make_shared<FakeMailAccess>(trace);
        permissions = std::make_shared<FakePermissions>(trace);
        scheduler = std::make_shared<FakeScheduler>(trace, clock);
        application = std::make_shared<FakeApplication>(trace);
        // Needs `application` to exist already, as it binds to that object's modal flag.
        alerts = std::make_shared<FakeAlerts>(trace, application->modal);
    }

    // The result points into this object, and its factories capture `this`, so the FakeApp must
    // outlive whatever uses the environment and must not be moved. The shared recorders are the
    // same ones a test reaches through the fields below.
    AppEnvironment environment()
    {
        AppEnvironment env;
        env.settings = &settings;
        env.defaults = &defaults;
        env.clock = &clock;
        env.sleeper = &sleeper;
        env.activityHistory = [this]() -> ActivityHistoryStore& { return history; };
        env.instances = instances;
        env.makeStatusItem = [this] {
            // Shows the stored build as it was when the item was made, which tells whether the
            // launch had already written that key.
            trace->append(QStringLiteral("statusItem.create lastRunBuild=%1")
                              .arg(describe(defaults.string(QStringLiteral("lastRunBuild")))));
            // statusItemHasButton is read only now, so a test must change it before the delegate
            // makes the item.
            auto item = std::make_unique<RecordingStatusItemHost>(statusItemHasButton);
            statusItem = item.get();
            item->onShow = [this] { trace->append(QStringLiteral("statusItem.show")); };
            return std::unique_ptr<StatusItemHost>(std::move(item));
        };
        env.makePanel = [this] {
            trace->append(QStringLiteral("panel.create"));
            auto made = std::make_unique<FakePanel>(trace);
            // The caller owns the panel and this pointer merely watches it; it dangles once the
            // owner destroys the panel. The status item, settings and about pointers work the same
            // way.
            panel = made.get();
            return std::unique_ptr<FloatingPanelHost>(std::move(made));
        };
        env.hotkeys = hotkeys;
        env.accessibility = trust;
        env.templates = templates;
        env.services = services;
        env.mail = mail;
        env.whatsNew = whatsNew;
        env.makeSettingsWindow = [this]() -> std::unique_ptr<AppWindow> {
            trace->append(QStringLiteral("window.settings create"));
            auto window = std::make_unique<FakeWindow>(trace, QStringLiteral("settings"));
            settingsWindow = window.get();
            return window;
        };
        env.makeAboutWindow = [this]() -> std::unique_ptr<AppWindow> {
            trace->append(QStringLiteral("window.about create"));
            auto window = std::make_unique<FakeWindow>(trace, QStringLiteral("about"));
            aboutWindow = window.get();
            return window;
        };
        env.windows = controllers;
        env.updater = updater;
        env.actions = actions;
        env.styleIndexing = indexing;
        env.mailAccess = mailAccess;
        env.permissions = permissions;
        env.alerts = alerts;
        env.scheduler = scheduler;
        env.application = application;
        return env;
    }

    // The trace so far; the next take() starts after it.
    QStringList take()
    {
        // Copies and then clears the list in place, because every recorder holds the same shared
        // pointer; putting a new list into `trace` would cut them off.
        QStringList taken = *trace;
        trace->clear();
        return taken;
    }

    // Must stay the first member: its initialiser installs the translations, and members are
    // initialised in declaration order. For the same reason `defaults` precedes `settings`, and
    // `clock` precedes `sleeper`.
    bool translations;
    Trace trace;
    DefaultsStore defaults;
    AppSettings settings;
    FakeClock clock;
    FakeSleeper sleeper{clock};
    ActivityHistoryStore history;
    bool statusItemHasButton = true;
    // Null until the matching factory has run, so a null pointer also shows that the delegate
    // never asked for the object. After a second call it points to the newest one.
    RecordingStatusItemHost* statusItem = nullptr;
    FakePanel* panel = nullptr;
    FakeWindow* settingsWindow = nullptr;
    FakeWindow* aboutWindow = nullptr;

    std::shared_ptr<FakeInstances> instances;
    std::shared_ptr<FakeHotkeys> hotkeys;
    std::shared_ptr<FakeTrust> trust;
    std::shared_ptr<FakeTemplates> templates;
    std::shared_ptr<FakeServices> services;
    std::shared_ptr<FakeMail> mail;
    std::shared_ptr<FakeWhatsNew> whatsNew;
    std::shared_ptr<FakeControllers> controllers;
    std::shared_ptr<FakeUpdater> updater;
    std::shared_ptr<FakeActions> actions;
    std::shared_ptr<FakeIndexing> indexing;
    std::shared_ptr<FakeMailAccess> mailAccess;
    std::shared_ptr<FakePermissions> permissions;
    std::shared_ptr<FakeScheduler> scheduler;
    std::shared_ptr<FakeApplication> application;
    std::shared_ptr<FakeAlerts> alerts;
};

// What the user got to see: alerts, windows given the keyboard, the updater started.
inline QStringList shown(const QStringList& trace)
{
    // Keeps the order of the trace. "window.help makeKey" passes, while "window.help orderFront"
    // and "application.activate" are left out.
    QStringList out;
    for (const QString& line : trace)
        if (line.startsWith(QLatin1String("alert ")) || line.endsWith(QLatin1String(" makeKey")) ||
            line == QLatin1String("updater.start"))
            out << line;
    return out;
}

inline MyActionTemplate makeTemplate(const char* uuid, const QString& name, const QString& body,
                                     std::optional<int> slot = std::nullopt)
{
    // Text that is not a well-formed UUID gives the null id without an error, so two such
    // templates would share one id.
    return {QUuid::fromString(QLatin1String(uuid)), name, body, slot};
}

} // namespace quorvane::test
