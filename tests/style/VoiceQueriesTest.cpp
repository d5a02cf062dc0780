/*
 * Checks the queries that StyleIndexer answers about accounts and their stored samples, and the
 * one-sentence preview it asks a model to write. The queries run from a table in which each row
 * fills a new StyleContextFixture and then checks it. The preview tests share a fixture that runs
 * a local HTTP server, points the settings at it and loads the switch-off document before a
 * preview is requested. Requests received, isolation flags and log entries then show how far each
 * preview got.
 */
#include "ProviderFixture.h"
#include "StyleContextFixture.h"

#include "providers/AIRouter.h"
#include "providers/RemoteConfig.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <mutex>

namespace quorvane {
namespace {

using test::learnedGeneration;
using test::learnedProfile;
using test::StyleContextFixture;

using Breakdown = StyleIndexer::AccountBreakdown;

// Keeps the order of the samples, so one comparison checks which samples are listed, their order
// and the absence of repeats.
QStringList sampleIds(const QList<StyleIndexer::VoiceStudioSample>& samples)
{
    QStringList ids;
    for (const auto& s : samples)
        ids.append(s.id);
    return ids;
}

// One table row: arrange fills the fixture, then check runs on that same fixture. The name is
// traced, so a failure names its row.
struct QueryCase {
    const char* name;
    std::function<void(StyleContextFixture&)> arrange;
    std::function<void(StyleContextFixture&)> check;
};

TEST(VoiceQueries, EdgeCases)
{
    // Ordered by count these give home 9, work 5, old 2, whereas ordered by key they would give
    // home, old, work. The two orders differ, so the breakdown row can tell them apart.
    const StyleProfileMap accounts{{QStringLiteral("work"), learnedProfile(5)},
                                   {QStringLiteral("home"), learnedProfile(9)},
                                   {QStringLiteral("old"), learnedProfile(2)}};
    // The dates rise with i, from 2024-01-01 to 2024-01-06, so sample 6 is the latest. The pattern
    // has room for one digit only, so i must stay below 10.
    const auto addSix = [](StyleContextFixture& f) {
        for (int i = 1; i <= 6; ++i)
            f.add(QStringLiteral("<%1@x>").arg(i), QStringLiteral("ann@x.org"), QStringLiteral("misc"),
                  QStringLiteral("Note %1.").arg(i), QStringLiteral("2024-01-0%1").arg(i));
    };
    // Sample ids are hashes of the message id, so this pattern must stay the same as the one in
    // addSix.
    const auto id = [](int i) { return SampleStore::hash(QStringLiteral("<%1@x>").arg(i)); };
    const QueryCase cases[] = {
        {"no learned account profiles list nothing, whatever is stored",
         [&](auto& f) {
             // Opened without learned profiles: the six stored samples alone must not produce a
             // row.
             f.open();
             addSix(f);
         },
         [&](auto& f) { EXPECT_TRUE(f.indexer->accountBreakdown().isEmpty()); }},
        {"rows by count; names from the samples, the later stored one winning, else the key",
         [&](auto& f) {
             f.open(learnedGeneration({}, {}, {}, accounts));
             // "WORK" and "work" count as one account, so "Office", stored second, replaces "Work
             // Mail". The blank name of the home sample is ignored, and "old" has no sample at
             // all, so both fall back to their keys.
             f.add(QStringLiteral("<1@x>"), QStringLiteral("a@x"), QStringLiteral("t"), QStringLiteral("b"),
                   QStringLiteral("d"), QStringLiteral("WORK"), QStringLiteral("  Work Mail "));
             f.add(QStringLiteral("<2@x>"), QStringLiteral("a@x"), QStringLiteral("t"), QStringLiteral("b"),
                   QStringLiteral("d"), QStringLiteral("work"), QStringLiteral("Office"));
             f.add(QStringLiteral("<3@x>"), QStringLiteral("a@x"), QStringLiteral("t"), QStringLiteral("b"),
                   QStringLiteral("d"), QStringLiteral("home"), QStringLiteral(" \n"));
         },
         [&](auto& f) {
             // The counts come from the learned profiles, not from the store, which holds two work
             // samples, one home sample and none for "old".
             EXPECT_EQ(f.indexer->accountBreakdown(),
                       (QList<Breakdown>{{QStringLiteral("home"), QStringLiteral("home"), 9},
                                         {QStringLiteral("work"), QStringLiteral("Office"), 5},
                                         {QStringLiteral("old"), QStringLiteral("old"), 2}}));
         }},
        {"a limit of 0 lists only the pinned and excluded samples, all of them",
         [&](auto& f) {
             f.open();
             addSix(f);
         },
         [&](auto& f) {
             // Without preferences a limit of 0 gives nothing, which shows that the three samples
             // listed below come from the pins and the exclusion alone.
             EXPECT_TRUE(f.indexer->voiceStudioSamples(QStringLiteral("work"), 0).isEmpty());
             f.setPreferences(QStringLiteral("work"), [&](VoiceAccountPreferences& p) {
                 p.exemplarSampleIDs = {id(2), id(5)};
                 p.excludedSampleIDs = {id(1)};
             });
             // Pins come first in the order they were set, then the excluded sample, although
             // sample 1 is the oldest.
             EXPECT_EQ(sampleIds(f.indexer->voiceStudioSamples(QStringLiteral("work"), 0)),
                       (QStringList{id(2), id(5), id(1)}));
         }},
        {"pinned first and once; missing or foreign pins skipped; then the latest others",
         [&](auto& f) {
             f.open();
             addSix(f);
             // This sample is later than the other six, so it would show up near the top if
             // samples of other accounts were let in.
             f.add(QStringLiteral("<home@x>"), QStringLiteral("a@x"), QStringLiteral("t"), QStringLiteral("Home."),
                   QStringLiteral("2024-02-01"), QStringLiteral("home"));
             // Set under "Work" and queried as "work", so the case of the account key must not
             // matter.
             f.setPreferences(QStringLiteral("Work"), [&](VoiceAccountPreferences& p) {
                 // Only the first pin counts: the second matches no stored sample and the third
                 // belongs to the home account.
                 p.exemplarSampleIDs = {id(5), QStringLiteral("0123456789abcdef"),
                                        SampleStore::hash(QStringLiteral("<home@x>"))};
                 p.excludedSampleIDs = {id(6)};
             });
         },
         [&](auto& f) {
             // The one valid pin leaves three of the four places, which go to 6, 4 and 3 by date;
             // 5 is not repeated. With a limit of 1 the pin uses the only place, yet the excluded
             // sample 6 is still listed, so a result can be longer than the limit.
             EXPECT_EQ(sampleIds(f.indexer->voiceStudioSamples(QStringLiteral("work"), 4)),
                       (QStringList{id(5), id(6), id(4), id(3)}));
             EXPECT_EQ(sampleIds(f.indexer->voiceStudioSamples(QStringLiteral("work"), 1)), (QStringList{id(5), id(6)}));
         }},
        {"snippets: one line, single spaces, quotes removed, 320 characters",
         [&](auto& f) {
             f.open();
             f.add(QStringLiteral("<q@x>"), QStringLiteral("a@x"), QStringLiteral("t"),
                   QStringLiteral("> only\n> quoted"), QStringLiteral("2024-01-03"));
             f.add(QStringLiteral("<l@x>"), QStringLiteral("a@x"), QStringLiteral("t"),
                   QStringLiteral("Hi Ann,\r\n\r\n  See   you\tsoon.\n\nSam"), QStringLiteral("2024-01-02"));
             f.add(QStringLiteral("<w@x>"), QStringLiteral("a@x"), QStringLiteral("t"), QString(500, u'x'),
                   QStringLiteral("2024-01-01"));
         },
         [&](auto& f) {
             // The limit is above the three stored samples, so all are listed, latest first: the
             // quoted one, the letter, then the long one. The size is asserted because the lines
             // below index into the list.
             const auto samples = f.indexer->voiceStudioSamples(QStringLiteral("work"), 12);
             ASSERT_EQ(samples.size(), 3);
             // A body made only of quoted lines leaves an empty snippet, but the sample itself
             // stays in the list.
             EXPECT_EQ(samples[0].snippet, QString());
             // Line breaks, tabs and runs of spaces each become one space. The 6 is the word
             // count: Hi, Ann, See, you, soon, Sam.
             EXPECT_EQ(samples[1],
                       (StyleIndexer::VoiceStudioSample{SampleStore::hash(QStringLiteral("<l@x>")),
                                                        QStringLiteral("2024-01-02"), 6,
                                                        QStringLiteral("Hi Ann, See you soon. Sam")}));
             // 500 characters are cut to exactly 320, with no ellipsis added.
             EXPECT_EQ(samples[2].snippet, QString(320, u'x'));
         }},
        {"sample counts by trimmed, lower-cased key",
         [&](auto& f) { f.open(learnedGeneration({}, {}, {}, accounts)); },
         [&](auto& f) {
             // No samples are stored in this row, so the numbers can only come from the profiles.
             // A blank, absent or unknown key gives 0 rather than an error.
             EXPECT_EQ(f.indexer->accountSampleCount(QStringLiteral(" WORK\n")), 5);
             EXPECT_EQ(f.indexer->accountSampleCount(QStringLiteral("Home")), 9);
             EXPECT_EQ(f.indexer->accountSampleCount(QStringLiteral("  ")), 0);
             EXPECT_EQ(f.indexer->accountSampleCount(std::nullopt), 0);
             EXPECT_EQ(f.indexer->accountSampleCount(QStringLiteral("other")), 0);
         }},
    };
    // Each row gets its own fixture, so samples and preferences set by one row cannot reach the
    // next.
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        StyleContextFixture f;
        c.arrange(f);
        c.check(f);
    }
}

// The preview against a local model server on loopback, with the maker's switch-off
// document served beside it.
class VoicePreviewTest : public testing::ProviderTest {
protected:
    // The handlers are registered before the server starts, and the addresses are asked for only
    // after that, since both the document and the model API are served from it.
    VoicePreviewTest()
    {
        server.get("/config.json", [this](auto&, auto& response, int) {
            // Pairs with the lock in serveDocument, which may replace the text while the server is
            // answering.
            std::lock_guard lock(documentLock);
            response.set_content(document, "application/json");
        });
        server.get("/v1/models", [](auto&, auto& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [](auto&, auto& response, int) {
            // The spaces in front and the line break at the end are deliberate: a preview that
            // trimmed the answer would fail the comparison in the first test.
            response.set_content(testing::wholeAnswer("  Moved to Tuesday, see you then!\n"), "application/json");
        });
        server.start();
        config = std::make_unique<RemoteConfig>(context.dir.file(QStringLiteral("remote_config.json")),
                                                server.url(QStringLiteral("/config.json")), 100, &clock);
        settings.setActiveProvider(AIProviderKind::localopenai);
        settings.setLocalOpenAIBaseURL(server.url(QString()).toString());
        // The global profile has n=7 and the work profile n=3, so the context text shows which of
        // the two was used.
        context.open(learnedGeneration(learnedProfile(7), {}, {}, {{QStringLiteral("work"), learnedProfile(3)}}));
        context.add(QStringLiteral("<1@x>"), QStringLiteral("ann@x.org"), QStringLiteral("misc"),
                    QStringLiteral("Hi Ann,\n\nTuesday suits me.\n\nSam"), QStringLiteral("2024-01-01"));
    }

    // Replaces the served text and returns once the config has finished a refresh, so a test can
    // rely on the new document from the next line on.
    void serveDocument(std::string text)
    {
        {
            // Released before the refresh starts. The handler needs the same lock, so holding it
            // while waiting would keep the refresh from ending.
            std::lock_guard lock(documentLock);
            document = std::move(text);
        }
        // Created before the refresh is started, so its end cannot be missed.
        QSignalSpy ended(config.get(), &RemoteConfig::refreshEnded);
        config->refresh();
        ASSERT_TRUE(testing::spinUntil([&] { return ended.count() == 1; }));
    }

    // Builds the services from fixture members. The callbacks capture this and tracking holds
    // addresses of members, so the result must not outlive the fixture.
    StyleIndexer::VoicePreviewServices services()
    {
        StyleIndexer::VoicePreviewServices s;
        // The provider is chosen when the preview calls this, from the settings and document of
        // that moment.
        s.activeProvider = [this] { return AIRouter::active(settings, *config); };
        s.buildContext = [this](const std::optional<QString>& recipient, const std::optional<QString>& subject,
                                const std::optional<QString>& account, const std::optional<QString>& accountID,
                                bool isolation, std::optional<qint64> words, qint64 examples) {
            // Noted before the context is built, so an empty list proves that the preview never
            // asked for one.
            isolationAsked.append(isolation);
            return context.indexer->contextFor(recipient, subject, account, accountID, isolation, words, examples);
        };
        s.tracking = {&settings, &costs, &log};
        return s;
    }

    // Returns the parsed completion requests in order. The path is checked because the same server
    // also answers the document and model list addresses.
    QList<nlohmann::json> chatBodies() const
    {
        QList<nlohmann::json> bodies;
        for (const auto& request : server.requests()) {
            if (request.path == "/v1/chat/completions")
                bodies.append(nlohmann::json::parse(request.body));
        }
        return bodies;
    }

    // The order of these members matters: costs and log take their paths from context, caps refers
    // to costs, and log gets the address of caps. Destruction runs in reverse, so log goes before
    // what it points to.
    StyleContextFixture context;
    std::mutex documentLock;
    std::string document = R"({"version":1,"broken_providers":[]})";
    QList<bool> isolationAsked;
    std::unique_ptr<RemoteConfig> config; // made once the server listens
    CostTracker costs{context.dir.file(QStringLiteral("usage.json")), context.dir.file(QStringLiteral("old-usage.json"))};
    CostCaps caps{defaults, costs};
    RequestLog log{context.dir.file(QStringLiteral("requestlog.json")),
                   context.dir.file(QStringLiteral("old-requestlog.json")), FileSystem::real(), {}, &caps};
};

TEST_F(VoicePreviewTest, SendsTheFixedPromptsWithTheAccountContextAndReturnsTheAnswerAsIs)
{
    // The text equals the initial one; the call is needed for the refresh that it starts and waits
    // for.
    serveDocument(R"({"version":1,"broken_providers":[]})");
    const auto outcome = testing::await(
        context.indexer->generateVoicePreview(QStringLiteral("work"), QStringLiteral("Work"), services()));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.value, QStringLiteral("  Moved to Tuesday, see you then!\n"));

    // Asks the indexer directly instead of going through services(), so this call adds nothing to
    // isolationAsked. The arguments must match those of the preview: no recipient, a fixed
    // subject, isolation on and 5 examples.
    const QString expectedContext = context.indexer->contextFor(
        std::nullopt, QStringLiteral("Meeting reschedule"), QStringLiteral("Work"), QStringLiteral("work"), true,
        std::nullopt, 5);
    // Without this check, two empty contexts would compare equal. n=3 also shows that the account
    // profile was used, not the global one.
    ASSERT_TRUE(expectedContext.startsWith(QStringLiteral("Style profile (account Work, n=3)")));
    const QString system = QStringLiteral("Write exactly one sentence confirming a meeting time moved to next Tuesday.\n"
                                          "Match the user's writing style from the profile below. Plain text only "
                                          "\u2014 no sign-off.\n\n")
                           + expectedContext;
    const auto bodies = chatBodies();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0]["messages"],
              nlohmann::json::parse(
                  nlohmann::json::array(
                      {{{"role", "system"}, {"content", system.toStdString()}},
                       {{"role", "user"},
                        {"content", "Write one sentence confirming a meeting time moved to next Tuesday."}}})
                      .dump()));
    EXPECT_EQ(isolationAsked, QList<bool>{true});

    // Accounted like every other completion.
    ASSERT_TRUE(testing::spinUntil([&] { return log.entries().size() == 1; }));
    // The wait above allows for an entry that is written after the preview has returned.
    EXPECT_EQ(log.entries().first().action, QStringLiteral("complete"));
    // Counting from the epoch takes in whatever was recorded, whatever the time of the clock.
    EXPECT_GT(costs.totals(QDateTime::fromSecsSinceEpoch(0)).input, 0);

    // Without an account: the global context, isolation not required.
    const auto global = testing::await(context.indexer->generateVoicePreview(std::nullopt, std::nullopt, services()));
    ASSERT_FALSE(global.error);
    // The list grows over the whole test: true from the account preview, then false from this one.
    EXPECT_EQ(isolationAsked, (QList<bool>{true, false}));
    ASSERT_EQ(chatBodies().size(), 2);
    EXPECT_TRUE(QString::fromStdString(chatBodies()[1]["messages"][0]["content"].get<std::string>())
                    .contains(QStringLiteral("Style profile (global, n=7)")));
}

TEST_F(VoicePreviewTest, ACancelledPreviewSendsNoRequest)
{
    serveDocument(R"({"version":1,"broken_providers":[]})");
    CancellationSource cancel;
    // Cancelled before the preview is called, so the token is already set when work begins and no
    // request may reach the server.
    cancel.cancel();
    const auto outcome = testing::await(context.indexer->generateVoicePreview(
        QStringLiteral("work"), QStringLiteral("Work"), services(), cancel.token()));
    ASSERT_FALSE(outcome.value);
    // The outcome must carry a cancellation, not just lack a value, so callers can tell it from a
    // failed request.
    EXPECT_TRUE(isCancellation(outcome.error));
    EXPECT_TRUE(chatBodies().isEmpty());
}

TEST_F(VoicePreviewTest, ASwitchedOffProviderFailsWithTheRoutersErrorBeforeAnyContext)
{
    serveDocument(R"({"version":1,"broken_providers":[{"kind":"localopenai","reason":"outage"}]})");
    const auto outcome = testing::await(
        context.indexer->generateVoicePreview(QStringLiteral("work"), QStringLiteral("Work"), services()));
    // The streamed text is evaluated only when the assertion fails, which is when the value is set
    // and can be dereferenced.
    ASSERT_FALSE(outcome.value) << outcome.value->toStdString();
    const auto error = testing::errorAs<AIError>(outcome.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AIError::Kind::providerUnavailable);
    // The reason at the end is the one given in the served document.
    EXPECT_EQ(error->text(), QStringLiteral("This AI provider has been switched off for now: outage"));
    // All three stay empty because the preview stops at the choice of provider: no context is
    // built, nothing is sent and nothing is logged.
    EXPECT_TRUE(isolationAsked.isEmpty());
    EXPECT_TRUE(chatBodies().isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
}

} // namespace
} // namespace quorvane
