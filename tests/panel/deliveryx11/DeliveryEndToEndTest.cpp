// The whole panel against the real mail host (its sample mailbox) on a private X server and
// bus, with the local OpenAI-compatible provider pointed at a fake server on loopback:
// "Insert and archive" from the menu under the answer puts the reply above the quote with the
// signature and moves the original to Archive; the toast's undo brings it back to INBOX; a
// summary's copy button puts it on the clipboard and says so.

#include "Artifacts.h"
#include "LoopbackServer.h"
#include "PostOutputFixture.h"
#include "QmlHarness.h"

#include "mail/BodyCache.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeEditorBridge.h"
#include "mail/MailHostTest.h"
#include "mailhost/core/HostConfig.h"
#include "mailhost/core/SampleMailbox.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/compose/MailHostCompose.h"
#include "providers/AIRouter.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// The signature as it should appear in the draft. The mailbox configuration holds only the two
// lines of text; the "-- " delimiter line, trailing space included, is expected to be added on the
// way into the draft.
const QString kSignature = u"-- \nAna Silva\nNorthwind"_s;
const QString kOffsite = u"offsite-3@northwind.example"_s;

// Builds one server-sent event in the shape of a streamed chat completion. The extra braces make
// "choices" an array of one object, and the blank line at the end closes the event.
std::string deltaEvent(const std::string& text)
{
    const json payload = {{"object", "chat.completion.chunk"},
                          {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    return "data: " + payload.dump() + "\n\n";
}

// SetUp builds the chain from the outside in: mail host, shared backends, provider server, model
// and view, then the QML window. TearDown takes it apart from the window inwards. A test calls
// select and script before runToEnd, then clicks the real controls.
class DeliveryEndToEnd : public MailHostTest {
protected:
    DeliveryEndToEnd() : MailHostTest(u"xcb"_s) {}

    void SetUp() override
    {
        MailHostTest::SetUp();
        mailhost::HostConfig config;
        const QString mail = temp.file(u"mail"_s);
        ASSERT_TRUE(mailhost::writeSampleMailbox(mail, &config, nullptr));
        // Changed and saved before the host starts, because the host is given this configuration
        // on its command line.
        config.accounts[0].signature = u"Ana Silva\nNorthwind"_s;
        ASSERT_TRUE(config.save(mail + u"/mailhost.json"_s, nullptr));
        host->start(host->arguments({u"--config"_s, mail + u"/mailhost.json"_s, u"--trust-accessibility"_s,
                                     MailHostProcess::testProgram()}));
        // The tests look messages up by their ids, which needs the index to be complete.
        host->waitUntilIndexed();
        // The backends are shared by the whole process, so the previous set is kept for TearDown
        // to put back.
        previousBackends = ComposeBackends::setShared({std::make_shared<MailHostAxApi>(host->bus()),
                                                       std::make_shared<QtPasteboard>(),
                                                       std::make_shared<MailHostKeyEvents>(host->bus())});
        AxTrust::setShared(std::make_shared<MailHostAxTrust>(host->bus()));
        // Draft records and message bodies are also process-wide; clearing them keeps an earlier
        // test's mail out of this one.
        ComposeEditorBridge::forgetAllRecords();
        BodyCache::shared().clear();

        server.get("/v1/models", [](const httplib::Request&, httplib::Response& response, int) {
            response.set_content(R"({"object":"list","data":[{"id":"m","object":"model"}]})", "application/json");
        });
        server.post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response, int) {
            std::vector<std::string> parts;
            {
                // The handler runs on a server thread, so it copies the script under the lock and
                // streams afterwards. Holding the lock through the 20 ms gaps would block
                // script().
                std::lock_guard lock(answerLock);
                for (const std::string& part : answer)
                    parts.push_back(deltaEvent(part));
            }
            parts.push_back("data: [DONE]\n\n");
            quorvane::testing::streamParts(response, parts, std::chrono::milliseconds(20));
        });
        server.start();

        scene.emplace();
        scene->settings->setPanelSimpleMode(false);
        scene->settings->setActiveProvider(AIProviderKind::localopenai);
        scene->settings->setLocalOpenAIBaseURL(server.url(QString()).toString());
        scene->world.provider = AIProviderKind::localopenai;
        scene->world.prewarmEnabled = false;
        // Starts from the fixture's fake environment and replaces only what delivery needs with
        // the system's own functions: composing, archiving, unarchiving and copying, along with
        // mail reads, trust and the provider.
        PanelEnvironment env = scene->world.environment();
        useRealMailReads(env);
        const PanelEnvironment real = PanelEnvironment::system();
        env.accessibilityTrust = [](bool prompt) { return AxTrust::shared()->trustedAsync(prompt); };
        env.composeReply = real.composeReply;
        env.archiveOriginal = real.archiveOriginal;
        env.unarchive = real.unarchive;
        env.copyText = real.copyText;
        env.promptServices = real.promptServices;
        AppSettings* settings = scene->settings.get();
        env.provider = [settings] { return AIRouter::provider(AIProviderKind::localopenai, settings); };
        // The old view refers to the old model, so it has to go before the model is replaced.
        scene->view.reset();
        scene->model = std::make_unique<PanelViewModel>(std::move(env));
        scene->view = std::make_unique<PanelView>(*scene->model, scene->viewEnvironment());

        registerDesignModule();
        registerProviderModule();
        harness.emplace();
        // The probe's QML refers to these names, so they are set before it is loaded.
        harness->setContextProperty(u"panelView"_s, scene->view.get());
        harness->setContextProperty(u"panelModel"_s, scene->model.get());
        ASSERT_TRUE(harness->load(QStringLiteral(QUORVANE_PANEL_TEST_DIR "/qml/PanelRootProbe.qml"), {720, 760}));
        harness->view().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness->view()));
    }
    void TearDown() override
    {
        // The QML holds raw pointers to the view and model, so the window goes first. The scene
        // follows while the server and shared backends it may still be using exist.
        harness.reset();
        scene.reset();
        server.stop();
        ComposeBackends::setShared(previousBackends);
        AxTrust::setShared(nullptr);
        MailHostTest::TearDown();
    }

    // Each string becomes one streamed delta, so the way the text is split here is the way it
    // reaches the panel.
    void script(std::vector<std::string> parts)
    {
        std::lock_guard lock(answerLock);
        answer = std::move(parts);
    }
    void select(const QString& messageId) { host->selectInboxMessage(messageId); }
    QString mailboxOf(const QString& messageId) { return host->mailboxOf(messageId); }
    QString frontBody()
    {
        // The draft is read on a worker thread while this one keeps its event loop turning, so the
        // panel stays responsive during the read.
        auto reading = QtConcurrent::run([] { return MailBridge::openDraft(std::nullopt).content; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 60000));
        return reading.result();
    }
    bool runToEnd(PanelAction action)
    {
        scene->model->run(action);
        // False both when streaming does not stop within a minute and when it stops without a
        // finished answer; the callers print lastError to tell why.
        return QTest::qWaitFor([&] { return !scene->model->isStreaming(); }, 60000) && scene->model->isDone();
    }
    // Clicks an item of the panel (or of a menu it opened) where the user would.
    void click(const QString& name)
    {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // Looked up again on each poll, since a menu's item may not exist until the menu has
            // opened. The second search covers items that the harness's own lookup does not find.
            item = harness->findItem(name);
            if (!item)
                item = harness->view().contentItem()->findChild<QQuickItem*>(name);
            return item && item->isVisible() && item->isEnabled();
        }, 10000)) << name.toStdString();
        // The click goes through the window at the item's centre, so it also takes the item being
        // where a user could hit it.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&harness->view(), Qt::LeftButton, {}, centre.toPoint());
    }

    quorvane::testing::LoopbackServer server;
    // Guards answer, which the test thread writes and the server's threads read.
    std::mutex answerLock;
    std::vector<std::string> answer;
    ComposeBackends previousBackends;
    std::optional<PostOutputWorld> scene;
    std::optional<QmlHarness> harness;
};

TEST_F(DeliveryEndToEnd, InsertAndArchiveFromTheMenuThenUndo)
{
    select(kOffsite);
    script({"Hi Ben,\n\n", "Friday works", " for me."});
    ASSERT_TRUE(runToEnd(PanelAction::reply)) << describeOptional(scene->model->lastError());
    const QString answerText = u"Hi Ben,\n\nFriday works for me."_s;
    ASSERT_EQ(scene->model->generatedOutput(), answerText);

    click(u"insertArchiveMenu"_s);
    click(u"insertArchiveItem"_s);
    // The toast marks the end of the whole delivery, so the draft and the mailbox are examined
    // only after it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->toast().has_value(); }, 60000))
        << describeOptional(scene->model->lastError());
    EXPECT_EQ(scene->toast(), tr("panel.toast_inserted_archived"));
    EXPECT_TRUE(scene->view->toastHasUndo());
    const QString body = frontBody();
    EXPECT_TRUE(body.startsWith(answerText)) << body.toStdString();
    const qsizetype signature = body.indexOf(kSignature);
    // The answer has 29 characters, so the signature must begin at index 29 or later. A missing
    // signature gives -1 and fails here as well.
    EXPECT_GT(signature, answerText.size() - 1) << body.toStdString();
    // "wrote:" belongs to the line introducing the quote, so this completes the order: answer,
    // signature, quote.
    EXPECT_GT(body.indexOf(u"wrote:"_s), signature) << body.toStdString();
    EXPECT_EQ(mailboxOf(kOffsite), u"Archive"_s);
    EXPECT_EQ(scene->defaults.integer(PanelPostOutput::insertCountKey), 1);

    EXPECT_TRUE(harness->grabToPng(quorvane::testing::artifactPath(u"deliver-e2e-inserted-archived.png"_s)));

    // The toast's undo, within its six seconds.
    click(u"toastUndo"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->toast().has_value(); }, 60000))
        << describeOptional(scene->model->lastError());
    EXPECT_EQ(scene->toast(), trFormat("panel.toast_unarchived", u"INBOX"_s));
    EXPECT_EQ(mailboxOf(kOffsite), u"INBOX"_s);
}

TEST_F(DeliveryEndToEnd, ASummarysCopyButtonFillsTheClipboard)
{
    select(kOffsite);
    script({"- Offsite on Friday\n", "- Chloe books dinner"});
    ASSERT_TRUE(runToEnd(PanelAction::summarize)) << describeOptional(scene->model->lastError());
    // Emptied first, so that text found there afterwards must have come from the click.
    QGuiApplication::clipboard()->clear();
    click(u"copyButton"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->toast().has_value(); }, 10000));
    EXPECT_EQ(scene->toast(), tr("panel.toast_copied"));
    // The two streamed parts must arrive joined exactly, with the line break from the first and
    // nothing added at the end.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"- Offsite on Friday\n- Chloe books dinner"_s);
    EXPECT_TRUE(harness->grabToPng(quorvane::testing::artifactPath(u"deliver-e2e-summary-copied.png"_s)));
}

} // namespace
