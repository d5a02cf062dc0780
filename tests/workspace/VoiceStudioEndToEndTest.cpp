// The voice studio against the real mail host on the test's own bus, the application's
// re-index launcher over a style indexer of the test's own data folder, and a local model
// server on loopback for the preview.
#include "AppFakes.h"
#include "LoopbackServer.h"
#include "ProviderFixture.h"
#include "QmlHarness.h"
#include "VoiceStudioFixture.h"

#include "app/DelegateWorkspaceHost.h"
#include "app/SystemServices.h"
#include "mail/MailHostTest.h"
#include "providers/AIRouter.h"
#include "providers/RemoteConfig.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "support/GeneratedInbox.h"
#include "ui/TovrelDesign.h"
#include "workspace/VoiceStudioViewModel.h"
#include "workspace/WorkspaceHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class VoiceStudioEndToEnd : public MailHostTest {
protected:
    void SetUp() override
    {
        MailHostTest::SetUp();
        registerDesignModule();
        server.get("/config.json", [](auto&, auto& response, int) {
            response.set_content(R"({"version":1,"broken_providers":[]})", "application/json");
        });
        server.get("/v1/models", [](auto&, auto& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [](auto&, auto& response, int) {
            response.set_content(testing::wholeAnswer("  Moved to Tuesday, see you then!\n"), "application/json");
        });
        server.start();
        config = std::make_unique<RemoteConfig>(temp.file(QStringLiteral("remote_config.json")),
                                                server.url(QStringLiteral("/config.json")));
        settings.setActiveProvider(AIProviderKind::localopenai);
        settings.setLocalOpenAIBaseURL(server.url(QString()).toString());
        WorkspaceHost::install(std::make_shared<DelegateWorkspaceHost>());
    }
    void TearDown() override
    {
        harness.reset();
        model.reset();
        WorkspaceHost::install(nullptr);
        delegate.reset();
        indexer.reset();
        server.stop();
        MailHostTest::TearDown();
    }

    // The launcher over the real indexing seam, and the page over the same indexer.
    void launch()
    {
        indexer = std::make_unique<StyleIndexer>(preferences, StyleIndexer::Options{.dataDirectory = data()});
        app = std::make_unique<FakeApp>(temp.file(QStringLiteral("history.json")));
        app->settings.setHasCompletedOnboarding(true);
        AppEnvironment env = app->environment();
        env.styleIndexing = std::make_shared<SentMailStyleIndexing>(indexer.get());
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
        app->scheduler->advance(10s);

        StyleIndexer::VoicePreviewServices services;
        services.activeProvider = [this] { return AIRouter::active(settings, *config); };
        services.tracking.settings = &settings;
        model = std::make_unique<VoiceStudioViewModel>(
            preferences, VoiceStudioViewModel::Collaborators::over(*indexer, services));
        harness = std::make_unique<QmlHarness>();
        harness->view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/VoiceStudioView.qml")),
                                  {760, 1600}));
    }
    QQuickItem* item(const QString& name) const { return findVisual(harness->rootItem(), name); }
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target && target->isVisible() && target->isEnabled());
        // Scrolled into sight first, as a user would (the page can be taller than the window).
        for (QQuickItem* up = target->parentItem(); up; up = up->parentItem()) {
            auto* content = up->property("contentItem").value<QQuickItem*>();
            if (!up->property("contentY").isValid() || !content)
                continue;
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal room = std::max<qreal>(0, up->property("contentHeight").toReal() - up->height());
            up->setProperty("contentY", std::clamp<qreal>(y - up->height() / 2, 0, room));
            QCoreApplication::processEvents();
            break;
        }
        QTest::mouseClick(&harness->view(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    QString data() const { return temp.file(QStringLiteral("Quorvane")); }

    testing::LoopbackServer server;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    std::unique_ptr<RemoteConfig> config;
    VoicePreferencesStore preferences{temp.file(QStringLiteral("voice_preferences.json"))};
    std::unique_ptr<StyleIndexer> indexer;
    std::unique_ptr<FakeApp> app;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<VoiceStudioViewModel> model;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(VoiceStudioEndToEnd, LearnsBothAccountsPinsASampleAndPreviewsTheVoice)
{
    host->start();
    host->waitUntilIndexed();
    launch();
    EXPECT_FALSE(model->hasAccounts());

    // 1. A real re-index started from the page lists both sample accounts.
    click(item(QStringLiteral("reindexButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->reindexInProgress(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->reindexInProgress(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->accounts().size() == 2; }, 5000));
    QQuickItem* menu = item(QStringLiteral("accountMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menu->property("count").toInt(), 2);

    // 2. Pinning the first card writes its id among the account's examples.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->samples().isEmpty() && !model->isLoadingSamples(); }, 10000));
    const QString pinned = model->samples().first().id;
    QCoreApplication::processEvents();
    click(item(QStringLiteral("exemplarButton")));
    QFile file(preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject accounts = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toObject();
    const QJsonObject record = accounts.value(VoiceAccountPreferences::accountKey(model->selectedAccount())).toObject();
    EXPECT_EQ(record.value(QStringLiteral("exemplarSampleIDs")).toArray(), QJsonArray{pinned});

    // 3. The preview shows the server's sentence.
    click(item(QStringLiteral("previewButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isGeneratingPreview(); }, 20000));
    EXPECT_EQ(model->errorMessage(), QString());
    EXPECT_EQ(item(QStringLiteral("previewText"))->property("text").toString(),
              QStringLiteral("Moved to Tuesday, see you then!"));
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

TEST_F(VoiceStudioEndToEnd, StopDuringALongReindexShowsTheStoppingText)
{
    const GeneratedInbox inbox = GeneratedInbox::write(temp.file(QStringLiteral("mail")), 3);
    for (int n = 0; n < 100; ++n) {
        QFile file(inbox.root + QStringLiteral("/.Sent/cur/%1.M%2P2Q2.sent:2,S").arg(1760100000 + n).arg(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("From: Test User <user@generated.example>\r\nTo: ann@partners.example\r\n"
                                  "Subject: Delivery plan %1\r\nDate: %2\r\nMessage-ID: <sent-%1@generated.example>\r\n"
                                  "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                  "Hello,\r\n\r\nThe shipment for order %1 leaves on Thursday morning.\r\n\r\n"
                                  "Kind regards,\r\nTest User\r\n")
                       .arg(n)
                       .arg(GeneratedInbox::dateOf(n).toString(Qt::RFC2822Date))
                       .toUtf8());
    }
    host->start(host->arguments({QStringLiteral("--config"), inbox.configPath}));
    host->waitUntilIndexed();
    launch();

    // What the status line shows each time the status text changes (the page's binding runs
    // first: it was connected when the page loaded). The stop may end the run at once, so the
    // stopping text is caught as it shows.
    QQuickItem* status = item(QStringLiteral("learningStatus"));
    QStringList shown;
    QObject context;
    QObject::connect(&StyleIndexerStatus::shared(), &StyleIndexerStatus::statusTextChanged, &context, [&] {
        if (status->isVisible())
            shown << status->property("text").toString();
    });
    click(item(QStringLiteral("reindexButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("stopButton"))->isVisible(); }, 5000));
    click(item(QStringLiteral("stopButton")));
    EXPECT_TRUE(shown.contains(quorvane::tr("style.status.stopping"))) << shown.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->reindexInProgress(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("reindexButton"))->isVisible(); }, 5000));
}

} // namespace
} // namespace quorvane::test
