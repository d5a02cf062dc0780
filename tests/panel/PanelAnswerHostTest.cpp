// The answer arriving for real: the message selected in the real mail host (sample mailbox,
// private bus), a styled reply asked of the local OpenAI-compatible provider pointed at a
// loopback fake server, and the panel's answer area showing the text as it streams, with
// its caret, pictured mid-stream; then the finished answer in the editor.

#include "Artifacts.h"
#include "LoopbackServer.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "mail/BodyCache.h"
#include "mail/MailHostTest.h"
#include "panel/PanelOutput.h"
#include "providers/LocalOpenAIProvider.h"
#include "providers/ProviderCatalogue.h"
#include "ui/TovrelDesign.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace quorvane::test {
namespace {

using nlohmann::json;

// Wraps one piece of text as a server-sent event in the chat-completions chunk shape. The blank
// line ends the event, and dump() escapes the newlines inside the text, so a piece such as
// "Hi,\n\nThanks for " cannot end its own event early.
std::string delta(const std::string& text)
{
    return "data: " + json({{"choices", {{{"index", 0}, {"delta", {{"content", text}}}}}}}).dump() + "\n\n";
}

// Sends the first pieces, then holds the rest until released.
struct HeldStream {
    // Guards released, which the test thread sets and the server's handler thread reads.
    std::mutex lock;
    std::condition_variable cv;
    bool released = false;
    void release()
    {
        {
            // The flag changes under the lock, so a waiter cannot test it, miss the notification
            // and then sleep on.
            std::lock_guard guard(lock);
            released = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(lock);
        // The predicate covers a release that came before the wait as well as spurious wake-ups.
        // After 20 seconds the handler goes on regardless, so a test that never releases cannot
        // hang the server thread.
        cv.wait_for(guard, std::chrono::seconds(20), [this] { return released; });
    }
};

class PanelAnswerHost : public MailHostTest {};

TEST_F(PanelAnswerHost, AStyledReplyStreamsInWithItsCaret)
{
    host->start();
    host->waitUntilIndexed();
    BodyCache::shared().clear();
    QString subject;
    // Takes the first message of the first account whose INBOX has any. With no such account
    // subject stays empty, and the assertion after the loop stops the test.
    for (const json& account : json::parse(host->control(QStringLiteral("Accounts")).toStdString())) {
        const json messages = json::parse(
            host->control(QStringLiteral("Messages"),
                          {QString::fromStdString(account["id"].get<std::string>()), QStringLiteral("INBOX")})
                .toStdString());
        if (messages.empty())
            continue;
        host->control(QStringLiteral("SetSelection"),
                      {QVariant::fromValue(QList<qlonglong>{messages[0]["id"].get<qlonglong>()})});
        subject = QString::fromStdString(messages[0].value("subject", std::string()));
        break;
    }
    ASSERT_FALSE(subject.isEmpty());

    const std::vector<std::string> first = {"Hi,\n\nThanks for ", "the note. ", "Thursday at 3 works ",
                                            "for me, and I'll bring "};
    const std::vector<std::string> rest = {"the printed <b>numbers</b>.", "\n\nSee you then."};
    HeldStream held;
    testing::LoopbackServer server;
    server.post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response, int) {
        response.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
            for (const std::string& piece : first)
                sink.write(delta(piece).data(), delta(piece).size());
            // The response stays open here with the first four pieces sent, which keeps the
            // mid-stream state still while the test looks at it.
            held.wait();
            for (const std::string& piece : rest)
                sink.write(delta(piece).data(), delta(piece).size());
            const std::string done = "data: [DONE]\n\n";
            sink.write(done.data(), done.size());
            sink.done();
            return true;
        });
    });
    server.start();
    // A failed ASSERT returns early. This object is declared after the server and so destroyed
    // before it, which frees a handler still blocked in wait() before the server is torn down.
    struct Release {
        HeldStream& held;
        ~Release() { held.release(); }
    } releaseOnExit{held};

    PanelFixture f;
    f.world.provider = AIProviderKind::localopenai;
    f.settings->setLocalOpenAIBaseURL(server.url(QString()).toString());
    f.settings->setModelOverrides({{AIProviderKind::localopenai, QStringLiteral("fake-model")}});
    PanelEnvironment env = f.world.environment();
    useRealMailReads(env);
    env.activeProvider = [] { return AIProviderKind::localopenai; };
    // Exactly one request is expected further down, so nothing but the run itself should reach the
    // server.
    env.prewarmEnabled = [] { return false; };
    auto provider = std::make_shared<LocalOpenAIProvider>(AIProviderKind::localopenai, f.settings.get());
    env.provider = [provider]() -> std::shared_ptr<AIProvider> { return provider; };
    // The environment is moved from here, so every override has to be in place by now.
    PanelViewModel model(std::move(env));
    PanelViewEnvironment viewEnv = f.viewEnvironment();
    viewEnv.scheduler = &QtOneShotScheduler::shared();
    PanelView view(model, viewEnv);
    view.dismissTour();

    registerDesignModule();
    registerProviderModule();
    QmlHarness harness;
    // The harness is declared after the model and the view, so the QML goes first and its bindings
    // never see a destroyed object. Both names must be set before load() evaluates those bindings.
    harness.setContextProperty(QStringLiteral("panelView"), &view);
    harness.setContextProperty(QStringLiteral("panelModel"), &model);
    ASSERT_TRUE(harness.load(QStringLiteral(QUORVANE_TEST_DATA_DIR "/qml/PanelRootProbe.qml"), {720, 660}));

    model.refreshContext(true);
    // The selection is read from the mail host asynchronously. The samples below are keyed by the
    // account of this message, so they can only be added once it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.liveMessage().has_value(); }, 10000));
    f.world.learnedSamples.insert(model.liveMessage()->accountID.value_or(QString()), 40);
    model.selectAction(PanelAction::replyStyled);
    model.run(PanelAction::replyStyled);

    QQuickItem* text = harness.findItem(QStringLiteral("output.text"));
    QQuickItem* caret = harness.findItem(QStringLiteral("streamingCaret"));
    ASSERT_TRUE(text && caret);
    QString soFar;
    for (const std::string& piece : first)
        soFar += QString::fromStdString(piece);
    // Equality, not a prefix: all four pieces must have arrived, in order and with the trailing
    // space of the last one. The held server cannot send more, so the text cannot run past this
    // value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->property("text").toString() == soFar; }, 15000))
        << text->property("text").toString().toStdString() << " / " << model.lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(model.isStreaming());
    EXPECT_TRUE(caret->isVisible());
    EXPECT_TRUE(text->property("readOnly").toBool());
    EXPECT_TRUE(harness.findItem(QStringLiteral("output.stop"))->isVisible());
    // Pictured while the caret is lit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return caret->opacity() == 1; }, 3000));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("answer-e2e-streaming.png"))));
    const std::vector<testing::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The subject is sought in the raw JSON body, so it matches only if escaping leaves it
    // unchanged. Finding it shows that the selected message reached the prompt.
    EXPECT_NE(requests[0].body.find(subject.toStdString()), std::string::npos);

    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isDone(); }, 15000));
    // The caret may go slightly after the model reports being done, hence a short wait where the
    // other properties are read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !caret->isVisible(); }, 2000));
    EXPECT_FALSE(text->property("readOnly").toBool());
    EXPECT_EQ(text->property("text").toString(), model.streamingOutput());
    EXPECT_TRUE(model.streamingOutput().contains(QStringLiteral("numbers")));
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("answer-e2e-done.png"))));
    // Taken last, so it covers QML warnings from loading, streaming and the finished state alike.
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

} // namespace
} // namespace quorvane::test
