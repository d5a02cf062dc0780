// The first start's look for a model server already running here: the candidates are asked in
// order, the first one listing a model wins with its first model, and a server that answers
// without a model, or not at all, is passed over. A choice made meanwhile always wins.
#include "AsyncSupport.h"
#include "LoopbackServer.h"

#include "platform/DefaultsStore.h"
#include "providers/LoopbackModelDiscovery.h"
#include "settings/AppSettings.h"
#include "settings/ProviderChoice.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using K = AIProviderKind;
using Candidate = LoopbackModelDiscovery::Candidate;
using Found = LoopbackModelDiscovery::Found;

// A base address nothing listens on.
QString closedAddress()
{
    // Starting the server binds a free port and stopping it releases that port, so a connection to
    // the returned address should be refused at once rather than time out. The address must be
    // read after start(), because url() puts in the port that start() bound.
    LoopbackServer gone;
    gone.start();
    const QString address = gone.url(QString()).toString();
    gone.stop();
    return address;
}

TEST(LoopbackModelDiscoveryTest, TheFirstServerListingAModelWinsWithItsFirstModel)
{
    // The two kinds list their models in different shapes: Ollama under "models" with a "name",
    // the OpenAI-compatible servers under "data" with an "id". Each server here answers in the
    // shape of the kind it is listed with in the table.
    LoopbackServer ollama;
    ollama.get("/api/tags", [](auto&, auto& r, int) {
        r.set_content(R"({"models":[{"name":"qwen2.5:0.5b"},{"name":"llama3.1:8b"}]})", "application/json");
    });
    ASSERT_TRUE(ollama.start());
    // A well-formed answer with an empty list: the server is there, but must be passed over just
    // like an absent one.
    LoopbackServer emptyOpenAI;
    emptyOpenAI.get("/v1/models", [](auto&, auto& r, int) { r.set_content(R"({"data":[]})", "application/json"); });
    ASSERT_TRUE(emptyOpenAI.start());
    LoopbackServer openAI;
    openAI.get("/v1/models", [](auto&, auto& r, int) {
        r.set_content(R"({"data":[{"id":"local-model"},{"id":"other"}]})", "application/json");
    });
    ASSERT_TRUE(openAI.start());
    // Fails twice over, with a 500 status and a body that is not JSON.
    LoopbackServer broken;
    broken.get("/v1/models", [](auto&, auto& r, int) {
        r.status = 500;
        r.set_content("oops", "text/plain");
    });
    ASSERT_TRUE(broken.start());
    // Taken once the four servers above hold their ports, so none of them can be given the port
    // released here.
    const QString closed = closedAddress();
    const QString ollamaAt = ollama.url(QString()).toString();
    const QString openAIAt = openAI.url(QString()).toString();

    // Each row gives the candidates in asking order and the find expected of them. In the second
    // row three candidates fail in different ways (refused, status 500, empty list) before the
    // fourth gives "local-model".
    const struct {
        const char* name;
        QList<Candidate> candidates;
        std::optional<Found> found;
    } cases[] = {
        {"Ollama answers first", {{K::ollama, ollamaAt}, {K::localopenai, openAIAt}}, Found{K::ollama, ollamaAt, "qwen2.5:0.5b"}},
        {"Ollama is not there: the next server",
         {{K::ollama, closed}, {K::localopenai, broken.url(QString()).toString()},
          {K::localopenai, emptyOpenAI.url(QString()).toString()}, {K::localopenai, openAIAt}},
         Found{K::localopenai, openAIAt, "local-model"}},
        {"none answers with a model",
         {{K::ollama, closed}, {K::localopenai, closed}, {K::localopenai, emptyOpenAI.url(QString()).toString()}},
         std::nullopt},
        {"an address off the loopback is never asked", {{K::localopenai, QStringLiteral("http://192.0.2.1:8000")}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = await(LoopbackModelDiscovery::discover(c.candidates));
        ASSERT_TRUE(result.finished);
        // The awaited value is an optional around the optional find; value_or() flattens the two
        // into one that compares with the row's.
        EXPECT_EQ(result.value.value_or(std::nullopt), c.found);
    }
}

TEST(LoopbackModelDiscoveryTest, TheDefaultsAreOllamaThenTheCommonOpenAICompatiblePorts)
{
    // Lists compare by position, so the order is checked too: it decides which server wins when
    // several are running.
    const QList<Candidate> expected = {{K::ollama, QStringLiteral("http://127.0.0.1:11434")},
                                       {K::localopenai, QStringLiteral("http://127.0.0.1:8080")},
                                       {K::localopenai, QStringLiteral("http://127.0.0.1:8000")},
                                       {K::localopenai, QStringLiteral("http://127.0.0.1:1234")}};
    EXPECT_EQ(LoopbackModelDiscovery::defaultCandidates(), expected);
}

TEST(LoopbackModelDiscoveryTest, AFindIsStoredOnlyWhileNobodyChoseAProvider)
{
    const Found found{K::localopenai, QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("local-model")};
    {
        // Each block has a store and settings of its own, so the find adopted here cannot pass for
        // a choice in the next block.
        DefaultsStore defaults;
        AppSettings settings(defaults);
        ASSERT_FALSE(hasChosenProvider(settings));
        EXPECT_TRUE(LoopbackModelDiscovery::adopt(settings, found));
        EXPECT_EQ(settings.activeProvider(), K::localopenai);
        EXPECT_EQ(settings.localOpenAIBaseURL(), found.baseURL);
        EXPECT_EQ(settings.model(K::localopenai), found.model);
    }
    {
        DefaultsStore defaults;
        AppSettings settings(defaults);
        settings.setActiveProvider(K::ollama); // the user's own choice, even of the default
        EXPECT_FALSE(LoopbackModelDiscovery::adopt(settings, found));
        EXPECT_EQ(settings.activeProvider(), K::ollama);
        // A refused find must leave the address alone as well, not just the active provider.
        EXPECT_NE(settings.localOpenAIBaseURL(), found.baseURL);
    }
}

} // namespace
