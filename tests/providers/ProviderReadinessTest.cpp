#include "LocalServerFixture.h"

#include "providers/LocalProviderReadinessStore.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTcpServer>

#include <atomic>
#include <future>

using namespace quorvane;
using namespace quorvane::testing;
using State = ProviderReadinessState;
using Issue = ProviderReadinessIssue;

namespace {

// A port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

using ReadinessTest = LocalServerTest;

// A server's answer to a probe and the verdict on it.
struct VerdictCase {
    const char* name;
    int status;
    std::string body;
    const char* model;
    State verdict;
};

template <std::size_t N>
void expectVerdicts(const VerdictCase (&cases)[N], State (*judge)(const QByteArray&, int, const QString&))
{
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judge(QByteArray::fromStdString(c.body), c.status, QString::fromUtf8(c.model)), c.verdict);
    }
}

} // namespace

TEST(ReadinessVerdictTest, OllamaTagsAndModelNames)
{
    const std::string tags = R"({"models":[{"name":" llama3.1:latest ","model":"ignored"},{"name":"","model":"qwen2.5:7b"},)"
                             R"({"size":1},{"name":"mistral:7b-instruct"}]})";
    const VerdictCase cases[] = {
        {"model without a tag, any case", 200, tags, "Llama3.1", State::ready()},
        {"a name falls back to its model", 200, tags, " qwen2.5 ", State::ready()},
        {"exact tag", 200, tags, "MISTRAL:7b-instruct", State::ready()},
        {"another tag", 200, tags, "llama3.1:70b", State::setupNeeded(Issue::ollamaModelMissing("llama3.1:70b"))},
        {"a tag is no prefix of another", 200, tags, "mistral:7b",
         State::setupNeeded(Issue::ollamaModelMissing("mistral:7b"))},
        {"no model chosen", 200, tags, "  ", State::setupNeeded(Issue::ollamaModelMissing("llama3.1"))},
        {"nothing installed", 200, R"({"models":[]})", "llama3.1", State::setupNeeded(Issue::ollamaModelMissing("llama3.1"))},
        {"server error", 500, tags, "llama3.1", State::unavailable(Issue::Kind::ollamaServerError)},
        {"not found", 404, tags, "llama3.1", State::unavailable(Issue::Kind::ollamaInvalidResponse)},
        {"no list", 200, R"({"tags":[]})", "llama3.1", State::unavailable(Issue::Kind::ollamaInvalidResponse)},
        {"a name of another type", 200, R"({"models":[{"name":7}]})", "llama3.1",
         State::unavailable(Issue::Kind::ollamaInvalidResponse)},
        {"not JSON", 200, "<html>", "llama3.1", State::unavailable(Issue::Kind::ollamaInvalidResponse)},
    };
    expectVerdicts(cases, &ProviderReadinessProbe::ollamaState);
    EXPECT_TRUE(ProviderReadinessProbe::modelMatches("llama3.1:8b", "LLAMA3.1:8b:q4"));
    EXPECT_FALSE(ProviderReadinessProbe::modelMatches("llama3", "llama3.1"));
}

TEST(ReadinessVerdictTest, LocalServerModelList)
{
    const std::string list = R"({"data":[{"id":" "},{"object":"model"},{"id":" Mistral-7B "}]})";
    const VerdictCase cases[] = {
        {"automatic with a model", 200, list, " AUTO ", State::ready()},
        {"automatic without one", 200, R"({"data":[{"id":""}]})", "", State::setupNeeded(Issue::Kind::localServerNoModels)},
        {"named, any case", 200, list, "mistral-7b", State::ready()},
        {"named, missing", 200, R"({"data":[]})", " phi-3 ", State::setupNeeded(Issue::localServerModelMissing("phi-3"))},
        {"no base-name rule here", 200, list, "mistral", State::setupNeeded(Issue::localServerModelMissing("mistral"))},
        {"refused key, whatever the body", 403, "<html>", "auto", State::setupNeeded(Issue::Kind::localServerUnauthorized)},
        {"missing key", 401, list, "auto", State::setupNeeded(Issue::Kind::localServerUnauthorized)},
        {"server error", 500, list, "auto", State::unavailable(Issue::Kind::localServerServerError)},
        {"not found", 404, list, "auto", State::unavailable(Issue::Kind::localServerInvalidResponse)},
        {"no list", 200, R"({"models":[]})", "auto", State::unavailable(Issue::Kind::localServerInvalidResponse)},
    };
    expectVerdicts(cases, &ProviderReadinessProbe::localOpenAIState);
}

TEST(ReadinessVerdictTest, TextsNameTheModelAndTheProvider)
{
    installTranslations();
    const State missing = State::setupNeeded(Issue::ollamaModelMissing("llama3.1:70b"));
    EXPECT_TRUE(missing.localizedDetail(AIProviderKind::ollama).contains(QStringLiteral("llama3.1:70b")));
    EXPECT_EQ(missing.localizedStatusLabel(), tr("provider.readiness.status_setup_needed"));
    // The outer case does not change the detail.
    EXPECT_EQ(State::unavailable(Issue::ollamaModelMissing("m")).localizedDetail(AIProviderKind::ollama),
              State::setupNeeded(Issue::ollamaModelMissing("m")).localizedDetail(AIProviderKind::apple));
    EXPECT_TRUE(State::checking().localizedDetail(AIProviderKind::localopenai).contains(displayName(AIProviderKind::localopenai)));
    // Every text exists: a missing one would show its id.
    const auto isId = [](const QString& text) { return text.startsWith(QStringLiteral("provider.")) || text.startsWith(QStringLiteral("panel.")); };
    for (int kind = 0; kind <= int(Issue::Kind::apiKeyMissing); ++kind)
        EXPECT_FALSE(isId(Issue(Issue::Kind(kind)).localizedDetail())) << kind;
    for (const State& state : {State::ready(), State::checking(), State::unavailable(Issue::Kind::appleUnavailable),
                               State::setupNeeded(Issue::Kind::appleSetupNeeded)}) {
        EXPECT_FALSE(isId(state.localizedStatusLabel()));
        EXPECT_FALSE(isId(state.localizedDetail(AIProviderKind::apple)));
    }
}

TEST_F(ReadinessTest, ProbesAskTheServers)
{
    server.get("/api/tags", [](auto&, auto& response, int) {
        response.set_content(R"({"models":[{"name":"llama3.1:latest"}]})", "application/json");
    });
    server.get("/v1/models", [](const httplib::Request& request, auto& response, int) {
        response.status = request.get_header_value("Authorization") == "Bearer sk-9" ? 200 : 401;
        response.set_content(R"({"data":[{"id":"phi-3"}]})", "application/json");
    });
    server.start();
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());

    EXPECT_EQ(await(ProviderReadinessProbe::ollama(address(), "llama3.1")).value, State::ready());
    EXPECT_EQ(await(ProviderReadinessProbe::ollama(down, "llama3.1")).value,
              State::setupNeeded(Issue::Kind::ollamaUnreachable));
    EXPECT_EQ(await(ProviderReadinessProbe::ollama(address() + "/api", "llama3.1")).value,
              State::unavailable(Issue::Kind::ollamaLoopbackOnly));

    EXPECT_EQ(await(ProviderReadinessProbe::localOpenAI(address() + "/v1", "PHI-3", QStringLiteral(" sk-9 "))).value,
              State::ready());
    EXPECT_EQ(await(ProviderReadinessProbe::localOpenAI(address(), "auto", std::nullopt)).value,
              State::setupNeeded(Issue::Kind::localServerUnauthorized));
    EXPECT_EQ(await(ProviderReadinessProbe::localOpenAI(down, "auto", std::nullopt)).value,
              State::setupNeeded(Issue::Kind::localServerUnreachable));
    EXPECT_EQ(await(ProviderReadinessProbe::localOpenAI("http://192.168.1.5:8000", "auto", std::nullopt)).value,
              State::unavailable(Issue::Kind::localServerLoopbackOnly));
    // Refused addresses were never asked.
    EXPECT_EQ(server.requestCount(), 3u);

    // This system offers no on-device model.
    EXPECT_EQ(await(ProviderReadinessProbe::apple()).value, State::unavailable(Issue::Kind::appleUnavailable));
}

TEST_F(ReadinessTest, UnforcedRefreshReusesAVerdictUntilTheSettingsChange)
{
    server.get("/api/tags", [](auto&, auto& response, int) {
        response.set_content(R"({"models":[{"name":"llama3.1:8b"}]})", "application/json");
    });
    server.get("/v1/models", [](auto&, auto& response, int) { response.set_content(R"({"data":[{"id":"m"}]})", "application/json"); });
    server.start();
    settings.setOllamaBaseURL(address());
    settings.setLocalOpenAIBaseURL(address());
    LocalProviderReadinessStore store(settings);
    QSignalSpy changes(&store, &LocalProviderReadinessStore::statesChanged);

    EXPECT_EQ(store.state(AIProviderKind::ollama), State::checking());
    EXPECT_EQ(store.state(AIProviderKind::claude), State::ready());
    EXPECT_EQ(await(store.refresh(AIProviderKind::claude, true)).value, State::ready());
    EXPECT_FALSE(store.states().contains(AIProviderKind::claude));

    EXPECT_EQ(await(store.refresh(AIProviderKind::ollama, false)).value, State::ready());
    EXPECT_EQ(await(store.refresh(AIProviderKind::ollama, false)).value, State::ready());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(changes.count(), 2); // checking, then the verdict

    // A changed model probes again, unforced.
    settings.setModelOverrides({{AIProviderKind::ollama, QStringLiteral("llama3.1:70b")}});
    EXPECT_EQ(await(store.refresh(AIProviderKind::ollama, false)).value,
              State::setupNeeded(Issue::ollamaModelMissing("llama3.1:70b")));
    EXPECT_EQ(store.state(AIProviderKind::ollama), State::setupNeeded(Issue::ollamaModelMissing("llama3.1:70b")));
    EXPECT_EQ(server.requestCount(), 2u);
    // Forced always probes.
    ASSERT_TRUE(await(store.refresh(AIProviderKind::ollama, true)).value);
    EXPECT_EQ(server.requestCount(), 3u);

    // The local server's stored key is part of what it depends on.
    ASSERT_TRUE(await(store.refresh(AIProviderKind::localopenai, false)).value);
    ASSERT_TRUE(await(store.refresh(AIProviderKind::localopenai, false)).value);
    EXPECT_EQ(server.requestCount(), 4u);
    storeLocalKey("sk-new");
    ASSERT_TRUE(await(store.refresh(AIProviderKind::localopenai, false)).value);
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-new");
}

namespace {

QCoro::Task<State> verdictOf(QFuture<State> future)
{
    State verdict = co_await future;
    co_return verdict;
}

// Probes that end when the test says so, with the verdict it gives.
struct GatedProbes {
    std::vector<std::shared_ptr<QPromise<State>>> pending;
    std::vector<CancellationToken> tokens;

    LocalProviderReadinessStore::Probe probe()
    {
        return [this](AIProviderKind, LocalProviderReadinessStore::Configuration, CancellationToken token) {
            auto promise = std::make_shared<QPromise<State>>();
            promise->start();
            pending.push_back(promise);
            tokens.push_back(token);
            return verdictOf(promise->future());
        };
    }
    void finish(std::size_t index, const State& verdict)
    {
        pending[index]->addResult(verdict);
        pending[index]->finish();
    }
};

} // namespace

TEST_F(ReadinessTest, ALaterRefreshWinsWhateverOrderProbesFinishIn)
{
    const State first = State::setupNeeded(Issue::Kind::ollamaUnreachable);
    const State second = State::ready();
    for (const bool secondFinishesFirst : {true, false}) {
        SCOPED_TRACE(secondFinishesFirst ? "second finishes first" : "first finishes first");
        GatedProbes probes;
        LocalProviderReadinessStore store(settings, probes.probe());
        auto earlier = store.refresh(AIProviderKind::ollama, true);
        auto later = store.refresh(AIProviderKind::ollama, true);
        ASSERT_EQ(probes.pending.size(), 2u);

        if (secondFinishesFirst) {
            probes.finish(1, second);
            const auto laterOutcome = await(std::move(later));
            probes.finish(0, first);
            EXPECT_EQ(await(std::move(earlier)).value, second);
            EXPECT_EQ(laterOutcome.value, second);
        } else {
            probes.finish(0, first);
            // The earlier call sees the state of the running later probe.
            EXPECT_EQ(await(std::move(earlier)).value, State::checking());
            EXPECT_EQ(store.state(AIProviderKind::ollama), State::checking());
            probes.finish(1, second);
            EXPECT_EQ(await(std::move(later)).value, second);
        }
        EXPECT_EQ(store.state(AIProviderKind::ollama), second);
    }
}

TEST_F(ReadinessTest, ACancelledRefreshDropsItsVerdict)
{
    GatedProbes probes;
    LocalProviderReadinessStore store(settings, probes.probe());
    CancellationSource caller;
    auto refresh = store.refresh(AIProviderKind::apple, false, caller.token());
    ASSERT_EQ(probes.pending.size(), 1u);
    caller.cancel();
    EXPECT_TRUE(probes.tokens[0].isCancelled());
    probes.finish(0, State::ready());
    EXPECT_EQ(await(std::move(refresh)).value, State::checking());
    EXPECT_EQ(store.state(AIProviderKind::apple), State::checking());

    // Not cached: a checking state is never reused.
    auto again = store.refresh(AIProviderKind::apple, false);
    ASSERT_EQ(probes.pending.size(), 2u);
    probes.finish(1, State::unavailable(Issue::Kind::appleUnavailable));
    EXPECT_EQ(await(std::move(again)).value, State::unavailable(Issue::Kind::appleUnavailable));
}

namespace {

// A keyring whose first read waits until the test lets it go (reads run in the pool).
class HeldFirstReadStore final : public SecretStore {
public:
    explicit HeldFirstReadStore(std::shared_ptr<InMemorySecretStore> keys) : m_keys(std::move(keys)) {}
    SecretReadResult read(const QString& service, const QString& account) override
    {
        if (m_reads.fetch_add(1) == 0) {
            m_arrived.set_value();
            m_release.get_future().wait();
        }
        return m_keys->read(service, account);
    }
    SecretStatus update(const QString& s, const QString& a, const QByteArray& d) override { return m_keys->update(s, a, d); }
    SecretStatus add(const QString& s, const QString& a, const QByteArray& d) override { return m_keys->add(s, a, d); }
    SecretStatus remove(const QString& s, const QString& a) override { return m_keys->remove(s, a); }
    bool firstReadArrived() { return m_arrived.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void release() { m_release.set_value(); }

private:
    std::shared_ptr<InMemorySecretStore> m_keys;
    std::atomic<int> m_reads{0};
    std::promise<void> m_arrived;
    std::promise<void> m_release;
};

} // namespace

TEST_F(ReadinessTest, TheAddressTypedLastWinsWhenAnEarlierKeyReadEndsLater)
{
    server.get("/v1/models", [](auto&, auto& response, int) { response.set_content(R"({"data":[{"id":"m"}]})", "application/json"); });
    server.start();
    auto held = std::make_shared<HeldFirstReadStore>(keys);
    SecretStore::setShared(held);
    LocalProviderReadinessStore store(settings);

    settings.setLocalOpenAIBaseURL(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    auto earlier = store.refresh(AIProviderKind::localopenai, true);
    ASSERT_TRUE(held->firstReadArrived());
    settings.setLocalOpenAIBaseURL(address());
    EXPECT_EQ(await(store.refresh(AIProviderKind::localopenai, true)).value, State::ready());

    held->release();
    EXPECT_EQ(await(std::move(earlier)).value, State::ready()) << "the earlier address's verdict is dropped";
    EXPECT_EQ(store.state(AIProviderKind::localopenai), State::ready());
    EXPECT_EQ(server.requestCount(), 1u);
    SecretStore::setShared(keys);
}
