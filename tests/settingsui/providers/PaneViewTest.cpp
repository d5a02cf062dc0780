// The providers group's QML over the real model: it loads without a warning, shows what the
// model says, keeps keys out of the clipboard and assistive technologies, and leaves
// screenshots for people to look at.

#include "PaneFixture.h"

#include "Artifacts.h"
#include "TempDir.h"
#include "providers/ProviderCatalogue.h"
#include "providers/RemoteConfig.h"
#include "support/QmlHarness.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "settings/SettingsTab.h"

#include <cmath>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using K = AIProviderKind;

class PaneViewTest : public PaneTest {
protected:
    PaneViewTest() { registerProviderModule(); }

    // Loads the group and lets the keys load.
    void show(QSize size = {720, 900})
    {
        harness.setContextProperty(QStringLiteral("providersPane"), &model());
        ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/providers/qml/PaneHost.qml"), size))
            << harness.takeWarnings().join(u'\n').toStdString();
        ASSERT_TRUE(settle([&] { return model().isShown() && allLoaded(); }));
        settleView();
    }
    void settleView() { test::runEventLoopFor(std::chrono::milliseconds(30)); }

    QQuickItem* inCard(K kind, const QString& name)
    {
        // Repeated cards are found through the visual tree, not the object tree.
        QQuickItem* card = findChild(harness.rootItem(), QStringLiteral("card_") + rawValue(kind));
        return card ? findChild(card, name) : nullptr;
    }
    static QQuickItem* findChild(QQuickItem* item, const QString& name)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findChild(child, name))
                return found;
        }
        return nullptr;
    }
    void screenshot(const char* name) { EXPECT_TRUE(harness.grabToPng(artifactPath(QString::fromLatin1(name)))); }

    test::TempDir temp;
    // Outlives the view (the model's connections to it end with it).
    std::unique_ptr<RemoteConfig> config;
    test::QmlHarness harness;
};

TEST_F(PaneViewTest, EmptyKeyringShowsNotConnectedOnEveryCloudCard)
{
    settings.setActiveProvider(K::ollama);
    show();
    for (const K kind : allAIProviderKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        QQuickItem* mark = inCard(kind, QStringLiteral("connectionMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->isVisible(), isCloudProvider(kind));
    }
    screenshot("providers-empty-keyring.png");
    EXPECT_EQ(findChild(harness.rootItem(), QStringLiteral("killSwitchBanner"))->isVisible(), false);
}

TEST_F(PaneViewTest, CloudCardWithPreviewWarningAndFailedTest)
{
    settings.setActiveProvider(K::groq);
    show();
    const QString key = QStringLiteral("wrongprefix-0123456789abcdefWXYZ");
    model().setKey(K::groq, key);
    model().saveKey(K::groq);
    ASSERT_TRUE(idle(K::groq));
    settleView();
    QQuickItem* preview = inCard(K::groq, QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->property("text").toString(), QStringLiteral("\u2026WXYZ  (32 chars)"));
    EXPECT_TRUE(inCard(K::groq, QStringLiteral("warning"))->isVisible());
    screenshot("providers-cloud-preview-warning.png");

    providerError = AIError::http(401, QStringLiteral("invalid api key"));
    model().testKey(K::groq);
    ASSERT_TRUE(idle(K::groq));
    settleView();
    QQuickItem* status = inCard(K::groq, QStringLiteral("statusRow"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(status->property("ok").toBool());
    screenshot("providers-test-failed.png");
}

TEST_F(PaneViewTest, SecureFieldGivesNothingToTheClipboardOrAssistiveTechnologies)
{
    settings.setActiveProvider(K::claude);
    show();
    const QString key = QStringLiteral("sk-ant-SECRETVALUE0123456789");
    model().setKey(K::claude, key);
    settleView();
    QQuickItem* field = inCard(K::claude, QStringLiteral("keyField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), key);
    EXPECT_NE(field->property("displayText").toString(), key);

    QQuickItem* input = findChild(field, QStringLiteral("keyInput"));
    ASSERT_NE(input, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    input->forceActiveFocus();
    EXPECT_TRUE(QMetaObject::invokeMethod(input, "selectAll"));
    QTest::keySequence(&harness.view(), QKeySequence::Copy);
    EXPECT_TRUE(QMetaObject::invokeMethod(input, "copy"));
    QTest::keySequence(&harness.view(), QKeySequence::Cut);
    EXPECT_TRUE(QMetaObject::invokeMethod(input, "cut"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(model().key(K::claude), key) << "cut removed nothing";

    // Everything the window offers assistive technologies, from its root down.
    QStringList offered;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 80)
            return;
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            offered << node->text(t);
        if (QAccessibleTextInterface* text = node->textInterface())
            offered << text->text(0, text->characterCount());
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&harness.view()), 0);
    EXPECT_GT(offered.size(), 20) << "the tree was walked";
    EXPECT_TRUE(offered.contains(field->property("displayText").toString())) << "the field is offered as its mask";
    for (const QString& text : offered)
        EXPECT_FALSE(text.contains(QStringLiteral("SECRETVALUE"))) << text.toStdString();
}

TEST_F(PaneViewTest, FocusScrollsTheCardToTheTopAndHidingDropsTheKeys)
{
    settings.setActiveProvider(K::apple);
    storeKey(K::groq, "gsk_stored_key_0123456789");
    show({720, 520});
    EXPECT_EQ(model().key(K::groq), QStringLiteral("gsk_stored_key_0123456789"));
    QQuickItem* flick = qobject_cast<QQuickItem*>(harness.rootItem()->property("contentItem").value<QObject*>());
    ASSERT_NE(flick, nullptr);
    EXPECT_EQ(flick->property("contentY").toReal(), 0);

    center.post(notifications::aiPaneFocusProvider, notificationObject(K::deepseek));
    advance(ProvidersPaneModel::focusDelay);
    EXPECT_EQ(model().expanded(), K::deepseek);
    QQuickItem* card = findChild(harness.rootItem(), QStringLiteral("card_deepseek"));
    ASSERT_NE(card, nullptr);
    // Eased over a quarter of a second, then the card's top is at the view's top (or the
    // view is scrolled as far as it goes).
    ASSERT_TRUE(settle([&] {
        const qreal top = card->mapToItem(flick, QPointF(0, 0)).y();
        const qreal end = flick->property("contentHeight").toReal() - flick->height();
        return std::abs(top) < 1 || std::abs(flick->property("contentY").toReal() - end) < 1;
    }));
    EXPECT_GT(flick->property("contentY").toReal(), 100);
    // The opened card builds its controls, again after closing and opening.
    model().setKey(K::deepseek, QStringLiteral("sk-typed"));
    model().card(K::deepseek)->toggle();
    model().card(K::deepseek)->toggle();
    settleView();
    QQuickItem* field = inCard(K::deepseek, QStringLiteral("keyField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("sk-typed"));

    harness.view().hide();
    ASSERT_TRUE(settle([&] { return !model().isShown(); }));
    EXPECT_EQ(model().key(K::groq), QString()) << "keys are dropped when the window hides";
    harness.view().show();
    ASSERT_TRUE(settle([&] { return model().isShown() && allLoaded(); }));
    EXPECT_EQ(model().key(K::groq), QStringLiteral("gsk_stored_key_0123456789"));
}

TEST_F(PaneViewTest, KillSwitchBanner)
{
    QFile cache(temp.file(QStringLiteral("remote_config.json")));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(R"({"version":1,"broken_providers":[{"kind":"gemini","reason":"Gemini answers with errors since this morning <b>not bold</b>."}]})");
    cache.close();
    config = std::make_unique<RemoteConfig>(cache.fileName(), QUrl(QStringLiteral("http://127.0.0.1:9/none")), 100, &clock);
    remoteConfig = config.get();
    settings.setActiveProvider(K::gemini);
    show({720, 520});
    QQuickItem* banner = findChild(harness.rootItem(), QStringLiteral("killSwitchBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(findChild(harness.rootItem(), QStringLiteral("bannerReason"))->property("text").toString(),
              QStringLiteral("Gemini answers with errors since this morning <b>not bold</b>."));
    screenshot("providers-kill-switch-banner.png");
}

TEST_F(PaneViewTest, LocalCardsInEachReadinessState)
{
    using Issue = ProviderReadinessIssue::Kind;
    using S = ProviderReadinessState;
    struct Row {
        const char* name;
        S apple, ollama, localopenai;
    } rows[] = {
        {"ready", S::ready(), S::ready(), S::ready()},
        {"setup-needed", S::setupNeeded(Issue::appleSetupNeeded),
         S::setupNeeded(ProviderReadinessIssue::ollamaModelMissing(QStringLiteral("llama3.1"))),
         S::setupNeeded(Issue::localServerUnauthorized)},
        {"unavailable", S::unavailable(Issue::appleUnavailable), S::unavailable(Issue::ollamaLoopbackOnly),
         S::unavailable(Issue::localServerLoopbackOnly)},
    };
    settings.setActiveProvider(K::ollama);
    model().card(K::localopenai)->toggle();
    show({720, 1100});

    // A probe that has not answered yet.
    probeGate = std::make_shared<QPromise<void>>();
    probeGate->start();
    for (const K kind : {K::apple, K::ollama, K::localopenai})
        model().refresh(kind);
    ASSERT_TRUE(settle([&] { return model().card(K::localopenai)->readinessState() == QStringLiteral("checking"); }));
    settleView();
    screenshot("providers-local-checking.png");
    probeGate->finish();
    probeGate.reset();

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        probeAnswers = {{K::apple, r.apple}, {K::ollama, r.ollama}, {K::localopenai, r.localopenai}};
        for (const K kind : {K::apple, K::ollama, K::localopenai})
            model().refresh(kind);
        ASSERT_TRUE(settle([&] {
            return readiness.state(K::apple) == r.apple && readiness.state(K::ollama) == r.ollama
                && readiness.state(K::localopenai) == r.localopenai;
        }));
        settleView();
        for (const K kind : {K::apple, K::ollama, K::localopenai}) {
            QQuickItem* badge = inCard(kind, QStringLiteral("readinessBadge"));
            ASSERT_NE(badge, nullptr);
            EXPECT_TRUE(badge->isVisible());
            EXPECT_EQ(badge->property("label").toString(), readiness.state(kind).localizedStatusLabel());
        }
        screenshot((std::string("providers-local-") + r.name + ".png").c_str());
    }
}

} // namespace
