// The local servers' controls against loopback fake servers: readiness as the card shows
// it, the local server's key, and the rule that the key only ever goes to a loopback host.

#include "PaneFixture.h"

#include "providers/AIRouter.h"

#include <QTcpServer>

#include <thread>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using K = AIProviderKind;

// A server on an address of this machine that is not one of the loopback hosts the
// application accepts (127.0.0.2): reachable, so any request it sees is a leak.
class OffListServer {
public:
    OffListServer()
    {
        m_server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content(R"({"data":[{"id":"m"}],"models":[{"name":"m"}]})", "application/json");
        });
        m_server.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content(wholeAnswer("OK"), "application/json");
        });
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.2");
        if (m_port > 0) {
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
            while (!m_server.is_running())
                std::this_thread::yield();
        }
    }
    ~OffListServer()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    bool isListening() const { return m_port > 0; }
    QString address() const { return QStringLiteral("http://127.0.0.2:%1").arg(m_port); }
    int requests() const { return m_requests; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests{0};
};

class LocalControlsTest : public PaneTest {
protected:
    LocalControlsTest()
    {
        realProbes = true;
        // Appearance probes both servers; keep them off the default ports, which one test
        // serves on purpose and tests running beside this one may too.
        settings.setOllamaBaseURL(QStringLiteral("http://127.0.0.1:9"));
        settings.setLocalOpenAIBaseURL(QStringLiteral("http://127.0.0.1:9"));
    }

    // Types `address` into the card's URL field and probes as Return does (a forced refresh),
    // waiting for that probe's verdict rather than an earlier one still under way.
    ProviderReadinessState submit(K kind, const QString& address)
    {
        model().card(kind)->setBaseURL(address);
        EXPECT_TRUE(await(readiness.refresh(kind, true)).finished);
        return readiness.state(kind);
    }
};

TEST_F(LocalControlsTest, ReadinessCasesAgainstFakeServers)
{
    using Issue = ProviderReadinessIssue::Kind;
    settings.setModelOverrides({{K::ollama, QStringLiteral("llama3.1")}});
    struct Case {
        const char* name;
        K kind;
        QString address;
        ProviderReadinessState expected;
    };
    LoopbackServer readyOllama, missingOllama, okServer, lockedServer, emptyServer;
    readyOllama.get("/api/tags", [](auto&, auto& r, int) { r.set_content(R"({"models":[{"name":"llama3.1:8b"}]})", "application/json"); });
    missingOllama.get("/api/tags", [](auto&, auto& r, int) { r.set_content(R"({"models":[{"name":"mistral:7b"}]})", "application/json"); });
    okServer.get("/v1/models", [](auto&, auto& r, int) { r.set_content(R"({"data":[{"id":"qwen"}]})", "application/json"); });
    lockedServer.get("/v1/models", [](auto&, auto& r, int) { r.status = 401; r.set_content("{}", "application/json"); });
    emptyServer.get("/v1/models", [](auto&, auto& r, int) { r.set_content(R"({"data":[]})", "application/json"); });
    for (LoopbackServer* s : {&readyOllama, &missingOllama, &okServer, &lockedServer, &emptyServer})
        s->start();
    const QString closed = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }();
    const Case cases[] = {
        {"ollama ready", K::ollama, readyOllama.url(QString()).toString(), ProviderReadinessState::ready()},
        {"ollama model missing", K::ollama, missingOllama.url(QString()).toString(),
         ProviderReadinessState::setupNeeded(ProviderReadinessIssue::ollamaModelMissing(QStringLiteral("llama3.1")))},
        {"ollama unreachable", K::ollama, closed, ProviderReadinessState::setupNeeded(Issue::ollamaUnreachable)},
        {"ollama on the local network", K::ollama, QStringLiteral("http://192.168.1.20:11434"),
         ProviderReadinessState::unavailable(Issue::ollamaLoopbackOnly)},
        {"server ready, typed with /v1", K::localopenai, okServer.url(QStringLiteral("/v1")).toString(),
         ProviderReadinessState::ready()},
        {"server wants a key", K::localopenai, lockedServer.url(QString()).toString(),
         ProviderReadinessState::setupNeeded(Issue::localServerUnauthorized)},
        {"server offers no models", K::localopenai, emptyServer.url(QString()).toString(),
         ProviderReadinessState::setupNeeded(Issue::localServerNoModels)},
        {"server unreachable", K::localopenai, closed, ProviderReadinessState::setupNeeded(Issue::localServerUnreachable)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProviderReadinessState state = submit(c.kind, c.address);
        EXPECT_EQ(state.kind(), c.expected.kind());
        EXPECT_EQ(state.issue(), c.expected.issue());
        EXPECT_EQ(model().card(c.kind)->readinessLabel(), c.expected.localizedStatusLabel());
        EXPECT_EQ(model().card(c.kind)->readinessDetail(), c.expected.localizedDetail(c.kind));
    }
    EXPECT_EQ(settings.ollamaBaseURL(), QStringLiteral("http://192.168.1.20:11434")) << "stored as typed";
}

TEST_F(LocalControlsTest, TheKeyNeverReachesAnAddressOffTheLoopbackList)
{
    OffListServer offList;
    if (!offList.isListening())
        GTEST_SKIP() << "127.0.0.2 is not reachable on this machine";
    storeKey(K::localopenai, "local-secret");
    appear();
    const ProviderReadinessState state = submit(K::localopenai, offList.address());
    EXPECT_EQ(state, ProviderReadinessState::unavailable(ProviderReadinessIssue::Kind::localServerLoopbackOnly));
    EXPECT_EQ(submit(K::ollama, offList.address()),
              ProviderReadinessState::unavailable(ProviderReadinessIssue::Kind::ollamaLoopbackOnly));

    // The key test goes through the real provider of the kind.
    toServer = [this](K kind) { return AIRouter::provider(kind, &settings); };
    settings.setLocalOpenAIBaseURL(offList.address());
    model().card(K::localopenai)->setKeyText(QStringLiteral("local-secret"));
    model().card(K::localopenai)->test();
    ASSERT_TRUE(idle(K::localopenai));
    EXPECT_FALSE(model().status(K::localopenai)->ok);
    EXPECT_EQ(offList.requests(), 0) << "the probe, the provider and the key test refuse 127.0.0.2";
}

TEST_F(LocalControlsTest, ABlankSavedKeyIsDeletedAndTheNextProbeSendsNone)
{
    server.get("/v1/models", [](auto&, auto& r, int) { r.set_content(R"({"data":[{"id":"m"}]})", "application/json"); });
    server.start();
    storeKey(K::localopenai, "local-secret");
    appear();
    EXPECT_EQ(model().key(K::localopenai), QStringLiteral("local-secret"));
    submit(K::localopenai, server.url(QString()).toString());
    model().card(K::localopenai)->setKeyText(QStringLiteral("  "));
    model().card(K::localopenai)->save();
    ASSERT_TRUE(idle(K::localopenai));
    EXPECT_EQ(model().status(K::localopenai), (ProvidersPaneModel::Status{tr("providers.cleared"), true}));
    EXPECT_EQ(stored(K::localopenai), std::nullopt);
    model().card(K::localopenai)->refresh();
    ASSERT_TRUE(settle([&] { return server.requestCount() == 2; }));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer local-secret");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

TEST_F(LocalControlsTest, AnEmptyAddressProbesTheDefaultOne)
{
    httplib::Server atDefault;
    std::atomic<int> seen{0};
    atDefault.Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
        ++seen;
        r.set_content(R"({"data":[{"id":"m"}]})", "application/json");
    });
    atDefault.set_keep_alive_max_count(1);
    if (!atDefault.bind_to_port("127.0.0.1", 8000))
        GTEST_SKIP() << "port 8000 is taken on this machine";
    std::thread serving([&] { atDefault.listen_after_bind(); });
    EXPECT_EQ(submit(K::localopenai, QString()), ProviderReadinessState::ready());
    EXPECT_EQ(settings.localOpenAIBaseURL(), QString()) << "stored as it is";
    atDefault.stop();
    serving.join();
    EXPECT_GE(seen, 1);
}

TEST_F(LocalControlsTest, ARefreshDuringAProbeEndsWithTheLastProbesState)
{
    std::atomic<bool> releaseFirst{false};
    server.get("/api/tags", [&](auto&, auto& r, int call) {
        if (call == 0) {
            // Held until the second probe has settled (at most a second, should the test fail).
            for (int i = 0; i < 500 && !releaseFirst; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            r.set_content(R"({"models":[{"name":"llama3.1:8b"}]})", "application/json");
        } else {
            r.set_content(R"({"models":[]})", "application/json");
        }
    });
    server.start();
    settings.setModelOverrides({{K::ollama, QStringLiteral("llama3.1")}});
    settings.setOllamaBaseURL(server.url(QString()).toString());
    ProviderCardModel& card = *model().card(K::ollama);
    card.refresh();
    ASSERT_TRUE(settle([&] { return server.requestCount() == 1; }));
    card.refresh();
    ASSERT_TRUE(settle([&] { return probes.value(K::ollama) == 2 && card.readinessState() != QStringLiteral("checking"); }));
    releaseFirst = true;
    test::runEventLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(card.readinessState(), QStringLiteral("setupNeeded")) << "the first probe's late verdict is dropped";
}

TEST_F(LocalControlsTest, BusyStatesOfTheTwoTestButtons)
{
    appear();
    holdProvider = true;
    ProviderCardModel& server_ = *model().card(K::localopenai);
    EXPECT_TRUE(server_.canTest()) << "an empty key leaves it enabled";
    server_.test();
    EXPECT_TRUE(server_.isBusy());
    EXPECT_FALSE(server_.canTest()) << "disabled while its test runs";
    ASSERT_TRUE(settle([&] { return provider && provider->calls == 1; }));
    provider->open();
    ASSERT_TRUE(idle(K::localopenai));
    EXPECT_TRUE(server_.canTest());

    ProviderCardModel& ollama = *model().card(K::ollama);
    ollama.test();
    EXPECT_TRUE(ollama.isBusy()) << "shows its spinner";
    EXPECT_TRUE(ollama.canTest()) << "but may be pressed again";
    ASSERT_TRUE(settle([&] { return provider && provider->calls == 1 && provider->kind() == K::ollama; }));
    provider->open();
    ASSERT_TRUE(idle(K::ollama));
    EXPECT_FALSE(model().card(K::apple)->hasStatus()) << "the on-device card never shows a status";
}

} // namespace
