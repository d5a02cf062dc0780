#pragma once

// What the providers group's tests share: keys in a scripted keyring, settings and a
// readiness store of their own, a provider the key test talks to, a clipboard, and focus
// delays the test fires by hand.

#include "ProviderFixture.h"
#include "support/MainThreadProbe.h"

#include "providers/AIProvider.h"
#include "providers/LocalProviderReadinessStore.h"
#include "providers/ProviderKeyVerdicts.h"
#include "settingsui/providers/ProvidersPaneModel.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane::testing {

// The in-memory keyring, recording every operation and, while held, blocking them (a
// keyring waiting for its unlock prompt), or answering each after a fixed delay.
class ScriptedSecretStore final : public SecretStore {
public:
    explicit ScriptedSecretStore(std::shared_ptr<InMemorySecretStore> items)
        : m_items(std::move(items))
    {
    }

    SecretReadResult read(const QString& service, const QString& account) override
    {
        enter(QStringLiteral("read ") + account);
        return m_items->read(service, account);
    }
    SecretStatus update(const QString& service, const QString& account, const QByteArray& data) override
    {
        enter(QStringLiteral("update ") + account);
        if (dropWrites)
            return secretSuccess;
        return m_items->update(service, account, data);
    }
    SecretStatus add(const QString& service, const QString& account, const QByteArray& data) override
    {
        enter(QStringLiteral("add ") + account);
        if (dropWrites)
            return secretSuccess;
        return m_items->add(service, account, data);
    }

    // A keyring that reports every write as done but keeps nothing of it.
    std::atomic<bool> dropWrites{false};
    SecretStatus remove(const QString& service, const QString& account) override
    {
        enter(QStringLiteral("remove ") + account);
        return m_items->remove(service, account);
    }

    void hold()
    {
        std::lock_guard lock(m_lock);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_lock);
            m_held = false;
        }
        m_wake.notify_all();
    }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    QStringList operations() const
    {
        std::lock_guard lock(m_lock);
        return m_operations;
    }

private:
    void enter(const QString& operation)
    {
        std::unique_lock lock(m_lock);
        m_operations.append(operation);
        m_wake.wait(lock, [this] { return !m_held; });
        lock.unlock();
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
    }

    std::shared_ptr<InMemorySecretStore> m_items;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;
    std::chrono::milliseconds m_delay{0};
    QStringList m_operations;
};

// A provider whose answer the test gives: at once, or when it says so.
class ScriptedProvider final : public AIProvider {
public:
    explicit ScriptedProvider(AIProviderKind kind)
        : m_kind(kind)
    {
    }
    AIProviderKind kind() const override { return m_kind; }
    using AIProvider::complete;
    QCoro::Task<QString> complete(QString, AIConversation, CancellationToken) override
    {
        ++calls;
        QFuture<void> waiting = gate ? gate->future() : QFuture<void>();
        if (gate)
            co_await waiting;
        if (error)
            throw *error;
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }

    // Holds every answer until open() is called.
    void close()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    void open()
    {
        if (gate)
            gate->finish();
    }

    QString answer = QStringLiteral("OK");
    std::optional<AIError> error;
    // Any other failure (a transport error, ...).
    std::exception_ptr failure;
    int calls = 0;
    std::shared_ptr<QPromise<void>> gate;

private:
    AIProviderKind m_kind;
};

class PaneTest : public ProviderTest {
protected:
    PaneTest()
    {
        SecretStore::setShared(keyring);
        ProviderKeyVerdicts::reset();
    }
    ~PaneTest() override
    {
        keyring->release();
        if (probeGate)
            probeGate->finish();
        if (provider)
            provider->open();
    }

    ProvidersPaneModel::Environment environment()
    {
        ProvidersPaneModel::Environment env;
        env.providerSource = [this](AIProviderKind kind) -> std::shared_ptr<AIProvider> {
            if (toServer)
                return toServer(kind);
            provider = std::make_shared<ScriptedProvider>(kind);
            provider->answer = answer;
            provider->error = providerError;
            provider->failure = providerFailure;
            if (holdProvider)
                provider->close();
            return provider;
        };
        env.clipboardText = [this] { return clipboard; };
        env.openURL = [this](const QUrl& url) { opened.append(url); };
        env.schedule = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            scheduled.append({delay, QPointer<QObject>(context), std::move(work)});
        };
        env.center = &center;
        return env;
    }

    // Runs the delayed work whose time has come after `elapsed`, in order.
    void advance(std::chrono::milliseconds elapsed)
    {
        QList<Delayed> due;
        for (auto it = scheduled.begin(); it != scheduled.end();) {
            it->delay -= elapsed;
            if (it->delay.count() <= 0) {
                due.append(*it);
                it = scheduled.erase(it);
            } else {
                ++it;
            }
        }
        for (const Delayed& d : due) {
            if (d.context)
                d.work();
        }
    }

    // Waits (serving the event loop) until `done` holds.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return test::runEventLoopUntil(done, timeout);
    }
    // Until every keyring action and test of `kind` has answered.
    bool idle(AIProviderKind kind)
    {
        return settle([&] { return !model().isSaving(kind) && !model().isRemoving(kind) && !model().isBusy(kind); });
    }

    ProvidersPaneModel& model()
    {
        if (!pane)
            pane = std::make_unique<ProvidersPaneModel>(settings, remoteConfig, readiness, environment());
        return *pane;
    }
    void appear()
    {
        model().appeared();
        ASSERT_TRUE(settle([&] { return allLoaded(); }));
    }
    bool allLoaded()
    {
        for (const AIProviderKind kind : allAIProviderKinds)
            if (!model().isKeyLoaded(kind))
                return false;
        return true;
    }

    std::optional<QByteArray> stored(AIProviderKind kind) const { return keys->item(KeychainStore::service(), keychainKey(kind)); }

    struct Delayed {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    std::shared_ptr<ScriptedSecretStore> keyring = std::make_shared<ScriptedSecretStore>(keys);
    NotificationCenter center;
    // Readiness probes are counted per kind and answer "ready" at once unless told otherwise.
    QMap<AIProviderKind, int> probes;
    QMap<AIProviderKind, ProviderReadinessState> probeAnswers;
    LocalProviderReadinessStore readiness{settings,
                                          [this](AIProviderKind kind, LocalProviderReadinessStore::Configuration configuration,
                                                 CancellationToken token) -> QCoro::Task<ProviderReadinessState> {
                                              ++probes[kind];
                                              if (probeGate) {
                                                  QFuture<void> opened = probeGate->future();
                                                  co_await opened;
                                              }
                                              if (realProbes && kind != AIProviderKind::apple)
                                                  co_return co_await LocalProviderReadinessStore::probe(kind, configuration, token);
                                              co_return probeAnswers.value(kind, ProviderReadinessState::ready());
                                          }};
    // While set, every probe waits for it to finish.
    std::shared_ptr<QPromise<void>> probeGate;
    // The local servers' real probes (the on-device model keeps its fake answer).
    bool realProbes = false;
    RemoteConfig* remoteConfig = nullptr;

    QString answer = QStringLiteral("OK");
    std::optional<AIError> providerError;
    std::exception_ptr providerFailure;
    bool holdProvider = false;
    std::shared_ptr<ScriptedProvider> provider;
    ProviderKeyValidation::ProviderSource toServer;
    std::optional<QString> clipboard;
    QList<QUrl> opened;
    QList<Delayed> scheduled;
    std::unique_ptr<ProvidersPaneModel> pane;
};

} // namespace quorvane::testing
