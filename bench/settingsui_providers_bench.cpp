// The providers group's model work per keystroke in a cloud key field (header mark, preview
// and warning recomputed), and the longest main-thread stall from the group's appearance
// until all nine keys have loaded from a keyring that answers every call after 300 ms.
#include "MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include "platform/DefaultsStore.h"
#include "platform/InMemorySecretStore.h"
#include "providers/LocalProviderReadinessStore.h"
#include "settings/AppSettings.h"
#include "settings/KeychainStore.h"
#include "settingsui/providers/ProvidersPaneModel.h"

#include <QElapsedTimer>

#include <thread>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {


// Every call waits as long as a keyring behind an unlock prompt or a slow bus might.
class SlowSecretStore final : public SecretStore {
public:
    explicit SlowSecretStore(std::chrono::milliseconds delay)
        : m_delay(delay)
    {
    }
    SecretReadResult read(const QString& s, const QString& a) override { wait(); return m_items.read(s, a); }
    SecretStatus update(const QString& s, const QString& a, const QByteArray& d) override { wait(); return m_items.update(s, a, d); }
    SecretStatus add(const QString& s, const QString& a, const QByteArray& d) override { wait(); return m_items.add(s, a, d); }
    SecretStatus remove(const QString& s, const QString& a) override { wait(); return m_items.remove(s, a); }
    InMemorySecretStore& items() { return m_items; }

private:
    void wait() const { std::this_thread::sleep_for(m_delay); }
    std::chrono::milliseconds m_delay;
    InMemorySecretStore m_items;
};

QString storedKey(AIProviderKind kind)
{
    return QStringLiteral("key-of-") + rawValue(kind) + QStringLiteral("-0123456789abcdefghijklmnopqrstuvwxyz");
}

struct Rig {
    std::shared_ptr<SlowSecretStore> keyring;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    LocalProviderReadinessStore readiness{settings,
                                          [](AIProviderKind, LocalProviderReadinessStore::Configuration,
                                             CancellationToken) -> QCoro::Task<ProviderReadinessState> {
                                              co_return ProviderReadinessState::ready();
                                          }};

    explicit Rig(std::chrono::milliseconds delay)
        : keyring(std::make_shared<SlowSecretStore>(delay))
    {
        for (const AIProviderKind kind : allAIProviderKinds)
            keyring->items().put(KeychainStore::service(), keychainKey(kind), storedKey(kind).toUtf8());
        SecretStore::setShared(keyring);
    }
    ~Rig() { SecretStore::setShared(nullptr); }

    ProvidersPaneModel::Environment environment() const
    {
        ProvidersPaneModel::Environment env = ProvidersPaneModel::Environment::system();
        env.clipboardText = [] { return std::optional<QString>(); };
        return env;
    }
};

void keystrokeInCloudKeyField(benchmark::State& state)
{
    Rig rig(0ms);
    ProvidersPaneModel pane(rig.settings, nullptr, rig.readiness, rig.environment());
    ProviderCardModel& card = *pane.card(AIProviderKind::groq);
    // A key typed one character at a time, 56 characters long, then typed again.
    const QString typed = QStringLiteral("gsk_") + QString(48, QLatin1Char('x')) + QStringLiteral("WXYZ");
    qsizetype length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        card.setKeyText(typed.left(length));
        const bool connected = card.isConnected();
        const QString preview = card.preview();
        const QString warning = card.warning();
        benchmark::DoNotOptimize(connected);
        benchmark::DoNotOptimize(preview);
        benchmark::DoNotOptimize(warning);
        if (!connected || preview.isEmpty() || (length >= 4 && !warning.isEmpty())) {
            state.SkipWithError("wrong mark, preview or warning");
            return;
        }
    }
}

void stallWhileNineKeysLoad(benchmark::State& state)
{
    Rig rig(300ms);
    LongestStalls stalls;
    qint64 loadMs = 0;
    qint64 appearUs = 0;
    for (auto _ : state) {
        ProvidersPaneModel pane(rig.settings, nullptr, rig.readiness, rig.environment());
        test::MainThreadProbe probe;
        test::runEventLoopFor(10ms);
        QElapsedTimer loading;
        loading.start();
        pane.appeared();
        // The part of the appearance that runs on the main thread at once (the lanes'
        // threads start here).
        appearUs = std::max<qint64>(appearUs, loading.nsecsElapsed() / 1000);
        const bool loaded = test::runEventLoopUntil(
            [&] {
                for (const AIProviderKind kind : allAIProviderKinds)
                    if (!pane.isKeyLoaded(kind))
                        return false;
                return true;
            },
            10s);
        loadMs = std::max(loadMs, loading.elapsed());
        test::runEventLoopFor(10ms);
        stalls.add(probe);
        if (!loaded) {
            state.SkipWithError("the keys did not load");
            return;
        }
        for (const AIProviderKind kind : allAIProviderKinds) {
            if (pane.key(kind) != storedKey(kind)) {
                state.SkipWithError("a key loaded wrong");
                return;
            }
        }
        pane.disappeared();
    }
    stalls.reportAgainstOneFrame(state);
    state.counters["all_loaded_ms"] = double(loadMs);
    state.counters["appear_call_us"] = double(appearUs);
}

// The same stretch of time with nothing asked: what the machine alone costs the probe.
void idleMainThread(benchmark::State& state)
{
    idleMainThreadFor(state, 350ms);
}

} // namespace

BENCHMARK(keystrokeInCloudKeyField)->Unit(benchmark::kMicrosecond);
BENCHMARK(stallWhileNineKeysLoad)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idleMainThread)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
