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

#include <QDir>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures: texts and traces as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << "\n  " << lines.join(QStringLiteral("\n  ")).toStdString();
}

namespace quorvane::test {

using Trace = std::shared_ptr<QStringList>;

inline QString describe(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("<none>");
}

class FakeInstances final : public InstanceRegistry {
public:
    explicit FakeInstances(Trace trace) : m_trace(std::move(trace)) {}
    std::vector<qint64> otherInstancePids() override
    {
        // What steps 2 and 3 left behind by now.
        const bool menu = AppDelegate::shared() && AppDelegate::shared()->mainMenu();
        const bool moved = QDir(Paths::dataDirectory()).exists();
        m_trace->append(QStringLiteral("instances.query menu=%1 moved=%2").arg(menu).arg(moved));
        return others;
    }
    void activate(qint64 pid) override { m_trace->append(QStringLiteral("instances.activate %1").arg(pid)); }
    std::vector<qint64> others;

private:
    Trace m_trace;
};

class FakeHotkeys final : public HotkeyRegistry {
public:
    explicit FakeHotkeys(Trace trace) : m_trace(std::move(trace)) {}
    bool registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action) override
    {
        m_trace->append(QStringLiteral("hotkeys.register %1 key=%2 mods=%3").arg(id).arg(keyCode, 0, 16).arg(modifiers, 0, 16));
        actions[id] = std::move(action);
        return true;
    }
    bool unregisterKey(quint32 id) override
    {
        m_trace->append(QStringLiteral("hotkeys.unregister %1").arg(id));
        actions.erase(id);
        return true;
    }
    void registerMyActionSlots(const std::map<int, Action>& bindings) override
    {
        QStringList slotList;
        for (const auto& [slot, action] : bindings)
            slotList.append(QString::number(slot));
        m_trace->append(QStringLiteral("hotkeys.myActions [%1]").arg(slotList.join(QLatin1Char(','))));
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

class FakeTrust final : public AccessibilityTrustCheck {
public:
    explicit FakeTrust(Trace trace) : m_trace(std::move(trace)) {}
    bool isTrusted() override
    {
        m_trace->append(QStringLiteral("trust.check"));
        return trusted;
    }
    bool trusted = false;

private:
    Trace m_trace;
};

class FakeTemplates final : public TemplateSource {
public:
    explicit FakeTemplates(Trace trace) : m_trace(std::move(trace)) {}
    QList<MyActionTemplate> templates() const override { return list; }
    bool hasPendingSave() const override { return pendingSave; }
    void save() override
    {
        m_trace->append(QStringLiteral("templates.save"));
        pendingSave = false;
    }
    void setTemplates(QList<MyActionTemplate> templates)
    {
        list = std::move(templates);
        Q_EMIT templatesChanged();
    }
    QList<MyActionTemplate> list;
    bool pendingSave = false;

private:
    Trace m_trace;
};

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
    bool visible = false;

private:
    Trace m_trace;
};

class FakeServices final : public LaunchServices {
public:
    FakeServices(Trace trace, DefaultsStore& defaults) : m_trace(std::move(trace)), m_defaults(defaults) {}
    void installServicesProvider() override { m_trace->append(QStringLiteral("services.servicesProvider")); }
    void installCrashReporter() override { m_trace->append(QStringLiteral("services.crashReporter")); }
    void installComposeActionRouter() override { m_trace->append(QStringLiteral("services.composeActionRouter")); }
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
        m_trace->append(QStringLiteral("telemetry %1 %2").arg(event.name, properties.join(QLatin1Char(','))).trimmed());
    }

private:
    Trace m_trace;
    DefaultsStore& m_defaults;
};

class FakeMail final : public MailLifecycle {
public:
    explicit FakeMail(Trace trace) : m_trace(std::move(trace)) {}
    void observe(std::function<void(Change)> changed) override
    {
        m_trace->append(QStringLiteral("mail.observe"));
        observer = std::move(changed);
    }
    std::optional<std::int32_t> runningMailPid() override { return pid; }
    std::function<void(Change)> observer;
    std::optional<std::int32_t> pid;

private:
    Trace m_trace;
};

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
        return decision;
    }
    WhatsNewDecision decision;

private:
    Trace m_trace;
};

class FakeRestart final : public MailExtensionRestartBookkeeping {
public:
    explicit FakeRestart(Trace trace) : m_trace(std::move(trace)) {}
    bool registerLaunch(const std::optional<QString>& lastSeenBuild, const QString& currentBuild,
                        std::optional<std::int32_t> mailPid, const QDateTime& now) override
    {
        m_trace->append(QStringLiteral("restart.registerLaunch %1 %2 pid=%3 at=%4")
                            .arg(describe(lastSeenBuild), currentBuild,
                                 mailPid ? QString::number(*mailPid) : QStringLiteral("<none>"),
                                 now.toString(Qt::ISODate)));
        return pending;
    }
    bool pending = false;

private:
    Trace m_trace;
};

class FakePresentations final : public LaunchPresentations {
public:
    explicit FakePresentations(Trace trace) : m_trace(std::move(trace)) {}
    void showMailExtensionRestartRecoveryAlert() override { m_trace->append(QStringLiteral("present.restartAlert")); }
    void startUpdaterWhenMailRecoveryAllows() override { m_trace->append(QStringLiteral("present.startUpdater")); }
    void showAccessibilityUpgradeRecoveryWhenReady(int attempts) override
    {
        m_trace->append(QStringLiteral("present.accessibilityRecovery %1").arg(attempts));
    }
    void presentPendingWhatsNewWhenReady(const QString& build, int attempts) override
    {
        m_trace->append(QStringLiteral("present.whatsNew %1 %2").arg(build).arg(attempts));
    }
    void presentOnboardingWhenLaunchRecoveryAllows() override { m_trace->append(QStringLiteral("present.onboarding")); }
    void mailApplicationLifecycleChanged(MailLifecycle::Change change) override
    {
        m_trace->append(change == MailLifecycle::Change::launched ? QStringLiteral("present.mailLaunched")
                                                                  : QStringLiteral("present.mailTerminated"));
    }

private:
    Trace m_trace;
};

class FakeCommands final : public ApplicationCommands {
public:
    explicit FakeCommands(Trace trace) : m_trace(std::move(trace)) {}
    void openWorkspace() override { m_trace->append(QStringLiteral("command.openWorkspace")); }
    void markSpam() override { m_trace->append(QStringLiteral("command.markSpam")); }
    void createSpamRule() override { m_trace->append(QStringLiteral("command.createSpamRule")); }
    void openSettings() override { m_trace->append(QStringLiteral("command.openSettings")); }
    void requestMailAccess() override { m_trace->append(QStringLiteral("command.requestMailAccess")); }
    void diagnoseMail() override { m_trace->append(QStringLiteral("command.diagnoseMail")); }
    void checkForUpdates() override { m_trace->append(QStringLiteral("command.checkForUpdates")); }
    void openWhatsNew() override { m_trace->append(QStringLiteral("command.openWhatsNew")); }
    void openHelp() override { m_trace->append(QStringLiteral("command.openHelp")); }
    void showAbout() override { m_trace->append(QStringLiteral("command.showAbout")); }

private:
    Trace m_trace;
};

// Keeps the delayed steps until the test runs them.
class FakeScheduler final : public LaunchScheduler {
public:
    explicit FakeScheduler(Trace trace) : m_trace(std::move(trace)) {}
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override
    {
        m_trace->append(QStringLiteral("schedule %1ms").arg(delay.count()));
        pending.push_back({delay, QPointer<QObject>(context), std::move(step)});
    }
    // Runs what is due, in the order it was scheduled; steps whose context is gone are skipped.
    void runAll()
    {
        auto due = std::move(pending);
        pending.clear();
        for (auto& entry : due) {
            if (entry.context)
                entry.step();
        }
    }
    struct Entry {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> step;
    };
    std::vector<Entry> pending;

private:
    Trace m_trace;
};

class FakeApplication final : public ApplicationControl {
public:
    explicit FakeApplication(Trace trace) : m_trace(std::move(trace)) {}
    void terminate() override { m_trace->append(QStringLiteral("application.terminate")); }
    bool hasModalWindow() const override { return modal; }
    void activate() override { m_trace->append(QStringLiteral("application.activate")); }
    bool modal = false;

private:
    Trace m_trace;
};

// A complete set of recorders with their own settings, defaults, clock and history.
struct FakeApp {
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
        restart = std::make_shared<FakeRestart>(trace);
        presentations = std::make_shared<FakePresentations>(trace);
        commands = std::make_shared<FakeCommands>(trace);
        scheduler = std::make_shared<FakeScheduler>(trace);
        application = std::make_shared<FakeApplication>(trace);
    }

    AppEnvironment environment()
    {
        AppEnvironment env;
        env.settings = &settings;
        env.defaults = &defaults;
        env.clock = &clock;
        env.activityHistory = [this]() -> ActivityHistoryStore& { return history; };
        env.instances = instances;
        env.makeStatusItem = [this] {
            trace->append(QStringLiteral("statusItem.create lastRunBuild=%1")
                              .arg(describe(defaults.string(QStringLiteral("lastRunBuild")))));
            auto item = std::make_unique<RecordingStatusItemHost>(statusItemHasButton);
            statusItem = item.get();
            item->onShow = [this] { trace->append(QStringLiteral("statusItem.show")); };
            return std::unique_ptr<StatusItemHost>(std::move(item));
        };
        env.makePanel = [this] {
            trace->append(QStringLiteral("panel.create"));
            auto made = std::make_unique<FakePanel>(trace);
            panel = made.get();
            return std::unique_ptr<FloatingPanelHost>(std::move(made));
        };
        env.hotkeys = hotkeys;
        env.accessibility = trust;
        env.templates = templates;
        env.services = services;
        env.mail = mail;
        env.whatsNew = whatsNew;
        env.mailExtensionRestart = restart;
        env.presentations = presentations;
        env.commands = commands;
        env.scheduler = scheduler;
        env.application = application;
        return env;
    }

    // The trace so far; the next take() starts after it.
    QStringList take()
    {
        QStringList taken = *trace;
        trace->clear();
        return taken;
    }

    bool translations;
    Trace trace;
    DefaultsStore defaults;
    AppSettings settings;
    FakeClock clock;
    ActivityHistoryStore history;
    bool statusItemHasButton = true;
    RecordingStatusItemHost* statusItem = nullptr;
    FakePanel* panel = nullptr;

    std::shared_ptr<FakeInstances> instances;
    std::shared_ptr<FakeHotkeys> hotkeys;
    std::shared_ptr<FakeTrust> trust;
    std::shared_ptr<FakeTemplates> templates;
    std::shared_ptr<FakeServices> services;
    std::shared_ptr<FakeMail> mail;
    std::shared_ptr<FakeWhatsNew> whatsNew;
    std::shared_ptr<FakeRestart> restart;
    std::shared_ptr<FakePresentations> presentations;
    std::shared_ptr<FakeCommands> commands;
    std::shared_ptr<FakeScheduler> scheduler;
    std::shared_ptr<FakeApplication> application;
};

inline MyActionTemplate makeTemplate(const char* uuid, const QString& name, const QString& body,
                                     std::optional<int> slot = std::nullopt)
{
    return {QUuid::fromString(QLatin1String(uuid)), name, body, slot};
}

} // namespace quorvane::test
