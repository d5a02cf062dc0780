#include "RemoteConfigFixture.h"

#include "foundation/MainThread.h"
#include "providers/LocalProviderReadinessStore.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QFile>

#include <thread>
#include <vector>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* const claudeOff = R"({"version":1,"broken_providers":[{"kind":"claude","reason":"cached"}]})";

} // namespace

TEST_F(RemoteConfigTest, DocumentsAreAcceptedOrRejectedWhole)
{
    // Every accepted document switches claude off, so acceptance shows in isBroken.
    struct Case {
        const char* name;
        const char* document;
        bool accepted;
    };
    const Case cases[] = {
        {"snake case, every key",
         R"({"version":1,"min_recommended_build":5,"min_required_build":7,)"
         R"("broken_providers":[{"kind":"claude","models":["a"],"reason":"r","since":"2024-05-01"}]})",
         true},
        {"keys written as field names", R"({"version":1,"minRequiredBuild":7,"brokenProviders":[{"kind":"claude","reason":"r"}]})",
         true},
        {"unknown keys ignored", R"({"version":1,"note":"x","broken_providers":[{"kind":"claude","reason":"r","extra":[1]}]})",
         true},
        {"optional keys null", R"({"version":1,"min_required_build":null,"broken_providers":[{"kind":"claude","models":null,"reason":"r"}]})",
         true},
        {"schema version 2", R"({"version":2,"broken_providers":[{"kind":"claude","reason":"r"}]})", false},
        {"no version", R"({"broken_providers":[{"kind":"claude","reason":"r"}]})", false},
        {"version as text", R"({"version":"1","broken_providers":[{"kind":"claude","reason":"r"}]})", false},
        {"no broken_providers despite a build", R"({"version":1,"min_required_build":500})", false},
        {"broken_providers not an array", R"({"version":1,"broken_providers":{"kind":"claude","reason":"r"}})", false},
        {"rule without reason", R"({"version":1,"broken_providers":[{"kind":"claude"}]})", false},
        {"rule without kind", R"({"version":1,"broken_providers":[{"reason":"r"}]})", false},
        {"one bad rule among good ones",
         R"({"version":1,"broken_providers":[{"kind":"claude","reason":"r"},{"kind":"openai","reason":7}]})", false},
        {"models not an array", R"({"version":1,"broken_providers":[{"kind":"claude","models":"a","reason":"r"}]})", false},
        {"build as text", R"({"version":1,"min_required_build":"7","broken_providers":[{"kind":"claude","reason":"r"}]})",
         false},
        {"not JSON", R"({"version":1,"broken_providers":[)", false},
        {"an array", R"([{"version":1}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the cache read at creation...
        temp.write(QStringLiteral("remote_config.json"), c.document);
        const auto cached = makeConfig();
        EXPECT_EQ(cached->isBroken(AIProviderKind::claude).has_value(), c.accepted);
        EXPECT_EQ(cached->version(), 0);
        QFile::remove(cachePath());

        // ...and as a fetched document, which is cached byte for byte only when accepted.
        const auto fetched = makeConfig();
        serve(c.document);
        fetch(*fetched);
        EXPECT_EQ(fetched->isBroken(AIProviderKind::claude).has_value(), c.accepted);
        EXPECT_EQ(fetched->version(), c.accepted ? 1 : 0);
        EXPECT_EQ(QFile::exists(cachePath()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(readFile(cachePath()), QByteArray(c.document));
        }
        QFile::remove(cachePath());
    }
}

TEST_F(RemoteConfigTest, OnlyStatus200IsAccepted)
{
    temp.write(QStringLiteral("remote_config.json"), claudeOff);
    const auto config = makeConfig();
    const std::string fresh = R"({"version":1,"broken_providers":[{"kind":"openai","reason":"fresh"}]})";

    for (const int code : {304, 204, 500, 201, 404}) {
        SCOPED_TRACE(code);
        serve(fresh, code);
        fetch(*config);
        EXPECT_EQ(config->version(), 0);
        EXPECT_EQ(config->isBroken(AIProviderKind::claude)->reason, QStringLiteral("cached"));
        EXPECT_FALSE(config->isBroken(AIProviderKind::openai));
        EXPECT_EQ(readFile(cachePath()), QByteArray(claudeOff));
    }

    serve(fresh, 200);
    fetch(*config);
    EXPECT_EQ(config->version(), 1);
    // Replaced whole, never merged.
    EXPECT_FALSE(config->isBroken(AIProviderKind::claude));
    EXPECT_EQ(config->isBroken(AIProviderKind::openai)->reason, QStringLiteral("fresh"));
    EXPECT_EQ(readFile(cachePath()), QByteArray::fromStdString(fresh));

    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().body, "");
    EXPECT_EQ(QString::fromStdString(requests.back().header("User-Agent")),
              QStringLiteral("Quorvane/") + AppSettings::currentBundleVersion());
}

TEST_F(RemoteConfigTest, FetchesAgainOnlyAfterFourHoursInThisProcess)
{
    // The cache of an earlier launch does not count as fresh.
    temp.write(QStringLiteral("remote_config.json"), claudeOff);
    const auto config = makeConfig();
    EXPECT_TRUE(refreshIfStaleAndWait(*config));
    EXPECT_EQ(server.requestCount(), 1u);

    clock.advance(std::chrono::seconds(14'399));
    EXPECT_FALSE(refreshIfStaleAndWait(*config));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(refreshIfStaleAndWait(*config));
    EXPECT_EQ(server.requestCount(), 2u);

    // A clock moved back counts as fresh.
    clock.advance(-std::chrono::hours(10));
    EXPECT_FALSE(refreshIfStaleAndWait(*config));

    // A failed fetch leaves the last acceptance as it was, so the next call tries again.
    clock.advance(std::chrono::hours(15));
    serve(R"({"version":1,"broken_providers":[]})", 500);
    EXPECT_TRUE(refreshIfStaleAndWait(*config));
    EXPECT_TRUE(refreshIfStaleAndWait(*config));
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(config->version(), 2);
}

TEST_F(RemoteConfigTest, RulesMatchByExactKindThenModelInDocumentOrder)
{
    temp.write(QStringLiteral("remote_config.json"),
               R"({"version":1,"broken_providers":[)"
               R"({"kind":"claude","models":["a"],"reason":"first"},)"
               R"({"kind":"claude","reason":"second"},)"
               R"({"kind":"Gemini","reason":"upper case"},)"
               R"({"kind":"gemini","models":["g1","g2"],"reason":"gemini"}]})");
    const auto config = makeConfig();

    struct Case {
        AIProviderKind kind;
        std::optional<QString> model;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {AIProviderKind::claude, QStringLiteral("a"), QStringLiteral("first")},
        {AIProviderKind::claude, QStringLiteral("b"), QStringLiteral("second")},
        {AIProviderKind::claude, std::nullopt, QStringLiteral("first")},
        {AIProviderKind::gemini, QStringLiteral("g2"), QStringLiteral("gemini")},
        {AIProviderKind::gemini, QStringLiteral("G2"), std::nullopt},
        {AIProviderKind::gemini, QStringLiteral("g3"), std::nullopt},
        {AIProviderKind::gemini, std::nullopt, QStringLiteral("gemini")},
        {AIProviderKind::openai, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString() + " " + c.model.value_or(QStringLiteral("(none)")).toStdString());
        const std::optional<BrokenProviderRule> rule = config->isBroken(c.kind, c.model);
        EXPECT_EQ(rule ? std::optional<QString>(rule->reason) : std::nullopt, c.reason);
    }
}

TEST_F(RemoteConfigTest, MinimumBuildBlocksOnlyAKnownLowerBuild)
{
    EXPECT_FALSE(makeConfig(1)->isBelowMinimumBuild()); // no document at all
    for (const AIProviderKind kind : allAIProviderKinds)
        EXPECT_FALSE(makeConfig()->isBroken(kind));

    temp.write(QStringLiteral("remote_config.json"), R"({"version":1,"broken_providers":[]})");
    EXPECT_FALSE(makeConfig(1)->isBelowMinimumBuild()); // a document without a minimum

    temp.write(QStringLiteral("remote_config.json"), R"({"version":1,"min_required_build":120,"broken_providers":[]})");
    struct Case {
        const char* build;
        bool below;
    };
    const Case cases[] = {{"119", true}, {"+119", true}, {"-5", true}, {"120", false}, {"121", false},
                          {"119a", false}, {"", false}, {" 119", false}, {"+", false}, {"1.5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        EXPECT_EQ(makeConfig(RemoteConfig::buildNumber(QString::fromLatin1(c.build)))->isBelowMinimumBuild(), c.below);
    }
}

TEST_F(RemoteConfigTest, OnlyHttpsOrLoopbackHttpIsFetched)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://updates.example.com/config.json", true},
        {"http://127.0.0.1:8080/config.json", true},
        {"http://localhost/config.json", true},
        {"http://[::1]:9/config.json", true},
        {"http://127.0.0.2/config.json", true},
        {"http://updates.example.com/config.json", false},
        {"http://127.0.0.1.example.com/config.json", false},
        {"ftp://127.0.0.1/config.json", false},
        {"file:///etc/config.json", false},
        {"https://user:secret@updates.example.com/config.json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(RemoteConfig::isAcceptableEndpoint(QUrl(QString::fromLatin1(c.url))), c.accepted);
    }
    EXPECT_TRUE(RemoteConfig::isAcceptableEndpoint(RemoteConfig::defaultConfigURL()));
    EXPECT_EQ(RemoteConfig::defaultConfigURL().path(), QStringLiteral("/config.json"));
}

TEST_F(RemoteConfigTest, MadeOnAWorkerAndHandedToTheMainThreadItFetchesThere)
{
    std::unique_ptr<RemoteConfig> config;
    std::thread worker([&] {
        config = makeConfig();
        moveToMainThread(*config); // as shared() does
    });
    worker.join();
    ASSERT_EQ(config->thread(), qApp->thread());

    serve(claudeOff);
    fetch(*config);
    EXPECT_EQ(config->version(), 1);
    EXPECT_TRUE(config->isBroken(AIProviderKind::claude));
}

// The process's provider services are made by whoever needs one first, often a worker
// thread; their signals and fetches must still run on the main thread.
using SharedProviderServices = quorvane::test::TempDirTest;

TEST_F(SharedProviderServices, BelongToTheMainThreadWhicheverThreadAsksFirst)
{
    std::vector<QObject*> services;
    std::thread worker([&] { services = {&RemoteConfig::shared(), &LocalProviderReadinessStore::shared()}; });
    worker.join();
    for (QObject* service : services)
        EXPECT_EQ(service->thread(), qApp->thread()) << service->metaObject()->className();
}
