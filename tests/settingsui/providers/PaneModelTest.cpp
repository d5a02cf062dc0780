// The providers group's own state: which cards are open, the switch-off banner, focus
// requests and the readiness refreshes it starts.

#include "PaneFixture.h"

#include "TempDir.h"
#include "providers/RemoteConfig.h"
#include "settings/SettingsTab.h"

#include <QSignalSpy>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using K = AIProviderKind;

class PaneModelTest : public PaneTest {
protected:
    QList<K> openCards()
    {
        QList<K> open;
        for (const K kind : allAIProviderKinds)
            if (model().card(kind)->isExpanded())
                open.append(kind);
        return open;
    }

    // A switch-off document as the last accepted copy; nothing is fetched.
    std::unique_ptr<RemoteConfig> configWith(const QByteArray& document)
    {
        QFile cache(temp.file(QStringLiteral("remote_config.json")));
        EXPECT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cache.write(document);
        cache.close();
        return std::make_unique<RemoteConfig>(cache.fileName(), QUrl(QStringLiteral("http://127.0.0.1:9/none")), 100,
                                              &clock);
    }

    test::TempDir temp;
};

TEST_F(PaneModelTest, ExpansionRule)
{
    settings.setActiveProvider(K::claude);
    struct Step {
        const char* name;
        std::optional<K> header;
        std::optional<K> expanded;
        QList<K> open;
    } steps[] = {
        {"only the active card is open", std::nullopt, std::nullopt, {K::claude}},
        {"another header opens its card beside the active one", K::groq, K::groq, {K::groq, K::claude}},
        {"a third header closes the one opened before", K::openai, K::openai, {K::claude, K::openai}},
        {"the active header takes `expanded`, its card stays open", K::claude, K::claude, {K::claude}},
        {"and gives it back, still open", K::claude, std::nullopt, {K::claude}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.header)
            model().card(*s.header)->toggle();
        EXPECT_EQ(model().expanded(), s.expanded);
        EXPECT_EQ(openCards(), s.open);
    }
    model().card(K::gemini)->toggle();
    model().card(K::gemini)->makeActive();
    EXPECT_FALSE(model().card(K::claude)->isExpanded()) << "the card that lost the status closes";
    EXPECT_EQ(openCards(), QList<K>{K::gemini});
}

TEST_F(PaneModelTest, BannerFollowsTheActiveKindAndItsEffectiveModel)
{
    struct Case {
        const char* name;
        QByteArray document;
        K active;
        std::optional<QString> override_;
        std::optional<QString> reason;
    } cases[] = {
        {"a rule for another kind", R"({"version":1,"broken_providers":[{"kind":"claude","reason":"down"}]})", K::groq,
         std::nullopt, std::nullopt},
        {"models list holding the override", R"({"version":1,"broken_providers":[{"kind":"claude","models":["m1"],"reason":"down"}]})",
         K::claude, QStringLiteral("m1"), QStringLiteral("down")},
        {"models list without the default model", R"({"version":1,"broken_providers":[{"kind":"claude","models":["m1"],"reason":"down"}]})",
         K::claude, std::nullopt, std::nullopt},
        {"models list compared exactly", R"({"version":1,"broken_providers":[{"kind":"claude","models":["m1"],"reason":"down"}]})",
         K::claude, QStringLiteral("M1"), std::nullopt},
        {"no models list matches every model", R"({"version":1,"broken_providers":[{"kind":"claude","reason":"down <b>now</b>"}]})",
         K::claude, QStringLiteral("anything"), QStringLiteral("down <b>now</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        const std::unique_ptr<RemoteConfig> config = configWith(c.document);
        remoteConfig = config.get();
        settings.setActiveProvider(c.active);
        settings.setModelOverrides(c.override_ ? ModelOverrides{{c.active, *c.override_}} : ModelOverrides{});
        EXPECT_EQ(model().bannerVisible(), c.reason.has_value());
        EXPECT_EQ(model().bannerReason(), c.reason.value_or(QString()));
        pane.reset();
        remoteConfig = nullptr;
    }
    EXPECT_FALSE(model().bannerVisible()) << "no switch-off document";
}

TEST_F(PaneModelTest, ChoosingASwitchedOffProviderSucceedsAndShowsTheBanner)
{
    const std::unique_ptr<RemoteConfig> config
        = configWith(R"({"version":1,"broken_providers":[{"kind":"deepseek","reason":"paused"}]})");
    remoteConfig = config.get();
    settings.setActiveProvider(K::groq);
    QSignalSpy banner(&model(), &ProvidersPaneModel::bannerChanged);
    model().setActiveProviderRaw(QStringLiteral("deepseek"));
    EXPECT_EQ(settings.activeProvider(), K::deepseek);
    EXPECT_TRUE(model().bannerVisible());
    EXPECT_EQ(model().bannerReason(), QStringLiteral("paused"));
    EXPECT_EQ(banner.count(), 1);
    pane.reset();
}

TEST_F(PaneModelTest, FocusRequestOpensTheCardAfterItsDelayAndScrollsToIt)
{
    settings.setActiveProvider(K::claude);
    QSignalSpy scrolls(&model(), &ProvidersPaneModel::scrollToCardRequested);
    model().card(K::groq)->toggle();

    int stranger = 0;
    center.post(notifications::aiPaneFocusProvider, &stranger);
    center.post(notifications::aiPaneFocusProvider, nullptr);
    center.post(notifications::aiPaneFocusProvider, notificationObject(SettingsTab::providers));
    EXPECT_TRUE(scheduled.isEmpty()) << "only a provider kind is a focus request";

    center.post(notifications::aiPaneFocusProvider, notificationObject(K::openai));
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_EQ(scheduled.front().delay, std::chrono::milliseconds(200));
    advance(std::chrono::milliseconds(199));
    EXPECT_EQ(model().expanded(), K::groq) << "not before its time";
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model().expanded(), K::openai);
    EXPECT_EQ(openCards(), (QList<K>{K::claude, K::openai})) << "the card opened before closes";
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().at(0).toString(), QStringLiteral("openai"));

    center.post(notifications::aiPaneFocusProvider, notificationObject(K::claude));
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(openCards(), QList<K>{K::claude});
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().at(0).toString(), QStringLiteral("claude"));
}

TEST_F(PaneModelTest, AppearanceRefreshesUnforcedAndAnActiveChangeForcesOne)
{
    settings.setActiveProvider(K::claude);
    appear();
    ASSERT_TRUE(settle([&] { return probes.size() == 3; }));
    const QMap<K, int> once{{K::apple, 1}, {K::ollama, 1}, {K::localopenai, 1}};
    EXPECT_EQ(probes, once);

    model().disappeared();
    appear();
    test::runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(probes, once) << "unforced: nothing changed since the last probes";

    model().card(K::ollama)->makeActive();
    ASSERT_TRUE(settle([&] { return probes.value(K::ollama) == 2; })) << "forced although nothing changed";
    model().card(K::groq)->makeActive();
    test::runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(probes, (QMap<K, int>{{K::apple, 1}, {K::ollama, 2}, {K::localopenai, 1}}));

    model().disappeared();
    model().card(K::apple)->makeActive();
    test::runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(probes.value(K::apple), 1) << "no refresh while the group is hidden";
}

TEST_F(PaneModelTest, EmptyKeyringGivesNoKeysAndNotConnectedEverywhere)
{
    appear();
    for (const K kind : allAIProviderKinds) {
        EXPECT_EQ(model().key(kind), QString());
        EXPECT_TRUE(model().card(kind)->isKeyLoaded());
        EXPECT_FALSE(model().card(kind)->isConnected());
    }
}

TEST_F(PaneModelTest, MakeActiveDisappearsOnceTheKindIsActive)
{
    settings.setActiveProvider(K::ollama);
    EXPECT_FALSE(model().card(K::groq)->isActive());
    model().card(K::groq)->makeActive();
    EXPECT_EQ(settings.activeProvider(), K::groq);
    EXPECT_TRUE(model().card(K::groq)->isActive());
    EXPECT_FALSE(model().card(K::ollama)->isActive()) << "offered again on the kind that was active";
}

} // namespace
