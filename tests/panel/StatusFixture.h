/*
 * Puts a real PanelViewModel and PanelView over collaborators whose answers come from plain
 * members of the fixture. The constructor's callbacks capture the fixture and read those members
 * when called, so a test can change an answer after the view exists. A changed answer reaches the
 * panel through settle, storeKeys or recheckPermissions, which make the real store, cache or
 * watcher ask again and wait for it. What the panel then asks for is read back from two ordered
 * logs: the delegate's calls and the fixture's steps.
 */
#pragma once

// A panel whose footer and banners run over fakes: a readiness store with scripted verdicts,
// a key-presence cache over a scripted keyring, a permission watcher with scripted answers,
// and a delegate that records what it was asked.

#include "AsyncSupport.h"
#include "PanelFixture.h"
#include "drafting/ProviderKeyPresence.h"
#include "foundation/MainThread.h"
#include "panel/PanelBanners.h"
#include "panel/PanelFooter.h"
#include "providers/LocalProviderReadinessStore.h"
#include "shell/PermissionWatcher.h"
#include "shell/RepeatingTimer.h"

#include <QThreadPool>

#include <mutex>

namespace quorvane::test {

struct StatusDelegate final : PanelDelegate {
    QStringList calls;
    bool restartRequired = false;
    int restartQuestions = 0;
    void openSettings(std::optional<SettingsTab> focusing) override
    {
        // An empty optional compares unequal to any tab, so no tab and every tab but providers are
        // both recorded as plain "settings".
        calls.append(focusing == SettingsTab::providers ? QStringLiteral("settings:providers")
                                                        : QStringLiteral("settings"));
    }
    void openWorkspace() override { calls.append(QStringLiteral("workspace")); }
    void openInboxReset() override {}
    void requestMailAccess() override {}
    void reindexSentMail() override {}
    // The command is logged by its enum number, so reordering the Command enum changes the strings
    // that tests compare.
    void run(Command command) override { calls.append(QStringLiteral("run:%1").arg(int(command))); }
    void quit() override { calls.append(QStringLiteral("quit")); }
    void hidePanel() override { calls.append(QStringLiteral("hide")); }
    QCoro::Task<bool> mailExtensionRestartRequired() override
    {
        // Counted apart from calls, so asking the question does not disturb the order of the
        // recorded actions.
        ++restartQuestions;
        co_return restartRequired;
    }
    void offerMailExtensionRestart() override { calls.append(QStringLiteral("offerRestart")); }
};

// Installs a delegate for the test's life.
struct InstalledDelegate {
    std::shared_ptr<StatusDelegate> delegate = std::make_shared<StatusDelegate>();
    InstalledDelegate() { PanelDelegate::install(delegate); }
    ~InstalledDelegate() { PanelDelegate::install(nullptr); }
    StatusDelegate* operator->() const { return delegate.get(); }
};

// Drops the callback it is given, so no permission check comes from elapsed time and
// permissionChecks stays predictable.
struct NoTimer final : RepeatingTimer {
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
};

struct StatusUnderTest : PanelFixture {
    InstalledDelegate delegate;
    // The verdict each local kind's next probe gives.
    QMap<AIProviderKind, ProviderReadinessState> verdicts;
    // The view is handed raw pointers to this store, the key cache and the watcher. They are
    // declared before the view so that they are destroyed after it.
    std::unique_ptr<LocalProviderReadinessStore> readiness;
    // The keyring the key-presence cache reads: kind -> stored text.
    std::mutex keyLock;
    // Guarded by keyLock, as is keyReads, because the cache's reads run on pool threads.
    QMap<AIProviderKind, QString> keys;
    int keyReads = 0;
    std::unique_ptr<ProviderKeyPresence> keyPresence;
    bool automation = true;
    bool trusted = true;
    int permissionChecks = 0;
    std::unique_ptr<PermissionWatcher> perms;
    std::optional<BrokenProviderRule> rule;
    QStringList steps;
    bool relaunchStarts = true;
    std::unique_ptr<PanelViewModel> model;
    std::unique_ptr<PanelView> view;

    explicit StatusUnderTest(AIProviderKind provider = AIProviderKind::claude)
    {
        settings->setActiveProvider(provider);
        world.provider = provider;
        readiness = std::make_unique<LocalProviderReadinessStore>(
            *settings, [this](AIProviderKind kind, LocalProviderReadinessStore::Configuration,
                              CancellationToken) -> QCoro::Task<ProviderReadinessState> {
                // A kind with no scripted verdict counts as ready, so a test scripts only the
                // kinds that should fail.
                co_return verdicts.value(kind, ProviderReadinessState::ready());
            });
        keyPresence = std::make_unique<ProviderKeyPresence>([this](AIProviderKind kind) -> std::optional<QString> {
            std::lock_guard guard(keyLock);
            ++keyReads;
            if (!keys.contains(kind))
                return std::nullopt;
            // An entry holding only blanks gives an empty string, not nullopt: the entry exists
            // but carries no key.
            return keys.value(kind).trimmed();
        });
        perms = std::make_unique<PermissionWatcher>(
            [this]() -> QCoro::Task<bool> {
                ++permissionChecks;
                co_return automation;
            },
            [this]() -> QCoro::Task<bool> { co_return trusted; }, std::make_unique<NoTimer>());
        model = makeModel(world);
        recordRefreshes(*model);
        PanelViewEnvironment env = viewEnvironment();
        env.permissions = perms.get();
        env.keyPresence = keyPresence.get();
        env.status.readiness = readiness.get();
        env.status.brokenRule = [this](AIProviderKind kind, const QString&) {
            // The rule applies only to the kind it names; for another kind the answer is empty
            // even while a rule is set.
            return rule && rule->kind == rawValue(kind) ? rule : std::nullopt;
        };
        env.status.requestMailAutomation = [this] {
            // The step's text carries the thread it ran on, so a test can tell a blocking request
            // made on the main thread from one made off it.
            steps.append(onMainThread() ? QStringLiteral("request on main") : QStringLiteral("request"));
            return true;
        };
        env.status.resetAccessibility = [this] {
            steps.append(onMainThread() ? QStringLiteral("reset on main") : QStringLiteral("reset"));
        };
        env.status.promptAccessibility = [this]() -> QCoro::Task<bool> {
            steps.append(QStringLiteral("prompt"));
            // Prompting does not itself grant trust. A test grants it by setting trusted and
            // calling recheckPermissions.
            co_return false;
        };
        env.status.relaunch = [this] {
            steps.append(QStringLiteral("relaunch"));
            return relaunchStarts;
        };
        env.openSettingsPane = [this](const QString& modern, const QString&) {
            steps.append(QStringLiteral("pane:") + modern);
        };
        view = std::make_unique<PanelView>(*model, env);
    }

    // Runs before any member is destroyed, so pool work that still uses the fixture's lock and
    // maps finishes while they exist.
    ~StatusUnderTest() { QThreadPool::globalInstance()->waitForDone(); }

    // Publishes a finished verdict for the kind.
    void settle(AIProviderKind kind, ProviderReadinessState state)
    {
        // The verdict goes in first because the probe started by refresh looks it up.
        verdicts.insert(kind, state);
        testing::await(readiness->refresh(kind, true));
    }

    // Stores the keys and lets the cache read every cloud kind.
    void storeKeys(const QMap<AIProviderKind, QString>& stored)
    {
        {
            // The lock is released before the refresh. The keyring callback takes the same mutex,
            // so waiting for the pool while holding it would deadlock.
            std::lock_guard guard(keyLock);
            keys = stored;
        }
        keyPresence->refreshCloudKinds();
        // First the reads on the pool finish, then the event loop delivers what they posted to
        // this thread. In the other order the results could still be queued on return.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Lets the permission watcher ask again and hear its answers.
    void recheckPermissions()
    {
        perms->refresh();
        testing::spinUntil([&] { return !perms->isChecking(); });
    }

    PanelFooter& footer() const { return view->footer(); }
    PanelBanners& banners() const { return view->banners(); }
};

} // namespace quorvane::test
